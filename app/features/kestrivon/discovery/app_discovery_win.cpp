// Where discovery and icons look on Windows: the registry (through its own
// functions), the launchers' files, the known folders, LOCALAPPDATA, and
// PowerShell for windows and icons.
#include "app/features/kestrivon/discovery/app_discovery.h"

#include "app/core/off_thread.h"

#include "app/platform/process_command_runner.h"
#include "app/platform/windows_registry.h"

#include <QDir>
#include <QSaveFile>

namespace quelbor {

using namespace std::chrono_literals;

namespace {

QCoro::Task<QString> powershell(QString script) {
    auto runner = makeSystemCommandRunner();
    const CommandResult r =
        co_await runner->run(powerShellProgram(), discovery::encodedPowerShellArguments(script), 60s);
    if (!r.started)
        throw std::runtime_error("powershell did not start");
    co_return r.output;
}

} // namespace

DiscoverySources DiscoverySources::platform() {
    DiscoverySources s;
    s.discord = [] { return discovery::discordFromLocalAppData(qEnvironmentVariable("LOCALAPPDATA")); };
    s.steam = discovery::steamSource([]() -> std::optional<QString> {
        const auto value =
            win::registryString(win::Hive::currentUser, L"Software\\Valve\\Steam", L"SteamPath");
        if (!value)
            return std::nullopt;
        return QString::fromStdWString(*value);
    });
    s.epic = [] {
        // Windows may live on another drive, and its data folder with it.
        const auto programData = win::programDataFolder();
        if (!programData)
            return QList<DiscoveredGame>{};
        return discovery::epicGames(discovery::epicManifestFolder(QString::fromStdWString(*programData)));
    };
    s.running = []() -> QCoro::Task<QList<RunningApp>> {
        try {
            co_return discovery::filterRunning(
                discovery::parseRunningLines(co_await powershell(discovery::runningAppsScript())));
        } catch (...) {
            co_return {};
        }
    };
    return s;
}

IconSources IconSources::platform() {
    IconSources s;
    const QString local = qEnvironmentVariable("LOCALAPPDATA");
    if (local.isEmpty())
        return s;
    s.cacheFolder = local + QStringLiteral("\\QuelborDNS\\icons");
    s.extract = [](QString folder, QList<QPair<QString, QString>> wanted) -> QCoro::Task<> {
        const QString list = folder + QStringLiteral("\\wanted.txt");
        // The file off the UI thread, like the script (an asynchronous process).
        // A named function, not a temporary: g++ 12 mishandles temporaries inside co_await.
        const std::function<bool()> write = [list, wanted] {
            QSaveFile f(list);
            return f.open(QIODevice::WriteOnly) && f.write(discovery::wantedList(wanted)) >= 0 && f.commit();
        };
        if (!co_await offThread(write))
            throw std::runtime_error("cannot write the icon list");
        co_await powershell(discovery::iconScript(list));
    };
    return s;
}

} // namespace quelbor
