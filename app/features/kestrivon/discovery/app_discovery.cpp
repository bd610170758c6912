/*
 * Gathers games, Discord and running programs into one list to pick from, and supplies PNG icons
 * for executables. The readers turn manifests and folder trees into names with executables;
 * pickableApps then feeds them to a PickableCollector, whose set of taken names makes the order of
 * the add calls decide who owns an executable name. appIcons goes from the cache to the extractor
 * and back: it reads what is cached, has the rest made, then reads the new files. Work handed to
 * offThread captures copies, not references. The PowerShell builders produce text only and run
 * nothing themselves.
 */
#include "app/features/kestrivon/discovery/app_discovery.h"

#include "app/core/off_thread.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>

namespace quelbor {

namespace discovery {

namespace {

// Looked for anywhere in the lower-cased file name, so new words must be lower case. "crash" drops
// "UnityCrashHandler64.exe", and a short word here can hide a real game. Folder names are not
// tested.
const QStringList excludedWords{QStringLiteral("unins"),   QStringLiteral("crash"),
                                QStringLiteral("redist"),  QStringLiteral("setup"),
                                QStringLiteral("install"), QStringLiteral("vc_"),
                                QStringLiteral("dxsetup"), QStringLiteral("report"),
                                QStringLiteral("helper"),  QStringLiteral("launcherpatcher")};

// Compared with the whole result of exeName, so entries must be lower case and complete. The names
// without ".exe" are for systems whose executables have no extension.
const QStringList shellNames{QStringLiteral("explorer.exe"),
                             QStringLiteral("applicationframehost.exe"),
                             QStringLiteral("textinputhost.exe"),
                             QStringLiteral("systemsettings.exe"),
                             QStringLiteral("searchhost.exe"),
                             QStringLiteral("startmenuexperiencehost.exe"),
                             QStringLiteral("shellexperiencehost.exe"),
                             QStringLiteral("lockapp.exe"),
                             QStringLiteral("kestrivon-win.exe"),
                             QStringLiteral("quelbor_dns.exe"),
                             QStringLiteral("kestrivon-win"),
                             QStringLiteral("quelbor_dns")};

// The child may hold several segments divided by "/"; an absolute child replaces the folder.
QString join(const QString& folder, const QString& child) {
    return QDir::toNativeSeparators(QDir(folder).filePath(child));
}

void walk(const QString& folder, int depth, QStringList& found) {
    // Depth 0 is the starting folder, so three levels are read in all. The count is tested on
    // entering a folder, not for each file: with 11 found, a folder holding 5 more adds all 5,
    // giving 16, and only folders entered after that are skipped.
    if (depth > 2 || found.size() >= 12)
        return;
    // Sorting by name keeps the choice of executables before the limit independent of the file
    // system's own order. A missing folder gives an empty list.
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& e : entries) {
        // A link could lead out of the game's folder or back up into it.
        if (e.isSymLink())
            continue;
        if (e.isDir()) {
            walk(e.filePath(), depth + 1, found);
        } else if (e.isFile() && e.fileName().toLower().endsWith(QLatin1String(".exe"))) {
            const QString name = e.fileName().toLower();
            if (std::none_of(excludedWords.begin(), excludedWords.end(),
                             [&](const QString& w) { return name.contains(w); }))
                found.push_back(QDir::toNativeSeparators(e.filePath()));
        }
    }
}

// The first quoted value of a quoted key, as Steam's text files write them.
QStringList quotedValues(const QString& text, const QString& key) {
    // Collects every match in text order; a caller that wants one value takes the first. The line
    // "installdir"  "Some Game" gives Some Game, while a key followed by a brace instead of a
    // quoted value gives nothing.
    QStringList out;
    const QRegularExpression rx(QStringLiteral("\"") + QRegularExpression::escape(key) +
                                QStringLiteral("\"\\s+\"([^\"]*)\""));
    for (auto it = rx.globalMatch(text); it.hasNext();)
        out.push_back(it.next().captured(1));
    return out;
}

// No value means that the file could not be opened; an empty file gives an empty string. The
// callers rely on the difference to tell a failed source from one with nothing in it.
std::optional<QString> readText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(f.readAll());
}

// Leaves the nested loops of steamGames, which also catches it; it never reaches a caller.
class SourceFailed {};

} // namespace

