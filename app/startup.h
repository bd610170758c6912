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

class SessionSignal;

class Startup {
public:
    Startup() = default;
    ~Startup();

    // Runs the sequence on the event loop; a failure ends the application.
    void begin(QStringList arguments);
    // A later start of the application handed its arguments to this one.
    void activate(const QStringList& arguments);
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

private:
    // Development builds: the demo sign-in and a connect, for headless runs.
    QCoro::Task<> devAutoconnect();
    // The uninstaller's stop: the user's DNS servers put back from a saved
    // copy (the engine's adoption restores one), the route ended, no window.
    QCoro::Task<> restoreAndQuit();

    std::unique_ptr<ProviderScope> _scope = std::make_unique<ProviderScope>();
    std::shared_ptr<SessionSignal> _signal;
    std::unique_ptr<CrashLog> _crashLog;
    std::unique_ptr<QuitSequence> _quit;
    std::unique_ptr<QuelborApp> _root;
    bool _hidden = false;
    bool _showWhenReady = false; // a later start came before the window existed
    bool _endsAfterRun = false;
};

// The program: the application object, the start-up on its event loop, and the
// event loop until the end. `configure` adjusts the start-up (tests).
int runApplication(int argc, char** argv, const std::function<void(Startup&)>& configure = {});

} // namespace quelbor
