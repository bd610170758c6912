// Runs the DNS engine headless for the connection road's integration test:
//
//   connect_driver connect DIR BASE_URL CA_PEM   signs the demo user in, connects,
//                                                prints a line per state, and on
//                                                "disconnect" (stdin) disconnects and exits
//                                                "register" runs one address registration
//                                                and prints "registrar <phase> …"; "dev JSON"
//                                                sets the account as the service sees it
//   connect_driver recover DIR                   starts the engine (which restores a
//                                                left-over Windows change) and exits
//   connect_driver route DIR BASE_URL CA_PEM HELPER APP
//                                                as connect, with the route switched on
//                                                for the application APP and HELPER as
//                                                the route program; "usage" prints the
//                                                helper's live rows, and the exit prints
//                                                the helper's exit code and whether the
//                                                adapters are the user's own again
//
// DIR holds the simulated Windows host's adapters (host.json) and the
// preferences with the saved copy (prefs.json), so both outlive a killed run.
#include "app/core/detached.h"
#include "app/core/shared_preferences.h"
#include "app/features/dns/dns_engine.h"
#include "app/features/identity/ip_registrar.h"
#include "app/features/kestrivon/helper/windows_kestrivon.h"
#include "app/features/kestrivon/kestrivon.h"
#include "app/net/api_client.h"
#include "app/net/secure_store.h"
#include "app/net/token_pair.h"
#include "app/net/token_store.h"
#include "app/platform/simulated_windows_host.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QTimer>

#include <array>
#include <cstdio>
#include <unistd.h>

using namespace quelbor;