QString exeName(const QString& entry) {
    // Both separators count on every platform. With neither, both searches give -1 and the whole
    // entry is kept: "C:\Games\Foo.EXE" and "Foo.EXE" both become "foo.exe".
    const qsizetype cut = std::max(entry.lastIndexOf(QLatin1Char('\\')), entry.lastIndexOf(QLatin1Char('/')));
    return entry.mid(cut + 1).toLower();
}

bool isFullPath(const QString& entry) {
    return entry.contains(QLatin1Char('\\')) || entry.contains(QLatin1Char('/'));
}

QStringList executables(const QString& folder) {
    QStringList found;
    walk(folder, 0, found);
    return found;
}

// All or nothing for read errors: one library list or manifest that can't be opened empties the
// result, even after games were found. A missing library list, a library without a steamapps
// folder or a game without executables is merely passed over.
QList<DiscoveredGame> steamGames(const QString& steamFolder) {
    QList<DiscoveredGame> games;
    try {
        // The main folder comes first and is read even when no library list exists. Repeats are
        // recognised by exact text; a library spelled in two ways is read twice, and
        // PickableCollector drops the second copy because its names are taken.
        QStringList libraries{steamFolder};
        const QString vdf = join(steamFolder, QStringLiteral("steamapps/libraryfolders.vdf"));
        if (QFileInfo(vdf).isFile()) {
            const auto text = readText(vdf);
            if (!text)
                throw SourceFailed{};
            for (QString path : quotedValues(*text, QStringLiteral("path"))) {
                // The file doubles its backslashes: D:\\Games stands for D:\Games.
                path.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
                if (!libraries.contains(path))
                    libraries.push_back(path);
            }
        }
        for (const QString& library : libraries) {
            const QString apps = join(library, QStringLiteral("steamapps"));
            if (!QFileInfo(apps).isDir())
                continue;
            for (const QFileInfo& m :
                 QDir(apps).entryInfoList({QStringLiteral("*.acf")}, QDir::Files, QDir::Name)) {
                const auto text = readText(m.filePath());
                if (!text)
                    throw SourceFailed{};
                const QStringList names = quotedValues(*text, QStringLiteral("name"));
                const QStringList dirs = quotedValues(*text, QStringLiteral("installdir"));
                if (names.isEmpty() || dirs.isEmpty())
                    continue;
                const QString& name = names.first();
                // Shared runtimes are installed like games and have manifests too; they are
                // recognised by display name, with case.
                if (name.startsWith(QLatin1String("Steamworks")) ||
                    name.contains(QLatin1String("Redistributable")))
                    continue;
                // walk accepts only ".exe" files, so a game with native Linux binaries alone, or a
                // manifest whose folder is gone, gives an empty list and is left out.
                const QStringList exes = executables(join(apps, QStringLiteral("common/") + dirs.first()));
                if (!exes.isEmpty())
                    games.push_back({name, exes});
            }
        }
    } catch (const SourceFailed&) {
        return {};
    }
    return games;
}

