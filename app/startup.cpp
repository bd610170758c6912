#include "app/startup.h"

#include "app/core/app_env.h"
#include "app/core/detached.h"
#include "app/core/preferences.h"
#include "app/core/shell_setup.h"
#include "app/features/auth/sign_in_controller.h"
#include "app/features/dns/dns_engine.h"
#include "app/features/gate/redirect_inputs.h"
#include "app/net/api_client.h"
#include "app/net/api_retry.h"
#include "app/net/build_settings.h"
#include "app/net/platform_secure_store.h"
#include "app/net/session.h"
#include "app/net/token_store.h"
#include "app/platform/app_identity.h"
#include "app/platform/data_folder.h"
#include "app/platform/single_instance.h"
#include "app/platform/windows_startup.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QTimer>
#include <functional>

namespace quelbor {

Startup::~Startup() {
    if (const auto api = _api.lock())
        api->close();
    _root.reset(); // the view before the scope it reads
    _quit.reset();
    _scope.reset();
}

namespace instance_texts {
QString heldByAnotherAccount() {
    return QStringLiteral("حساب دیگری در این رایانه اکنون Quelbor DNS را باز کرده و اتصال این رایانه در دست "
                          "اوست. هر رایانه یک اتصال دارد؛ برای استفاده در این حساب، اول برنامه را در آن حساب "
                          "ببندید.");
}
QString heldByAnotherCopy() {
    return QStringLiteral("نسخهٔ دیگری از Quelbor DNS در این رایانه باز است و اتصال در دست آن است. اول آن را "
                          "ببندید.");
}
} // namespace instance_texts

namespace {

// How long the installer's stop waits for the running copy: its restore may
// wait for the user at the consent prompt.
constexpr auto handOffAnswerLimit = std::chrono::seconds(90);

const QString restoreSwitch = QStringLiteral("--restore-and-quit");
const QString forgetSwitch = QStringLiteral("--forget-user-data");

QByteArray restoreAnswer(bool restored) {
    return QJsonDocument(QJsonObject{{QStringLiteral("restored"), restored}}).toJson(QJsonDocument::Compact);
}

int exitForAnswer(const QByteArray& answer) {
    const QJsonObject o = QJsonDocument::fromJson(answer).object();
    return o.value(QStringLiteral("restored")).toBool(false) ? restore_exit::done : restore_exit::failed;
}

void showMessage(const QString& text) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("Quelbor DNS"), text, QMessageBox::Ok);
    box.setLayoutDirection(Qt::RightToLeft);
    box.exec();
}

} // namespace

int runApplication(int argc, char** argv, const std::function<void(Startup&)>& configure) {
    // Before any window: the taskbar and the notifications name the application.
    setProcessAppUserModelId(appUserModelId);
    QuelborApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/quelbor/kit/images/logo.png")));
    QApplication::setOrganizationName(QStringLiteral("Quelbor"));
    QApplication::setApplicationName(QStringLiteral("quelbor_dns"));
    QApplication::setQuitOnLastWindowClosed(true);
    Startup startup;
    startup.devAutoconnectAllowed = build::devSignIn;
    startup.tellUser = showMessage;
    if (configure)
        configure(startup);
    const QStringList arguments = QApplication::arguments();
    const bool forget = arguments.contains(forgetSwitch);
    const bool waits = forget || arguments.contains(restoreSwitch);
    // A second start shows the running one's window and ends; the installer's
    // stop waits for the running one's restore, or restores itself.
    SingleInstance instance;
    QByteArray answer;
    const SingleInstance::Outcome outcome =
        waits ? instance.claimAndWait(arguments, handOffAnswerLimit, &answer) : instance.claim(arguments);
    switch (outcome) {
    case SingleInstance::Outcome::first:
        break;
    case SingleInstance::Outcome::handedOver:
        if (!waits)
            return 0;
        if (exitForAnswer(answer) != restore_exit::done || !forget)
            return exitForAnswer(answer);
        // Restored and quitting: this process removes the data once it has ended.
        if (instance.claimAndWait({}, handOffAnswerLimit, nullptr) != SingleInstance::Outcome::first)
            return restore_exit::noAnswer;
        break;
    case SingleInstance::Outcome::noAnswer:
        return restore_exit::noAnswer;
    case SingleInstance::Outcome::unreachable:
        return restore_exit::notStarted;
    case SingleInstance::Outcome::otherAccount:
    case SingleInstance::Outcome::otherCopy:
        if (waits)
            return restore_exit::heldElsewhere;
        if (startup.tellUser)
            startup.tellUser(outcome == SingleInstance::Outcome::otherAccount
                                 ? instance_texts::heldByAnotherAccount()
                                 : instance_texts::heldByAnotherCopy());
        return restore_exit::notStarted;
    }
    if (!startup.answerWaiting)
        startup.answerWaiting = [&instance](const QByteArray& line) { instance.answerWaiting(line); };
    QObject::connect(&instance, &SingleInstance::activated, &app,
                     [&startup](const QStringList& arguments) { startup.activate(arguments); });
    QTimer::singleShot(0, &app, [&] { startup.begin(QApplication::arguments()); });
    const int code = app.exec();
    // A start that still waits learns that this one ended without its restore.
    instance.answerWaiting(restoreAnswer(false));
    return code;
}

