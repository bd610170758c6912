// Where discovery and icons look on this machine: Steam's and Epic's folder
// trees under the home folder, Discord and the running applications with a
// display from /proc, icons by the desktop entries' icon names.
#include "app/features/kestrivon/app_discovery.h"

#include "app/core/off_thread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QStandardPaths>

#include <unistd.h>

namespace quelbor {

namespace {

// hasDisplay says only that the process was started with a display variable set, not that it has a
// window open, so a background process of the desktop session can carry it too.
struct ProcessInfo {
    QString exe;
    bool hasDisplay = false;
};

// The processes of this user whose executable can be read.
QList<ProcessInfo> ownProcesses() {
    QList<ProcessInfo> out;
    const QString uid = QString::number(::getuid());
    for (const QFileInfo& e :
         QDir(QStringLiteral("/proc")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Process folders are named by their number; /proc also holds others, such as "sys" and
        // "net".
        bool numeric = false;
        e.fileName().toInt(&numeric);
        if (!numeric)
            continue;
        // The link target is empty when the link can't be read, as for kernel threads. The kernel
        // adds " (deleted)" once the file is removed or replaced, and such a path no longer names
        // a file.
        const QString exe = QFileInfo(e.filePath() + QStringLiteral("/exe")).symLinkTarget();
        if (exe.isEmpty() || exe.endsWith(QLatin1String(" (deleted)")))
            continue;
        // The newline and the two tabs pin the match to the first number of the Uid line, the real
        // user id, in full: 100 does not match 1000.
        QFile status(e.filePath() + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly) || !status.readAll().contains("\nUid:\t" + uid.toUtf8() + "\t"))
            continue;
        QFile environ(e.filePath() + QStringLiteral("/environ"));
        // The variables are separated by NUL with none before the first, so one is put in front to
        // let the first variable match too. The patterns need their explicit lengths, 9 and 17,
        // because a literal starting with NUL would otherwise count as empty. An unreadable
        // environment leaves hasDisplay false.
        const QByteArray env = environ.open(QIODevice::ReadOnly) ? '\0' + environ.readAll() : QByteArray();
        out.push_back({exe, env.contains(QByteArray("\0DISPLAY=", 9)) ||
                                env.contains(QByteArray("\0WAYLAND_DISPLAY=", 17))});
    }
    return out;
}

// The list's order is the preference; a link to a folder counts as a folder.
QString firstExisting(const QStringList& folders) {
    for (const QString& f : folders)
        if (QFileInfo(f).isDir())
            return f;
    return {};
}

// The icon name of the desktop entry that starts `exe`, if any.
QString desktopIconName(const QString& exe) {
    // Only file names are compared, without case, so "Exec=foo" and "Exec=/usr/bin/foo" both match
    // /opt/foo/Foo.
    const QString name = QFileInfo(exe).fileName().toLower();
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        for (const QFileInfo& f : QDir(dir).entryInfoList({QStringLiteral("*.desktop")}, QDir::Files)) {
            QFile file(f.filePath());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            QString command, icon;
            for (const QByteArray& raw : file.readAll().split('\n')) {
                const QString line = QString::fromUtf8(raw).trimmed();
                // Later groups, such as desktop actions, have Exec and Icon lines of their own;
                // stopping here keeps them out once the main command is known.
                if (line.startsWith(QLatin1Char('[')) && line != QLatin1String("[Desktop Entry]") &&
                    !command.isEmpty())
                    break;
                // Arguments are cut off: "Exec=/usr/bin/foo %U" leaves "/usr/bin/foo".
                if (line.startsWith(QLatin1String("Exec=")) && command.isEmpty())
                    command = line.mid(5).section(QLatin1Char(' '), 0, 0);
                else if (line.startsWith(QLatin1String("Icon=")) && icon.isEmpty())
                    icon = line.mid(5);
            }
            // An entry that matches but has no icon is passed over, so a later one can still
            // answer.
            if (!icon.isEmpty() && QFileInfo(command).fileName().toLower() == name)
                return icon;
        }
    }
    return {};
}

QImage iconImage(const QString& iconName) {
    // An Icon value may be a file path instead of a theme name.
    if (QFileInfo(iconName).isAbsolute())
        return QImage(iconName);
    const QIcon themed = QIcon::fromTheme(iconName);
    if (!themed.isNull())
        return themed.pixmap(64, 64).toImage();
    for (const char* ext : {".png", ".svg", ".xpm"}) {
        const QImage img(QStringLiteral("/usr/share/pixmaps/") + iconName + QLatin1String(ext));
        if (!img.isNull())
            return img;
    }
    return {};
}

} // namespace

DiscoverySources DiscoverySources::platform() {
    DiscoverySources s;
    s.discord = [] {
        QStringList out;
        for (const ProcessInfo& p : ownProcesses()) {
            const QString name = discovery::exeName(p.exe);
            // Several processes can run from one executable; each path is kept once.
            if ((name == QLatin1String("discord") || name == QLatin1String("discordptb") ||
                 name == QLatin1String("discordcanary")) &&
                !out.contains(p.exe))
                out.push_back(p.exe);
        }
        return out;
    };
    s.steam = []() -> QCoro::Task<QList<DiscoveredGame>> {
        const QString home = QDir::homePath();
        const QString folder = firstExisting(
            {home + QStringLiteral("/.steam/steam"), home + QStringLiteral("/.local/share/Steam")});
        if (folder.isEmpty())
            co_return QList<DiscoveredGame>{};
        // Named functions, not temporaries: g++ 12 mishandles temporaries inside co_await.
        const std::function<QList<DiscoveredGame>()> walk = [folder] {
            return discovery::steamGames(folder);
        };
        co_return co_await offThread(walk);
    };
    s.epic = [] {
        return discovery::epicGames(QDir::homePath() +
                                    QStringLiteral("/.config/Epic/EpicGamesLauncher/Data/Manifests"));
    };
    s.running = []() -> QCoro::Task<QList<RunningApp>> {
        const std::function<QList<RunningApp>()> list = [] {
            QList<RunningApp> lines;
            // The label stays empty here, and filterRunning puts the executable's name in its
            // place.
            for (const ProcessInfo& p : ownProcesses())
                if (p.hasDisplay)
                    lines.push_back({QString(), p.exe});
            return discovery::filterRunning(lines);
        };
        co_return co_await offThread(list);
    };
    return s;
}

IconSources IconSources::platform() {
    IconSources s;
    s.cacheFolder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                    QStringLiteral("/QuelborDNS/icons");
    s.extract = [](QString, QList<QPair<QString, QString>> wanted) -> QCoro::Task<> {
        for (const auto& [exe, png] : wanted) {
            const QString name = desktopIconName(exe);
            if (name.isEmpty())
                continue;
            const QImage img = iconImage(name);
            // A 128x64 image becomes 64x32, and a smaller one is enlarged.
            if (!img.isNull())
                img.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(png, "PNG");
        }
        co_return;
    };
    return s;
}

} // namespace quelbor