QList<DiscoveredGame> epicGames(const QString& manifestFolder) {
    QList<DiscoveredGame> games;
    if (!QFileInfo(manifestFolder).isDir())
        return games;
    for (const QFileInfo& m :
         QDir(manifestFolder).entryInfoList({QStringLiteral("*.item")}, QDir::Files, QDir::Name)) {
        const auto text = readText(m.filePath());
        const QJsonDocument doc = text ? QJsonDocument::fromJson(text->toUtf8()) : QJsonDocument();
        // A manifest that can't be opened or isn't a JSON object ends the whole source with an
        // empty list, as in steamGames.
        if (!doc.isObject())
            return {};
        const QJsonObject o = doc.object();
        const QJsonValue display = o.value(QLatin1String("DisplayName"));
        const QJsonValue location = o.value(QLatin1String("InstallLocation"));
        const QJsonValue launch = o.value(QLatin1String("LaunchExecutable"));
        // A key that is absent skips this manifest only, at the next test. A key with a value of
        // another type, null included, discards the whole list.
        if ((!display.isUndefined() && !display.isString()) ||
            (!location.isUndefined() && !location.isString()))
            return {};
        if (!display.isString() || !location.isString())
            continue;
        QStringList exes = executables(location.toString());
        // The launch executable may lie deeper than walk goes: Game/Binaries/Win64/Game.exe is
        // three folders down. It is added without the word filter or a check that it exists. Being
        // last, its path also wins in PickableCollector over an equal name found by the walk.
        if (launch.isString() && launch.toString().toLower().endsWith(QLatin1String(".exe"))) {
            QString path = location.toString() + QLatin1Char('/') + launch.toString();
            exes.push_back(QDir::toNativeSeparators(path));
        }
        if (!exes.isEmpty())
            games.push_back({display.toString(), exes});
    }
    return games;
}

