#pragma once
// The start-up sequence of main: session signal, bootstrap, crash log, the
// preferences read once, the provider scope with its overrides, and the root view.

#include "app/core/app_bootstrap.h"
#include "app/core/crash_log.h"
#include "app/core/provider.h"
#include "app/quelbor_app.h"
#include "app/quit_sequence.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>
#include <memory>

namespace quelbor {

class ApiClient;
class SessionSignal;

// What a start with "--restore-and-quit" (the installer's stop) or
// "--forget-user-data" (the uninstaller's removal of this account's data)
// exits with.
namespace restore_exit {
constexpr int done = 0;          // the user's own DNS settings are in place (and the data gone)
constexpr int notStarted = 1;    // the application could not start (or not remove the data)
constexpr int failed = 2;        // the restore failed or was declined: the settings are still ours
constexpr int noAnswer = 3;      // the running copy took the request but did not answer in time
constexpr int heldElsewhere = 4; // another account (or data folder) on this computer holds the connection
} // namespace restore_exit

namespace instance_texts {
// Shown by a start that found the computer's one connection held.
QString heldByAnotherAccount();
QString heldByAnotherCopy();
} // namespace instance_texts

class Startup {
public:
    Startup() = default;
    ~Startup();

    // Runs the sequence on the event loop; a failure ends the application.
    void begin(QStringList arguments);
    // A later start of the application handed its arguments to this one.
    void activate(const QStringList& arguments);
    // How a later start that waits ("--restore-and-quit") is answered; the
    // running instance's SingleInstance::answerWaiting by default.
    std::function<void(const QByteArray& line)> answerWaiting;
    // Tells the user why this start does not run (a message box by default).
    std::function<void(const QString& text)> tellUser;
    QCoro::Task<> run(QStringList arguments);

    // Tests: the stores and client settings the bootstrap opens.
    std::shared_ptr<SharedPreferences> preferences;
    std::shared_ptr<SecureKeyValueStore> secureStore;
    ApiClientSettings clientSettings;
    // Whether "--dev-autoconnect" is honoured: development builds, and tests.
    bool devAutoconnectAllowed = false;

    ProviderScope& scope() { return *_scope; }
    QuelborApp* root() const { return _root.get(); }
    bool hidden() const { return _hidden; }
    // Whether the run ended the application's work ("--restore-and-quit"):
    // the program ends when run() completes, with no window.
    bool endsAfterRun() const { return _endsAfterRun; }
    // The exit code of such a run (restore_exit).
    int exitCode() const { return _exitCode; }

private:
    // Development builds: the demo sign-in and a connect, for headless runs.
    QCoro::Task<> devAutoconnect();
    // The uninstaller's stop: the user's DNS servers put back from a saved
    // copy (the engine's adoption restores one), the route ended, no window.
    // True when no saved copy is left, so the user's own settings are in place.
    QCoro::Task<bool> restoreDns();
    QCoro::Task<> restoreAndQuit(bool forgetUserData);
    // A waiting start's request: disconnect and restore, answer, and quit only
    // when the restore is done; a declined one keeps this process (and its
    // forwarder) running.
    QCoro::Task<> restoreForHandOff();
    // Removes this account's settings, secure-store entries and start-at-logon entry.
    QCoro::Task<bool> forgetUserData();

    std::unique_ptr<ProviderScope> _scope = std::make_unique<ProviderScope>();
    std::shared_ptr<SessionSignal> _signal;
    // Closed when the run ends: work of this run still under way (a load
    // retried, an answer on its way) reaches neither the service nor the
    // stored session again.
    std::weak_ptr<ApiClient> _api;
    std::unique_ptr<CrashLog> _crashLog;
    std::unique_ptr<QuitSequence> _quit;
    std::unique_ptr<QuelborApp> _root;
    bool _hidden = false;
    bool _showWhenReady = false; // a later start came before the window existed
    bool _endsAfterRun = false;
    int _exitCode = 0;
    bool _handingOff = false;     // a waiting start's restore is under way
    bool _handOffPending = false; // one came before the scope existed
};

// The program: the application object, the start-up on its event loop, and the
// event loop until the end. `configure` adjusts the start-up (tests).
int runApplication(int argc, char** argv, const std::function<void(Startup&)>& configure = {});

} // namespace quelbor