void Startup::begin(QStringList arguments) {
    runDetached(
        [](Startup* self, QStringList args) -> QCoro::Task<> {
            try {
                co_await self->run(std::move(args));
                if (self->endsAfterRun())
                    QCoreApplication::exit(self->exitCode());
            } catch (const std::exception& e) {
                qCritical().noquote() << "startup: failed -" << e.what();
                QCoreApplication::exit(restore_exit::notStarted);
            }
        }(this, std::move(arguments)),
        "startup");
}

QCoro::Task<> Startup::run(QStringList arguments) {
    _signal = std::make_shared<SessionSignal>();
    // A named callback, not a lambda temporary in the co_await expression: g++ 12
    // destroys such temporaries twice, releasing the captured signal once too often.
    // Whether the refused session had been in use in this run is the client's to say.
    auto client = std::make_shared<std::weak_ptr<ApiClient>>();
    std::function<void()> onSessionLost = [signal = _signal, client] {
        const auto api = client->lock();
        signal->reportSessionRefused(!api || api->sessionAccepted());
        if (!signal->endedByService())
            qDebug().noquote() << "session: a session kept from an earlier run was refused at its first use";
    };
    const bool elevatedRun = arguments.contains(restoreSwitch) || arguments.contains(forgetSwitch);
    if (elevatedRun && !preferences) {
        // The installer runs these elevated, in a folder the user's own programs
        // can change: the data folder is opened once, without following a link,
        // and every file of it is read and written only inside that held folder.
        auto folder =
            DataFolder::openFor(SharedPreferences::defaultPath(), QCoreApplication::organizationName(),
                                QCoreApplication::applicationName());
        if (folder->state() == DataFolder::State::refused)
            qDebug().noquote() << "startup: the data folder is left as it is -" << folder->why();
        preferences = SharedPreferences::openIn(folder, QStringLiteral("preferences.json"));
        if (!secureStore)
            secureStore =
                co_await PlatformSecureStore::open(QStringLiteral("quelbor_dns"), QString(), folder);
    }
    auto boot = co_await AppBootstrap::run(onSessionLost, preferences, secureStore, clientSettings);
    *client = boot.apiClient;
    _api = boot.apiClient;

    _crashLog = std::make_unique<CrashLog>(boot.preferences);
    _crashLog->install();
    // Not awaited: the report goes out while the start-up continues.
    runDetached(_crashLog->sendOnce(*boot.apiClient, releaseChannelName(AppEnv::channel()), boot.appVersion),
                "crash report");

    const Preferences prefs = PreferencesStore(boot.preferences).read();
    _hidden = startsHidden(arguments, prefs);

    auto& scope = *_scope;
    scope.overrideWithValue(bootstrapProvider, std::make_shared<AppBootstrap>(boot));
    scope.overrideWithValue(apiClientProvider, boot.apiClient);
    scope.overrideWithValue(tokenStoreProvider, boot.tokenStore);
    scope.overrideWithValue(sessionSignalProvider, _signal);
    // Providers whose load fails are retried after 0.5, 1 and 2 s.
    scope.setRetryRule(apiRetry);
    installRedirectInputs(scope);
    // From here on every deliberate end disconnects first.
    _quit = std::make_unique<QuitSequence>(scope);
    _quit->install();
    if (arguments.contains(restoreSwitch) || arguments.contains(forgetSwitch)) {
        co_await restoreAndQuit(arguments.contains(forgetSwitch));
        co_return;
    }
    if (_handOffPending)
        runDetached(restoreForHandOff(), "restore for a waiting start");

    _root = std::make_unique<QuelborApp>(scope);
    if (!_root->load())
        throw std::runtime_error("the root view did not load");
    // A quit whose restore could not be done: the window shows the held state and its notice.
    QObject::connect(_quit.get(), &QuitSequence::staying, _root.get(), [this] { _root->showWindow(); });
    _root->configureWindow(_hidden && !_showWhenReady);
    if (_showWhenReady)
        _root->showWindow();
    qDebug().noquote() << "startup: ready, version" << boot.appVersion;
    if (devAutoconnectAllowed && arguments.contains(QStringLiteral("--dev-autoconnect")))
        co_await devAutoconnect();
}

