// Where discovery and icons look on this machine: Steam's and Epic's folder
// trees under the home folder, Discord and the running applications with a
// display from /proc, icons by the desktop entries' icon names.
#include "app/features/kestrivon/discovery/app_discovery.h"

#include "app/core/off_thread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QStandardPaths>

#include <unistd.h>

namespace quelbor {

namespace {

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
        bool numeric = false;
        e.fileName().toInt(&numeric);
        if (!numeric)
            continue;
        const QString exe = QFileInfo(e.filePath() + QStringLiteral("/exe")).symLinkTarget();
        if (exe.isEmpty() || exe.endsWith(QLatin1String(" (deleted)")))
            continue;
        QFile status(e.filePath() + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly) || !status.readAll().contains("\nUid:\t" + uid.toUtf8() + "\t"))
            continue;
        QFile environ(e.filePath() + QStringLiteral("/environ"));
        const QByteArray env = environ.open(QIODevice::ReadOnly) ? '\0' + environ.readAll() : QByteArray();
        out.push_back({exe, env.contains(QByteArray("\0DISPLAY=", 9)) ||
                                env.contains(QByteArray("\0WAYLAND_DISPLAY=", 17))});
    }
    return out;
}

QString firstExisting(const QStringList& folders) {
    for (const QString& f : folders)
        if (QFileInfo(f).isDir())
            return f;
    return {};
}

// The icon names of the desktop entries by the lower-case file name of the
// program each starts; the first entry that names a program wins.
QHash<QString, QString> desktopIconNames() {
    QHash<QString, QString> names;
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        for (const QFileInfo& f : QDir(dir).entryInfoList({QStringLiteral("*.desktop")}, QDir::Files)) {
            QFile file(f.filePath());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            QString command, icon;
            for (const QByteArray& raw : file.readAll().split('\n')) {
                const QString line = QString::fromUtf8(raw).trimmed();
                if (line.startsWith(QLatin1Char('[')) && line != QLatin1String("[Desktop Entry]") &&
                    !command.isEmpty())
                    break;
                if (line.startsWith(QLatin1String("Exec=")) && command.isEmpty())
                    command = line.mid(5).section(QLatin1Char(' '), 0, 0);
                else if (line.startsWith(QLatin1String("Icon=")) && icon.isEmpty())
                    icon = line.mid(5);
            }
            const QString program = QFileInfo(command).fileName().toLower();
            if (!icon.isEmpty() && !program.isEmpty() && !names.contains(program))
                names.insert(program, icon);
        }
    }
    return names;
}

// One wanted icon on its way: the desktop entry's icon name and its image.
struct IconJob {
    QString png;
    QString name;
    QImage image;
};

// Off the UI thread: the desktop entries' walk and the icon files named by path.
QList<IconJob> findIcons(const QList<QPair<QString, QString>>& wanted) {
    const QHash<QString, QString> names = desktopIconNames();
    QList<IconJob> jobs;
    for (const auto& [exe, png] : wanted) {
        const QString name = names.value(QFileInfo(exe).fileName().toLower());
        if (name.isEmpty())
            continue;
        IconJob job{png, name, {}};
        if (QFileInfo(name).isAbsolute())
            job.image = QImage(name);
        jobs.push_back(std::move(job));
    }
    return jobs;
}

// Off the UI thread: the pixmaps folder for what the theme lacks, then the
// scaled PNG files.
bool saveIcons(QList<IconJob> jobs) {
    for (IconJob& job : jobs) {
        if (job.image.isNull() && !QFileInfo(job.name).isAbsolute())
            for (const char* ext : {".png", ".svg", ".xpm"}) {
                job.image = QImage(QStringLiteral("/usr/share/pixmaps/") + job.name + QLatin1String(ext));
                if (!job.image.isNull())
                    break;
            }
        if (!job.image.isNull())
            job.image.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(job.png, "PNG");
    }
    return true;
}

} // namespace

DiscoverySources DiscoverySources::platform() {
    DiscoverySources s;
    s.discord = [] {
        QStringList out;
        for (const ProcessInfo& p : ownProcesses()) {
            const QString name = discovery::exeName(p.exe);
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
        // The folder walk, the reading, the scaling and the writing run off the
        // UI thread; only the icon theme's lookup (QIcon) needs it.
        // Named functions, not temporaries: g++ 12 mishandles temporaries inside co_await.
        const std::function<QList<IconJob>()> find = [wanted] { return findIcons(wanted); };
        QList<IconJob> jobs = co_await offThread(find);
        for (IconJob& job : jobs) {
            if (!job.image.isNull() || QFileInfo(job.name).isAbsolute())
                continue;
            const QIcon themed = QIcon::fromTheme(job.name);
            if (!themed.isNull())
                job.image = themed.pixmap(64, 64).toImage();
        }
        const std::function<bool()> save = [jobs] { return saveIcons(jobs); };
        co_await offThread(save);
    };
    return s;
}

} // namespace quelbor