namespace {

// The preferences as a JSON file, enough for the saved copy.
class FileDnsSettings : public DnsSettingsStore {
public:
    explicit FileDnsSettings(QString path)
        : _path(std::move(path)) {}
    std::optional<QString> getString(const QString& key) override {
        const QJsonValue v = read().value(key);
        if (!v.isString())
            return std::nullopt;
        return v.toString();
    }
    QCoro::Task<> setString(const QString& key, const QString& value) override {
        QJsonObject o = read();
        o.insert(key, value);
        write(o);
        co_return;
    }
    QCoro::Task<> remove(const QString& key) override {
        QJsonObject o = read();
        o.remove(key);
        write(o);
        co_return;
    }

private:
    QJsonObject read() const {
        QFile f(_path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(f.readAll()).object();
    }
    void write(const QJsonObject& o) const {
        QSaveFile f(_path);
        if (f.open(QIODevice::WriteOnly)) {
            f.write(QJsonDocument(o).toJson());
            f.commit();
        }
    }
    QString _path;
};

void say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QString describe(const EngineState& s) {
    QString line = QStringLiteral("state ") + phaseName(s.phase) + QStringLiteral(" answered=") +
                   QString::number(s.queriesAnswered) + QStringLiteral(" blocked=") +
                   QString::number(s.queriesBlocked);
    if (s.fault)
        line += QStringLiteral(" fault=") + faultName(*s.fault);
    if (s.dohHost)
        line += QStringLiteral(" host=") + *s.dohHost;
    return line;
}

// The route run of `connect_driver route`, when there is one.
struct RouteRun {
    std::shared_ptr<WindowsKestrivon> driver;
    QString dir;
};
RouteRun* routeRun = nullptr;

QString describeRoute(const EngineState& s) {
    QString line = describe(s);
    if (routeRun)
        line += QStringLiteral(" route=") + QString::number(s.kestrivon) + QStringLiteral(" up=") +
                QString::number(s.kestrivonUp);
    return line;
}

DnsEngineDeps baseDeps(const QString& dir, std::shared_ptr<ResolverEnrollment> enrollment,
                       std::shared_ptr<DeviceRepository> devices, QList<QSslCertificate> trust) {
    DnsEngineDeps deps;
    deps.enrollment = std::move(enrollment);
    deps.devices = std::move(devices);
    deps.identity = []() -> QCoro::Task<DeviceRegistration> {
        co_return DeviceRegistration{QStringLiteral("رایانهٔ آزمایشی"), QStringLiteral("windows"),
                                     QStringLiteral("test"),
                                     QStringLiteral("0123456789abcdef0123456789abcdef")};
    };
    deps.tunnel.runner =
        std::make_shared<SimulatedWindowsHost>(SimulatedHostTable::demo(), dir + "/host.json");
    deps.tunnel.prefs = std::make_shared<FileDnsSettings>(dir + "/prefs.json");
    DnsForwarder::Options options;
    options.extraCaCertificates = trust;
    deps.tunnel.forwarders = dnsForwarderFactory(options);
    return deps;
}

QCoro::Task<> disconnectAndExit(DnsEngine* engine) {
    co_await engine->disconnect();
    say("disconnected");
    if (routeRun) {
        const auto code = routeRun->driver->lastExitCode();
        say(QStringLiteral("helper exit ") + (code ? QString::number(*code) : QStringLiteral("none")));
        const bool restored =
            SimulatedWindowsHost::readFile(routeRun->dir + "/host.json") == SimulatedHostTable::demo();
        say(QStringLiteral("adapters ") +
            (restored ? QStringLiteral("restored") : QStringLiteral("changed")));
    }
    QCoreApplication::exit(0);
}

QCoro::Task<> registerOnce(IpRegistrar* registrar) {
    co_await registrar->registerNow();
    const auto& s = registrar->state();
    say(QStringLiteral("registrar ") + registrar->phaseName() + QStringLiteral(" registered=") +
        (s.status && s.status->currentIpRegistered ? QStringLiteral("yes") : QStringLiteral("no")) +
        QStringLiteral(" message=") + s.message.value_or(QString()));
}

QCoro::Task<> setAccount(std::shared_ptr<ApiClient> api, QByteArray json) {
    const QJsonObject body = QJsonDocument::fromJson(json).object();
    co_await api->post(QStringLiteral("/dev/account"), body);
    say(QStringLiteral("dev ok"));
}

// "status" prints the state; "disconnect" (or the end of input) disconnects and exits.
void handleLine(const QByteArray& line, DnsEngine* engine, QSocketNotifier* input,
                const std::shared_ptr<ApiClient>& api, IpRegistrar* registrar) {
    if (!input->isEnabled())
        return; // disconnecting
    if (line == "register" && registrar) {
        runDetached(registerOnce(registrar), "driver register");
    } else if (line.startsWith("dev ") && api) {
        runDetached(setAccount(api, line.mid(4)), "driver dev");
    } else if (line == "status") {
        say(describeRoute(engine->state()));
    } else if (line == "usage" && routeRun) {
        const auto usage = routeRun->driver->usage();
        for (const auto& row : usage ? usage->apps : QList<KestrivonUsageRow>{})
            say(QStringLiteral("usage app=") + row.app + QStringLiteral(" profile=") + row.profile +
                QStringLiteral(" up=") + QString::number(row.up) + QStringLiteral(" down=") +
                QString::number(row.down));
        say(QStringLiteral("usage end"));
    } else if (line == "disconnect") {
        input->setEnabled(false);
        runDetached(disconnectAndExit(engine), "driver disconnect");
    }
}

void listenToStdin(DnsEngine* engine, std::shared_ptr<ApiClient> api = {}, IpRegistrar* registrar = nullptr) {
    auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, qApp);
    // One read may hold several lines, or part of one, when the driver is slow to read.
    auto pending = std::make_shared<QByteArray>();
    QObject::connect(input, &QSocketNotifier::activated, qApp, [engine, input, api, registrar, pending] {
        std::array<char, 256> buf{};
        const ssize_t n = ::read(STDIN_FILENO, buf.data(), buf.size());
        QList<QByteArray> lines;
        if (n > 0) {
            pending->append(buf.data(), static_cast<qsizetype>(n));
            for (qsizetype end; (end = pending->indexOf('\n')) >= 0; pending->remove(0, end + 1))
                lines.append(pending->left(end).trimmed());
        } else {
            if (!pending->trimmed().isEmpty())
                lines.append(pending->trimmed());
            pending->clear();
            lines.append("disconnect");
        }
        for (const QByteArray& line : lines)
            handleLine(line, engine, input, api, registrar);
    });
}

// The route as the application wires it, switched on for `app`, with `helper` as its program.
void addRoute(DnsEngineDeps& deps, const QString& dir, std::shared_ptr<ApiClient> api,
              std::shared_ptr<SecureKeyValueStore> store, const QString& helper, const QString& app) {
    auto prefs = SharedPreferences::open(dir + "/route_prefs.json");
    prefs->setBool(kestrivon_keys::enabled, true);
    prefs->setStringList(kestrivon_keys::apps, {app});
    auto settings = std::make_shared<KestrivonSettingsNotifier>([prefs] { return prefs; });
    WindowsKestrivon::Options options;
    options.exe = helper;
    auto driver = std::make_shared<WindowsKestrivon>(options);
    routeRun = new RouteRun{driver, dir};
    deps.tunnel.kestrivon = driver;
    deps.routeSettings = [settings] { return settings->state(); };
    KestrivonStarter::Deps route;
    route.api = std::make_shared<KestrivonApi>(api);
    route.store = store;
    route.platform = std::make_shared<KestrivonPlatform>(driver);
    route.deviceName = []() -> QCoro::Task<QString> {
        co_return kestrivonDeviceName(QStringLiteral("DESKTOP-ROUTE"));
    };
    deps.starter = std::make_shared<KestrivonStarter>(route);
}

QCoro::Task<> runConnect(QString dir, QString baseUrl, QString caFile, QString helper = {},
                         QString app = {}) {
    const auto trust = QSslCertificate::fromPath(caFile);
    auto store = std::make_shared<InMemorySecureStore>();
    auto tokens = std::make_shared<TokenStore>(store);
    auto api =
        ApiClient::create(QStringLiteral("1.0.0+1"), QStringLiteral("direct"), [] { say("session lost"); },
                          tokens, {.baseUrl = baseUrl, .extraTrust = trust});
    const QJsonObject credentials{{"phone", "09123456789"}, {"password", "demo1234"}};
    const QJsonObject login = co_await api->post(QStringLiteral("/api/user/auth/login"), credentials);
    const auto pair = TokenPair::fromJson(login);
    if (!pair) {
        say("sign-in failed");
        QCoreApplication::exit(3);
        co_return;
    }
    co_await tokens->save(*pair);
    auto devices = std::make_shared<DeviceRepository>(api);
    auto enrollment = std::make_shared<ResolverEnrollment>(store, devices, QStringLiteral("1.0.0+1"));
    DnsEngineDeps deps = baseDeps(dir, enrollment, devices, trust);
    if (!helper.isEmpty())
        addRoute(deps, dir, api, store, helper, app);
    auto* engine = new DnsEngine(std::move(deps), qApp);
    QObject::connect(engine, &DnsEngine::stateChanged, qApp, [](const EngineState& s) {
        say(describeRoute(s));
        if (routeRun && s.notice)
            say(QStringLiteral("notice ") + QString(*s.notice).replace('\n', ' '));
    });

    // The registrar looks challenge names up through the system's resolver.
    auto* registrar = new IpRegistrar(
        std::make_shared<IdentityRepository>(api), [] { return false; },
        [engine] { return engine->state().phase; }, {}, qApp);
    listenToStdin(engine, api, registrar);
    if (!engine->adopted())
        co_await qCoro(engine, &DnsEngine::adoptionDone);
    co_await engine->connect();
    if (auto address = engine->listeningAddress())
        say(QStringLiteral("listening ") + *address);
}

QCoro::Task<> runRecover(QString dir) {
    auto store = std::make_shared<InMemorySecureStore>();
    auto engine = std::make_shared<DnsEngine>(baseDeps(
        dir, std::make_shared<ResolverEnrollment>(store, nullptr, QStringLiteral("v")), nullptr, {}));
    if (!engine->adopted())
        co_await qCoro(engine.get(), &DnsEngine::adoptionDone);
    say(QStringLiteral("adopted"));
    QCoreApplication::exit(0);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    setUncaughtHandler([](std::exception_ptr error, const char* context) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            say(QStringLiteral("error in ") + context + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        } catch (...) {
            say(QStringLiteral("error in ") + context);
        }
        QCoreApplication::exit(4);
    });
    const QStringList args = app.arguments();
    if (args.size() == 5 && args[1] == "connect") {
        QTimer::singleShot(0,
                           [args] { runDetached(runConnect(args[2], args[3], args[4]), "driver connect"); });
    } else if (args.size() == 7 && args[1] == "route") {
        QTimer::singleShot(0, [args] {
            runDetached(runConnect(args[2], args[3], args[4], args[5], args[6]), "driver route");
        });
    } else if (args.size() == 3 && args[1] == "recover") {
        QTimer::singleShot(0, [args] { runDetached(runRecover(args[2]), "driver recover"); });
    } else {
        std::fprintf(
            stderr,
            "usage: connect_driver connect DIR BASE_URL CA_PEM | route DIR BASE_URL CA_PEM HELPER APP "
            "| recover DIR\n");
        return 2;
    }
    const int code = app.exec();
    // The engine and the registrar end while the application object still
    // exists, as the application's own scope does: made as its children, they
    // would end after it is gone, and a host lookup started on their way out
    // then runs on past the process's exit (a crash at exit, seen once as
    // "corrupted size vs. prev_size in fastbins" after Qt's warning that a
    // lookup was connected to a null application).
    const QObjectList children = app.children();
    for (QObject* child : children)
        if (qobject_cast<DnsEngine*>(child) || qobject_cast<IpRegistrar*>(child))
            delete child;
    return code;
}