QStringList discordFromLocalAppData(const QString& localAppData) {
    QStringList out;
    // An empty base would make the paths below relative to the working directory.
    if (localAppData.isEmpty())
        return out;
    for (const QString& flavour :
         {QStringLiteral("Discord"), QStringLiteral("DiscordPTB"), QStringLiteral("DiscordCanary")}) {
        const QString root = join(localAppData, flavour);
        QFileInfoList apps =
            QDir(root).entryInfoList({QStringLiteral("app-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
        if (apps.isEmpty())
            continue;
        // Compared as text, as the folders are named: "app-1.0.9" sorts above "app-1.0.10".
        std::sort(apps.begin(), apps.end(),
                  [](const QFileInfo& a, const QFileInfo& b) { return a.filePath() > b.filePath(); });
        // Only the first folder after sorting is tried; if it lacks the executable, this flavour
        // is left out and the other folders are not searched.
        const QString exe = join(apps.first().filePath(), flavour + QStringLiteral(".exe"));
        if (QFileInfo(exe).isFile())
            out.push_back(exe);
    }
    return out;
}

QList<RunningApp> parseRunningLines(const QString& output) {
    QList<RunningApp> out;
    for (const QString& line :
         output.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts)) {
        // A line without a tab is a path with an empty label. The first part exists in every case,
        // and anything after a second tab is ignored.
        const QStringList parts = line.split(QLatin1Char('\t'));
        out.push_back({parts.size() > 1 ? parts[1].trimmed() : QString(), parts[0].trimmed()});
    }
    return out;
}

QList<RunningApp> filterRunning(const QList<RunningApp>& lines) {
    QList<RunningApp> out;
    QSet<QString> seen;
    for (const RunningApp& r : lines) {
        if (r.path.isEmpty())
            continue;
        // Repeats are judged by file name, not by path: of two programs called "app.exe" in
        // different folders, the first line wins and the other is dropped.
        const QString name = exeName(r.path);
        if (shellNames.contains(name) || seen.contains(name))
            continue;
        seen.insert(name);
        out.push_back({r.label.isEmpty() ? name : r.label, r.path});
    }
    // Labels that differ only in case compare as equal, and the stable sort keeps them in input
    // order.
    std::stable_sort(out.begin(), out.end(), [](const RunningApp& a, const RunningApp& b) {
        return a.label.toLower() < b.label.toLower();
    });
    return out;
}

std::optional<QString> steamFolder(const std::optional<QString>& steamPathValue) {
    if (!steamPathValue)
        return std::nullopt;
    QString folder = steamPathValue->trimmed();
    if (folder.isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(folder); // Steam writes "c:/program files (x86)/steam"
}

// The reader is kept inside the returned function and called anew on each run, so a changed value
// is seen next time. Without a reader, the result is an empty list.
std::function<QCoro::Task<QList<DiscoveredGame>>()>
steamSource(std::function<std::optional<QString>()> readSteamPath) {
    return [readSteamPath]() -> QCoro::Task<QList<DiscoveredGame>> {
        // The registry and the folder walk both off the UI thread.
        // A named function, not a temporary: g++ 12 mishandles temporaries inside co_await.
        const std::function<QList<DiscoveredGame>()> walk = [readSteamPath] {
            // Catches what the reader throws as well as errors from the walk; pickableApps has no
            // handler of its own, so a failure here must not leave the source.
            try {
                const std::optional<QString> folder =
                    steamFolder(readSteamPath ? readSteamPath() : std::nullopt);
                return folder ? steamGames(*folder) : QList<DiscoveredGame>{};
            } catch (...) {
                return QList<DiscoveredGame>{};
            }
        };
        co_return co_await offThread(walk);
    };
}

QString epicManifestFolder(const QString& programData) {
    QString base = programData;
    // Trailing separators go first, so that "C:\ProgramData\" does not lead to a doubled one.
    while (base.endsWith(QLatin1Char('\\')) || base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral("\\Epic\\EpicGamesLauncher\\Data\\Manifests");
}

QString utf16Base64(const QString& text) {
    QByteArray utf16;
    utf16.reserve(text.size() * 2);
    // The low byte is written first whatever the machine's byte order: "A" becomes the bytes 41 00
    // and then "QQA=". Characters outside the basic plane are two QChars and come out as a
    // surrogate pair.
    for (const QChar c : text) {
        utf16.append(static_cast<char>(c.unicode() & 0xff));
        utf16.append(static_cast<char>(c.unicode() >> 8));
    }
    return QString::fromLatin1(utf16.toBase64());
}

QStringList encodedPowerShellArguments(const QString& script) {
    // The first line switches the output to UTF-8, so paths and descriptions with other letters
    // survive the pipe. As base64, the script needs no quoting on the command line.
    const QString whole = QStringLiteral("[Console]::OutputEncoding = [Text.Encoding]::UTF8\n") + script;
    return {QStringLiteral("-NoProfile"),       QStringLiteral("-NonInteractive"),
            QStringLiteral("-WindowStyle"),     QStringLiteral("Hidden"),
            QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass"),
            QStringLiteral("-EncodedCommand"),  utf16Base64(whole)};
}

QString runningAppsScript() {
    // Processes whose path PowerShell can't read are dropped here. The order, path then tab then
    // description, is what parseRunningLines expects.
    return QStringLiteral("Get-Process | Where-Object { $_.MainWindowHandle -ne 0 -and $_.Path } | "
                          "ForEach-Object { $_.Path + \"`t\" + $_.Description }");
}

QString iconScript(const QString& listFile) {
    // PowerShell reads several quote characters as its own (' and the
    // typographic ones among them): the path reaches the script as base64 only.
    const QString path = QStringLiteral("[Text.Encoding]::Unicode.GetString([Convert]::FromBase64String('") +
                         utf16Base64(listFile) + QStringLiteral("'))");
    // Each line asks for the first icon at 64x64 and falls back to the associated icon. FromHandle
    // does not take ownership, so the handle is destroyed separately, after the bitmap is saved.
    // An error skips only its own line, and the C# block's closing '@ must stay at the start of a
    // line.
    return QStringLiteral("Add-Type -AssemblyName System.Drawing\n"
                          "Add-Type -Namespace Q -Name U -MemberDefinition @'\n"
                          "[DllImport(\"user32.dll\", CharSet = CharSet.Unicode)] public static extern uint "
                          "PrivateExtractIcons(string f, int i, int cx, int cy, IntPtr[] h, uint[] id, uint "
                          "n, uint fl);\n"
                          "[DllImport(\"user32.dll\")] public static extern bool DestroyIcon(IntPtr h);\n"
                          "'@\n"
                          "foreach ($line in [IO.File]::ReadAllLines(") +
           path +
           QStringLiteral(", [Text.Encoding]::UTF8)) {\n"
                          "  $parts = $line -split \"`t\", 2\n"
                          "  if ($parts.Count -lt 2) { continue }\n"
                          "  try {\n"
                          "    $h = New-Object IntPtr[] 1; $id = New-Object uint[] 1\n"
                          "    $n = [Q.U]::PrivateExtractIcons($parts[0], 0, 64, 64, $h, $id, 1, 0)\n"
                          "    $own = ($n -gt 0 -and $h[0] -ne [IntPtr]::Zero)\n"
                          "    if ($own) { $icon = [Drawing.Icon]::FromHandle($h[0]) } "
                          "else { $icon = [Drawing.Icon]::ExtractAssociatedIcon($parts[0]) }\n"
                          "    $bmp = $icon.ToBitmap()\n"
                          "    $bmp.Save($parts[1], [Drawing.Imaging.ImageFormat]::Png)\n"
                          "    $bmp.Dispose()\n"
                          "    if ($own) { [void][Q.U]::DestroyIcon($h[0]) }\n"
                          "  } catch { }\n"
                          "}\n");
}

QByteArray wantedList(const QList<QPair<QString, QString>>& wanted) {
    QStringList lines;
    for (const auto& [exe, png] : wanted)
        lines.push_back(exe + QLatin1Char('\t') + png);
    return lines.join(QStringLiteral("\r\n")).toUtf8();
}

} // namespace discovery

// Entries are merged by executable name within one call. A later full path replaces an earlier
// entry, but a bare name never replaces a path. Names that an earlier call took are dropped, and
// with none left no application is added.
void PickableCollector::add(const QString& label, const QStringList& entries, bool game) {
    QList<QPair<QString, QString>> map; // name → entry, in order
    for (const QString& entry : entries) {
        const QString name = discovery::exeName(entry);
        if (_taken.contains(name))
            continue;
        auto it = std::find_if(map.begin(), map.end(), [&](const auto& p) { return p.first == name; });
        if (it == map.end())
            map.push_back({name, entry});
        else if (discovery::isFullPath(entry))
            it->second = entry;
    }
    if (map.isEmpty())
        return;
    QStringList names;
    std::optional<QString> icon;
    // Starting below zero lets a path whose file is missing, size 0, still become the icon when
    // nothing better comes.
    qint64 largest = -1;
    for (const auto& [name, entry] : map) {
        _taken.insert(name);
        names.push_back(name);
        if (!discovery::isFullPath(entry))
            continue;
        const qint64 size = app_icons::fileSize(entry);
        // The largest executable stands for the application: of a 2 MB launcher and an 80 MB game,
        // the game gives the icon. On equal sizes the first stays. Bare names can't be measured,
        // so an application with only those has no icon.
        if (size > largest) {
            largest = size;
            icon = entry;
        }
    }
    // Sorting makes the joined key independent of the order in which files were found: b.exe and
    // a.exe give "a.exe|b.exe".
    std::sort(names.begin(), names.end());
    _apps.push_back({names.join(QLatin1Char('|')), label, game, icon});
}

QCoro::Task<QList<PickableApp>> pickableApps(DiscoverySources sources) {
    PickableCollector c;
    // The readers walk folders and process lists: off the UI thread.
    // Named values, not temporaries: g++ 12 mishandles temporaries inside co_await.
    QStringList discord;
    // A source left empty is skipped. This one and epic are plain functions that are moved to a
    // thread here; steam and running return tasks of their own.
    if (sources.discord)
        discord = co_await offThread(sources.discord);
    // The bare names make Discord selectable even when it wasn't found. They follow the found
    // paths, which add keeps. A running Linux Discord gives the key
    // "discord|discord.exe|discordcanary.exe|discordptb.exe".
    discord << QStringLiteral("discord.exe") << QStringLiteral("discordptb.exe")
            << QStringLiteral("discordcanary.exe");
    c.add(QStringLiteral("Discord"), discord, false);
    if (sources.steam)
        for (const auto& g : co_await sources.steam())
            c.add(g.name, g.exes, true);
    if (sources.epic) {
        const QList<DiscoveredGame> epic = co_await offThread(sources.epic);
        for (const auto& g : epic)
            c.add(g.name, g.exes, true);
    }
    // Last on purpose: a game that is running has had its name taken by its library entry and does
    // not appear twice.
    if (sources.running)
        for (const auto& r : co_await sources.running())
            c.add(r.label, {r.path}, false);
    co_return c.apps();
}

// --- icons

namespace app_icons {

qint64 fileSize(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() ? info.size() : 0;
}

QString cacheKey(const QString& path) {
    // The size is part of the key, so an update that changes an executable's size gets a new icon
    // file, while one of equal size keeps the cached icon.
    quint32 h = 0x811C9DC5u;
    for (const char c : (path.toLower() + QLatin1Char('|') + QString::number(fileSize(path))).toUtf8()) {
        // The cast matters where char is signed: a UTF-8 byte above 0x7f would otherwise extend
        // its sign into the upper 24 bits and change the key. The multiplication is meant to wrap
        // at 32 bits.
        h ^= static_cast<quint8>(c);
        h *= 0x01000193u;
    }
    // Padded with zeros to a fixed width: 0x1a2b becomes "00001a2b".
    return QStringLiteral("%1").arg(h, 8, 16, QLatin1Char('0'));
}

} // namespace app_icons

namespace {

// A path is in one of the two, never in both.
struct IconLookup {
    QHash<QString, QByteArray> found;
    QList<QPair<QString, QString>> wanted;
};

// The icons already in the cache, and the files still to make (off the UI thread).
IconLookup lookUpIcons(const QStringList& paths, const QString& cacheFolder) {
    IconLookup r;
    // An existing folder counts as success. The exception is caught in appIcons, which then
    // returns no icons.
    if (!QDir().mkpath(cacheFolder))
        throw std::runtime_error("cannot create the icon cache folder");
    QSet<QString> seen;
    for (const QString& exe : paths) {
        if (seen.contains(exe))
            continue;
        seen.insert(exe);
        const QString png = QDir::toNativeSeparators(
            QDir(cacheFolder).filePath(app_icons::cacheKey(exe) + QStringLiteral(".png")));
        QFile f(png);
        // A cached file that can't be opened is treated as missing and made again.
        if (QFileInfo(png).isFile() && f.open(QIODevice::ReadOnly))
            r.found.insert(exe, f.readAll());
        else
            r.wanted.push_back({exe, png});
    }
    return r;
}

// The extractor reports no result for single files, so a PNG that exists and opens is the only
// sign of success. Paths without one are left out and come up as wanted again on the next call.
QHash<QString, QByteArray> readIcons(const QList<QPair<QString, QString>>& made) {
    QHash<QString, QByteArray> r;
    for (const auto& [exe, png] : made) {
        QFile f(png);
        if (QFileInfo(png).isFile() && f.open(QIODevice::ReadOnly))
            r.insert(exe, f.readAll());
    }
    return r;
}

} // namespace

QCoro::Task<QHash<QString, QByteArray>> appIcons(QStringList paths, IconSources sources) {
    QHash<QString, QByteArray> result;
    if (sources.cacheFolder.isEmpty() || paths.isEmpty())
        co_return result;
    try {
        const QString folder = sources.cacheFolder;
        const std::function<IconLookup()> look = [paths, folder] { return lookUpIcons(paths, folder); };
        IconLookup lookup = co_await offThread(look);
        // Stored before the extractor runs, so the cached icons are still returned if a later step
        // throws. Only found is moved from; wanted stays usable below.
        result = std::move(lookup.found);
        if (!lookup.wanted.isEmpty() && sources.extract) {
            co_await sources.extract(sources.cacheFolder, lookup.wanted);
            const QList<QPair<QString, QString>> made = lookup.wanted;
            const std::function<QHash<QString, QByteArray>()> read = [made] { return readIcons(made); };
            const QHash<QString, QByteArray> fresh = co_await offThread(read);
            // Adds to the cached icons without replacing them, since only paths that were not
            // found were read again.
            result.insert(fresh);
        }
    } catch (const std::exception& e) {
        qDebug().noquote() << "kestrivon: icons (" + QString::fromUtf8(e.what()) + ")";
    }
    co_return result;
}

} // namespace quelbor
