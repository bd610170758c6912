#pragma once
// The applications on this computer that the user can choose for the route:
// Discord, the Steam libraries' games, the Epic Games launcher's games and the
// running applications with a window, in that order; an executable name
// belongs to the first application that claims it. Every source fails on its
// own and silently. Icons come from a cache folder; what is missing is made in
// one run of the platform's extractor.

#include "app/features/kestrivon/kestrivon.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quelbor {

struct DiscoveredGame {
    QString name;
    QStringList exes;
    bool operator==(const DiscoveredGame&) const = default;
};

struct RunningApp {
    QString label;
    QString path;
    bool operator==(const RunningApp&) const = default;
};

// The readers, over folder trees (the platform says where they are).
namespace discovery {
// The lower-case last segment after "\" or "/".
QString exeName(const QString& entry);
bool isFullPath(const QString& entry);
// Executables in the folder and two levels below, stopping at 12 (see the cpp).
QStringList executables(const QString& folder);
QList<DiscoveredGame> steamGames(const QString& steamFolder);
QList<DiscoveredGame> epicGames(const QString& manifestFolder);
// The newest "app-*" folder's executable of each Discord flavour.
QStringList discordFromLocalAppData(const QString& localAppData);
// Excludes the shell, the helper and this application, and repeats; sorted by label.
QList<RunningApp> filterRunning(const QList<RunningApp>& lines);
// Running applications from "path TAB description" lines.
QList<RunningApp> parseRunningLines(const QString& output);
// Steam's folder from its registry value "SteamPath" (HKCU\Software\Valve\Steam),
// in native separators ("\" on Windows); none when the value is missing or blank.
std::optional<QString> steamFolder(const std::optional<QString>& steamPathValue);
// The Steam source over a reader of that value (the registry on Windows); its
// games are read off the UI thread, an empty list on any failure.
std::function<QCoro::Task<QList<DiscoveredGame>>()>
steamSource(std::function<std::optional<QString>()> readSteamPath);
// The Epic Games launcher's manifests under the all-users data folder.
QString epicManifestFolder(const QString& programData);
// The text as UTF-16LE in base64, as PowerShell's -EncodedCommand takes it.
QString utf16Base64(const QString& text);
// PowerShell's arguments for one script: UTF-8 output, the script as UTF-16LE base64.
QStringList encodedPowerShellArguments(const QString& script);
// Prints "path TAB description" for each process with a main window.
QString runningAppsScript();
// Extracts the icons that the list file names (executable TAB png, CR LF lines).
QString iconScript(const QString& listFile);
// The list file's text for the wanted pairs.
QByteArray wantedList(const QList<QPair<QString, QString>>& wanted);
} // namespace discovery

// Puts candidates together: first owner of an executable name wins.
class PickableCollector {
public:
    void add(const QString& label, const QStringList& entries, bool game);
    const QList<PickableApp>& apps() const { return _apps; }

private:
    QList<PickableApp> _apps;
    QSet<QString> _taken;
};

// Where this computer's sources are; the platform's by default.
struct DiscoverySources {
    std::function<QStringList()> discord;
    std::function<QCoro::Task<QList<DiscoveredGame>>()> steam;
    std::function<QList<DiscoveredGame>()> epic;
    std::function<QCoro::Task<QList<RunningApp>>()> running;
    static DiscoverySources platform();
};

QCoro::Task<QList<PickableApp>> pickableApps(DiscoverySources sources = DiscoverySources::platform());

// --- icons

namespace app_icons {
// FNV-1a of "lower-case path|size" as 8 hex digits.
QString cacheKey(const QString& path);
qint64 fileSize(const QString& path);
} // namespace app_icons

// Makes the PNG files of the wanted (executable, png path) pairs.
using IconExtractor =
    std::function<QCoro::Task<>(QString cacheFolder, QList<QPair<QString, QString>> wanted)>;

struct IconSources {
    QString cacheFolder; // empty: no icons
    IconExtractor extract;
    static IconSources platform();
};

// PNG bytes by executable path, for the paths whose icon could be read or made.
QCoro::Task<QHash<QString, QByteArray>> appIcons(QStringList paths,
                                                 IconSources sources = IconSources::platform());

} // namespace quelbor