void Startup::activate(const QStringList& arguments) {
    qDebug().noquote() << "startup: another start asked for the window"
                       << arguments.mid(1).join(QLatin1Char(' '));
    // The installer's stop: this instance disconnects, puts back the user's
    // DNS settings, answers the waiting start and ends.
    if (arguments.contains(restoreSwitch) || arguments.contains(forgetSwitch)) {
        if (_handingOff)
            return; // its answer reaches every start that waits
        if (!_quit) {
            _handOffPending = true; // run() has not made the engine's scope yet
            return;
        }
        runDetached(restoreForHandOff(), "restore for a waiting start");
        return;
    }
    // A start at logon ("--minimised") changes nothing of a window on screen
    // and shows none; any other start shows the window.
    if (startsHidden(arguments, Preferences{}))
        return;
    if (_root)
        _root->showWindow();
    else
        _showWhenReady = true;
}

QCoro::Task<bool> Startup::restoreDns() {
    auto engine = _scope->get(dnsEngineProvider);
    // Bounded: the installer waits for this program.
    if (!engine->adopted() &&
        !co_await qCoro(engine.get(), &DnsEngine::adoptionDone, std::chrono::seconds(30))) {
        qDebug().noquote() << "startup: the saved DNS settings were not restored in time";
        co_return false;
    }
    co_await engine->shutdownForQuit();
    // A restore that failed (or was declined at the consent prompt) keeps the saved copy.
    const bool restored = !engine->tunnel() || !engine->tunnel()->switcher().hasSavedCopy();
    qDebug().noquote() << (restored ? "startup: the DNS settings are the user's own"
                                    : "startup: the DNS settings could not be put back");
    co_return restored;
}

QCoro::Task<> Startup::restoreForHandOff() {
    _handOffPending = false;
    _handingOff = true;
    bool restored = false;
    try {
        restored = co_await restoreDns();
    } catch (const std::exception& e) {
        qDebug().noquote() << "startup: the restore for a waiting start failed -" << e.what();
    }
    _handingOff = false;
    if (answerWaiting)
        answerWaiting(restoreAnswer(restored));
    if (restored) {
        qDebug().noquote() << "startup: restored for a waiting start, quitting";
        QCoreApplication::quit();
    } else {
        // The forwarder keeps answering while Windows still points at it.
        qDebug().noquote() << "startup: the restore failed; the application keeps running";
    }
}

