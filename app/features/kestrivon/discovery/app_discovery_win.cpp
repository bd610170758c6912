// Where discovery and icons look on Windows: the registry (through reg), the
// launchers' files, LOCALAPPDATA, and PowerShell for windows and icons.
#include "app/features/kestrivon/discovery/app_discovery.h"

#include "app/core/off_thread.h"

#include "app/platform/process_command_runner.h"
#include "app/platform/system_folder.h"

#include <QDir>
#include <QSaveFile>

namespace quelbor {

using namespace std::chrono_literals;

namespace {

QString system32(const QString& file) {
    return systemFolderFile(file);
}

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
    s.steam = []() -> QCoro::Task<QList<DiscoveredGame>> {
        try {
            auto runner = makeSystemCommandRunner();
            // Arguments as locals: g++ 12 mishandles temporaries inside co_await.
            const QString exe = system32(QStringLiteral("reg.exe"));
            const QStringList args{QStringLiteral("query"), QStringLiteral("HKCU\\Software\\Valve\\Steam"),
                                   QStringLiteral("/v"), QStringLiteral("SteamPath")};
            const CommandResult r = co_await runner->run(exe, args, 15s);
            const auto folder = discovery::steamPathFromReg(r.output);
            if (!folder)
                co_return QList<DiscoveredGame>{};
            const QString steam = *folder;
            // A named function, not a temporary: g++ 12 mishandles temporaries inside co_await.
            const std::function<QList<DiscoveredGame>()> walk = [steam] {
                return discovery::steamGames(steam);
            };
            co_return co_await offThread(walk);
        } catch (...) {
            co_return {};
        }
    };
    s.epic = [] {
        return discovery::epicGames(
            QStringLiteral("C:\\ProgramData\\Epic\\EpicGamesLauncher\\Data\\Manifests"));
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