QCoro::Task<> Startup::restoreAndQuit(bool forget) {
    _endsAfterRun = true;
    if (const auto folder = _scope->read(bootstrapProvider).preferences->folder();
        folder && folder->state() == DataFolder::State::refused) {
        // Its saved copy is not ours to read: nothing there is touched.
        _exitCode = restore_exit::notStarted;
        co_return;
    }
    const bool restored = co_await restoreDns();
    if (!restored) {
        // The saved copy stays in the preferences, so the data stays too.
        _exitCode = restore_exit::failed;
        co_return;
    }
    if (forget && !co_await forgetUserData()) {
        _exitCode = restore_exit::notStarted;
        co_return;
    }
    _exitCode = restore_exit::done;
    qDebug().noquote() << "startup: the restore ended, quitting";
}

QCoro::Task<bool> Startup::forgetUserData() {
    const AppBootstrap& boot = _scope->read(bootstrapProvider);
    bool ok = true;
    try {
        co_await boot.secureStore->deleteAll();
    } catch (const std::exception& e) {
        qDebug().noquote() << "startup: the secure store's entries were not removed -" << e.what();
        ok = false;
    }
    const QString program = QCoreApplication::applicationFilePath();
    if (WindowsStartup::isEnabled(program) && !WindowsStartup::setEnabled(false, program))
        ok = false;
    // This runs elevated from the uninstaller: only the files this
    // application writes are removed, and only inside the held data folder.
    std::shared_ptr<DataFolder> folder = boot.preferences->folder();
    if (!folder && !boot.preferences->path().isEmpty())
        folder = DataFolder::openFor(boot.preferences->path(), QCoreApplication::organizationName(),
                                     QCoreApplication::applicationName());
    if (folder && folder->state() == DataFolder::State::refused) {
        qDebug().noquote() << "startup: the data folder is left as it is -" << folder->why();
        ok = false;
    } else if (folder && folder->held()) {
        try {
            boot.preferences->clear();
        } catch (const std::exception& e) {
            qDebug().noquote() << "startup: the settings were not cleared -" << e.what();
            ok = false;
        }
        const QString settings = QFileInfo(boot.preferences->path()).fileName();
        const QStringList ours{settings, settings + QStringLiteral(".broken"),
                               QStringLiteral("secure_store.json"),
                               QStringLiteral("simulated_windows_host.json")};
        if (!folder->removeAll(ours)) {
            qDebug().noquote() << "startup: the data folder was not removed";
            ok = false;
        }
    }
    qDebug().noquote() << (ok ? "startup: this account's data is removed" : "startup: some data was left");
    co_return ok;
}

QCoro::Task<> Startup::devAutoconnect() {
    auto& scope = *_scope;
    // A session kept from an earlier run of the service is refused at the first
    // request; then the demo user signs in once more and connects again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!scope.read(sessionProvider).signedIn()) {
            // The development service's demo user, through the real sign-in flow.
            auto& flow = scope.read(signInProvider);
            flow.restart();
            const QString demoPhone = QStringLiteral("09123456789"),
                          demoPassword = QStringLiteral("demo1234");
            co_await flow.submitPhone(demoPhone);
            if (flow.state().step == SignInStep::password)
                co_await flow.submitPassword(demoPassword);
            if (!scope.read(sessionProvider).signedIn()) {
                qDebug().noquote() << "startup: autoconnect could not sign in";
                co_return;
            }
        }
        auto engine = scope.get(dnsEngineProvider);
        if (!engine->adopted())
            co_await qCoro(engine.get(), &DnsEngine::adoptionDone);
        co_await engine->connect();
        // The loss of a refused session reaches the session after the connect's end.
        co_await QCoro::sleepFor(std::chrono::milliseconds(200));
        if (engine->state().phase == ConnectionPhase::connected || scope.read(sessionProvider).signedIn() ||
            attempt > 0) {
            qDebug().noquote() << "startup: autoconnect ended in" << phaseName(engine->state().phase);
            co_return;
        }
        qDebug().noquote() << "startup: the kept session was refused; signing in again";
    }
}

} // namespace quelbor
