#include "app/features/dns/dns_engine.h"

#include "app/features/dns/dns_test_support.h"
#include "app/features/dns/engine_view.h"
#include "app/net/secure_store.h"
#include "app/platform/simulated_windows_host.h"
#include "tests/support/qt_test.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quelbor {
namespace {

using namespace std::chrono_literals;
using test::await;
using P = ConnectionPhase;

class ReadyStarter : public KestrivonStarter {
public:
    QCoro::Task<KestrivonStart> prepare(KestrivonSettings) override {
        co_return KestrivonStart{QStringLiteral("{}"), QStringLiteral("a2V5"), false, {}};
    }
};

class ThrowingStarter : public KestrivonStarter {
public:
    QCoro::Task<KestrivonStart> prepare(KestrivonSettings) override {
        throw std::runtime_error("keygen crashed");
        co_return KestrivonStart{};
    }
};

class EngineTest : public ::testing::Test {
protected:
    DnsEngineDeps deps() {
        DnsEngineDeps d;
        d.enrollment = enrollment;
        d.devices = devices;
        d.identity = []() -> QCoro::Task<DeviceRegistration> {
            co_return DeviceRegistration{QStringLiteral("pc"), QStringLiteral("windows"), QStringLiteral("m"),
                                         QStringLiteral("hash")};
        };
        d.tunnel.runner = host;
        d.tunnel.prefs = prefs;
        d.tunnel.kestrivon = kestrivon;
        d.tunnel.forwarders = forwarders.factory();
        d.tunnel.powershell = SimulatedWindowsHost::powershellPath();
        d.tunnel.statusInterval = statusInterval;
        d.routeSettings = [this] { return KestrivonSettings{routeOn}; };
        d.starter = starter;
        d.connectOnLaunch = [this] { return connectOnLaunch; };
        d.lookupHost = [](QString) -> QCoro::Task<QList<QHostAddress>> {
            co_return QList<QHostAddress>{QHostAddress(QStringLiteral("192.0.2.53"))};
        };
        d.measureLatency = [this](QHostAddress, quint16 port) -> QCoro::Task<std::optional<Latency>> {
            probedPorts << port;
            co_return Latency(1500);
        };
        d.watchInterval = watchInterval;
        d.enrollmentDeadline = enrollmentDeadline;
        d.refusalSpan = refusalSpan;
        if (manualClock)
            d.clock = [this] { return now; };
        return d;
    }
    void make() {
        engine = std::make_unique<DnsEngine>(deps());
        QObject::connect(engine.get(), &DnsEngine::stateChanged,
                         [this](const EngineState& s) { states.push_back(s); });
        ASSERT_TRUE(test::spinUntil([&] { return engine->adopted(); }));
    }
    bool sawPhase(P phase) const {
        for (const auto& s : states)
            if (s.phase == phase)
                return true;
        return false;
    }
    bool saved() { return prefs->values.contains(WindowsDnsSwitcher::savedCopyKey); }
    // A declined restore keeps answering, with Windows as `pointed` left it,
    // and says so; the next press (toggle: a disconnect) tries again, and
    // allowed it ends off.
    void expectHeldUntilTheNextPress(const SimulatedHostTable& pointed) {
        EXPECT_EQ(engine->state().notice, tunnel_texts::restoreDeclinedNotice());
        EXPECT_FALSE(forwarders.last->stopped);
        EXPECT_EQ(host->table().adapters, pointed.adapters);
        acceptPrompt(true);
        await(engine->toggle());
        EXPECT_TRUE(forwarders.last->stopped);
        expectOffAndRestored();
    }
    // Windows' consent prompt is accepted (or declined) from now on.
    void acceptPrompt(bool accepted) {
        auto t = host->table();
        t.acceptsPrompt = accepted;
        host->setTable(t);
    }
    void expectOffAndRestored() {
        EXPECT_EQ(engine->state(), EngineState::initial());
        EXPECT_EQ(host->table(), SimulatedHostTable::demo());
        EXPECT_FALSE(saved());
    }

    std::shared_ptr<SimulatedWindowsHost> host = std::make_shared<SimulatedWindowsHost>();
    std::shared_ptr<test::MemoryDnsSettings> prefs = std::make_shared<test::MemoryDnsSettings>();
    std::shared_ptr<test::FakeKestrivon> kestrivon = std::make_shared<test::FakeKestrivon>();
    std::shared_ptr<test::FakeDevices> devices = std::make_shared<test::FakeDevices>();
    std::shared_ptr<InMemorySecureStore> store = std::make_shared<InMemorySecureStore>();
    std::shared_ptr<ResolverEnrollment> enrollment =
        std::make_shared<ResolverEnrollment>(store, devices, "1.0.0+1");
    std::shared_ptr<KestrivonStarter> starter = std::make_shared<KestrivonStarter>();
    test::FakeForwarders forwarders;
    bool routeOn = false;
    bool connectOnLaunch = false;
    std::chrono::milliseconds statusInterval = 1h;
    std::chrono::milliseconds watchInterval = 1h;
    std::chrono::milliseconds enrollmentDeadline = 5s;
    std::chrono::milliseconds refusalSpan = 10s;
    // The engine's clock is `now`, moved by the test.
    bool manualClock = false;
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    std::unique_ptr<DnsEngine> engine;
    QList<EngineState> states;
    QList<quint16> probedPorts;
};

TEST_F(EngineTest, ConnectsThroughTheWholeRoadAndToggleDisconnects) {
    make();
    await(engine->connect());
    EXPECT_TRUE(sawPhase(P::enrolling));
    EXPECT_TRUE(sawPhase(P::starting));
    ASSERT_EQ(engine->state().phase, P::connected);
    EXPECT_EQ(engine->state().dohHost, QString("dns.example.test"));
    EXPECT_TRUE(engine->state().connectedAt);
    EXPECT_EQ(engine->state().latency, Latency(1500));
    EXPECT_EQ(engine->listeningAddress(), QString("127.0.0.1"));
    EXPECT_EQ(host->adapter(12)->ipv4, QStringList{"127.0.0.1"});

    states.clear();
    await(engine->toggle());
    ASSERT_GE(states.size(), 2);
    EXPECT_EQ(states.first().phase, P::stopping);
    expectOffAndRestored();
}

TEST_F(EngineTest, AWindowUnseenBeforeTheFirstConnectionRestsItsStatusReport) {
    make();
    engine->setWindowSeen(false); // no tunnel yet
    await(engine->connect());
    ASSERT_EQ(engine->state().phase, P::connected);
    ASSERT_TRUE(engine->tunnel());
    EXPECT_TRUE(engine->tunnel()->resting());
    engine->setWindowSeen(true);
    EXPECT_FALSE(engine->tunnel()->resting());
}

TEST_F(EngineTest, TheLatencyProbeUsesThePortOfTheDohAddress) {
    const std::vector<std::pair<QString, quint16>> cases{
        {"https://127.0.0.1:8453/dns-query/s", 8453},
        {"https://dns.example.test/q", 443},
        {"https://dns.example.test:443/q", 443},
    };
    for (const auto& [url, port] : cases) {
        store = std::make_shared<InMemorySecureStore>();
        enrollment = std::make_shared<ResolverEnrollment>(store, devices, "1.0.0+1");
        devices->registerAnswer = test::FakeDevices::usable(41, url);
        probedPorts.clear();
        make();
        await(engine->connect());
        ASSERT_EQ(engine->state().phase, P::connected) << url.toStdString();
        ASSERT_FALSE(probedPorts.isEmpty()) << url.toStdString();
        EXPECT_EQ(probedPorts.first(), port) << url.toStdString();
        await(engine->disconnect());
        engine.reset();
    }
    EXPECT_EQ(dohPort("https://dns.example.test:0/q"), 443);
    EXPECT_EQ(dohPort("not a url"), 443);
}

TEST_F(EngineTest, OfflineConnectUsesTheStoredEnrollment) {
    await(store->write(ResolverEnrollment::urlKey, "https://stored.example.test/dns-query/s"));
    await(store->write(ResolverEnrollment::idKey, "9"));
    devices->registerAnswer = ApiException("بدون شبکه", std::nullopt, std::nullopt, true);
    make();
    await(engine->connect());
    EXPECT_EQ(engine->state().phase, P::connected);
    EXPECT_EQ(engine->state().dohHost, QString("stored.example.test"));
}

TEST_F(EngineTest, NoticesOfSignedOutDevicesAndOfTheRoute) {
    devices->registerAnswer =
        test::FakeDevices::usable(41, "https://dns.example.test/q", {"laptop", "phone"});
    routeOn = true;
    make();
    await(engine->connect());
    ASSERT_EQ(engine->state().phase, P::connected);
    EXPECT_EQ(engine->state().notice,
              QString("چون پلن شما محدود است، laptop، phone از حساب خارج شد تا این دستگاه بتواند وصل شود.\n"
                      "مسیر ویژه هنوز باز نشده است؛ فعلاً فقط DNS وصل شد."));
    EXPECT_EQ(engine->routeSkipped(), QString("مسیر ویژه هنوز باز نشده است؛ فعلاً فقط DNS وصل شد."));
    EXPECT_EQ(forwarders.last->onAnswer, nullptr) << "the route program was not asked for";
    // A connection without the route wanted forgets the skip.
    await(engine->disconnect());
    routeOn = false;
    await(engine->connect());
    EXPECT_FALSE(engine->routeSkipped());
    routeOn = true;

    await(engine->disconnect());
    devices->registerAnswer = test::FakeDevices::usable(41, "https://dns.example.test/q");
    starter = std::make_shared<ThrowingStarter>();
    engine.reset();
    make();
    await(engine->connect());
    EXPECT_EQ(engine->state().notice, engine_texts::routeNotPrepared());
    EXPECT_EQ(engine->routeSkipped(), engine_texts::routeNotPrepared());
}

// A route prepared but whose helper did not start: the reason it is off on this
// connection, for the route page's "apply now" to show beside the button.
TEST_F(EngineTest, ARouteWhoseHelperDidNotStartGivesItsReason) {
    devices->registerAnswer = test::FakeDevices::usable(41, "https://dns.example.test/q");
    starter = std::make_shared<ReadyStarter>();
    routeOn = true;
    const std::pair<const char*, QString> cases[] = {{"start", tunnel_texts::routeFailedNotice()},
                                                     {"missing", tunnel_texts::routeMissingNotice()}};
    for (const auto& [why, reason] : cases) {
        kestrivon->starts = false;
        kestrivon->failWith = QString::fromLatin1(why);
        make();
        await(engine->connect());
        ASSERT_EQ(engine->state().phase, P::connected) << why;
        EXPECT_FALSE(engine->state().kestrivon) << why;
        EXPECT_EQ(engine->routeSkipped(), reason) << why;
        await(engine->disconnect());
        engine.reset();
    }
    // Started: no reason.
    kestrivon->starts = true;
    make();
    await(engine->connect());
    EXPECT_TRUE(engine->state().kestrivon);
    EXPECT_FALSE(engine->routeSkipped());
    await(engine->disconnect());
}

TEST_F(EngineTest, EnrollmentFailuresEndFailedAndLeaveConnectUsable) {
    devices->registerAnswer = ApiException("سقف دستگاه", QString("device_limit"), 409);
    make();
    await(engine->connect());
    EXPECT_EQ(engine->state(), EngineState::failure(EngineFault::notEnrolled, "سقف دستگاه"));

    // A service that never answers: the deadline ends it like an unreachable one.
    enrollmentDeadline = 100ms;
    devices->registerAnswer = test::FakeDevices::usable(41, "https://dns.example.test/q");
    devices->registerDelay = 5s;
    engine.reset();
    make();
    await(engine->connect());
    EXPECT_EQ(engine->state(),
              EngineState::failure(EngineFault::notEnrolled, defaultAdvice(EngineFault::notEnrolled)));
    devices->registerDelay = 0ms;
    await(engine->connect());
    EXPECT_EQ(engine->state().phase, P::connected) << "the connect was not left busy";
}

// Refused with a wait (429 and Retry-After): the failure says how long, and
// the engine connects again by itself once the wait is over.
TEST_F(EngineTest, ARefusalWithAWaitSaysSoAndConnectsAgainAfterIt) {
    devices->registerAnswer =
        ApiException::fromResponse(HttpAnswer{.status = 429, .retryAfter = std::chrono::seconds(1)});
    make();
    await(engine->connect());
    ASSERT_EQ(engine->state().phase, P::failed);
    const QString advice = engine->state().advice.value_or(QString());
    EXPECT_TRUE(advice.startsWith(apiStatusText(429))) << advice.toStdString();
    EXPECT_TRUE(advice.contains(QStringLiteral("سرویس خواسته است ۱ ثانیه صبر کنیم"))) << advice.toStdString();
    devices->registerAnswer = test::FakeDevices::usable(41, "https://dns.example.test/q");
    EXPECT_TRUE(test::spinUntil([&] { return engine->state().phase == P::connected; }, 10s))
        << "never connected again";
    await(engine->disconnect());

    // A disconnect within the wait ends it: nothing connects by itself.
    devices->registerAnswer =
        ApiException::fromResponse(HttpAnswer{.status = 429, .retryAfter = std::chrono::seconds(1)});
    await(engine->connect());
    ASSERT_EQ(engine->state().phase, P::failed);
    const int registered = devices->registrations;
    await(engine->disconnect());
    devices->registerAnswer = test::FakeDevices::usable(41, "https://dns.example.test/q");
    test::spinFor(1500ms);
    EXPECT_EQ(devices->registrations, registered);
    EXPECT_NE(engine->state().phase, P::connected);
}

// An enrollment left running past its deadline holds what it resumes into:
// the enrollment and its device client outlive the engine and every other
// holder until the late answer, which is stored rather than written into
// freed memory (in a later test, or after a sign-out, in the application).
TEST_F(EngineTest, ALateEnrollmentKeepsItsObjectsUntilItsAnswer) {
    enrollmentDeadline = 50ms;
    devices->registerAnswer = test::FakeDevices::usable(41, "https://late.example.test/q");
    devices->registerDelay = 300ms;
    make();
    await(engine->connect());
    ASSERT_EQ(engine->state(),
              EngineState::failure(EngineFault::notEnrolled, defaultAdvice(EngineFault::notEnrolled)));
    const std::weak_ptr<ResolverEnrollment> heldEnrollment = enrollment;
    const std::weak_ptr<test::FakeDevices> heldDevices = devices;
    engine.reset();
    enrollment.reset();
    devices.reset();
    EXPECT_FALSE(heldEnrollment.expired()) << "the running call holds the enrollment";
    EXPECT_FALSE(heldDevices.expired()) << "and, through it, its client";
    ASSERT_TRUE(test::spinUntil([&] { return heldEnrollment.expired(); }, 10s))
        << "released once the late answer came";
    EXPECT_TRUE(heldDevices.expired());
    EXPECT_EQ(await(store->read(ResolverEnrollment::urlKey)), QString("https://late.example.test/q"));
}

TEST_F(EngineTest, UnexpectedErrorEndsFailedUnknown) {
    make();
    auto d = deps();
    d.identity = []() -> QCoro::Task<DeviceRegistration> {
        throw std::runtime_error("disk full");
        co_return DeviceRegistration{};
    };
    engine = std::make_unique<DnsEngine>(d);
    ASSERT_TRUE(test::spinUntil([&] { return engine->adopted(); }));
    EXPECT_NO_THROW(await(engine->connect()));
    EXPECT_EQ(engine->state().phase, P::failed);
    EXPECT_EQ(engine->state().fault, EngineFault::unknown);
    EXPECT_EQ(engine->state().advice, engine_texts::startFailedWithoutFault());
}

TEST_F(EngineTest, TunnelFaultsCarryTheirAdvice) {
    forwarders.script.warm = false;
    make();
    await(engine->connect());
    EXPECT_EQ(engine->state(), EngineState::failure(EngineFault::resolverUnreachable,
                                                    defaultAdvice(EngineFault::resolverUnreachable),
                                                    QString("dns.example.test")));
    EXPECT_TRUE(engine->lastDetail());
}

TEST_F(EngineTest, DisconnectWhileEnrollingWins) {
    devices->registerDelay = 200ms;
    make();
    runDetached(engine->connect(), "test connect");
    ASSERT_TRUE(test::spinUntil([&] { return engine->state().phase == P::enrolling; }));
    await(engine->disconnect());
    test::spinFor(400ms);
    EXPECT_EQ(engine->state().phase, P::off);
    EXPECT_EQ(forwarders.made, 0);
    await(engine->connect());
    EXPECT_EQ(engine->state().phase, P::connected) << "a new connect runs after the abandoned one";
}

TEST_F(EngineTest, DisconnectAtThePromptWinsAndWindowsStaysTheUsers) {
    host->promptDelay = 300ms;
    make();
    runDetached(engine->connect(), "test connect");
    ASSERT_TRUE(test::spinUntil([&] { return host->prompts() == 1; }));
    EXPECT_EQ(engine->state().phase, P::starting);
    states.clear();
    await(engine->disconnect());
    test::spinFor(100ms);
    EXPECT_FALSE(sawPhase(P::connected));
    expectOffAndRestored();
}

TEST_F(EngineTest, WatchdogSignsOutAndRenewsOnce) {
    watchInterval = 50ms;
    make();
    await(engine->connect());
    ASSERT_EQ(engine->state().phase, P::connected);

    // Listed without a token: one renewal and a new connection.
    DeviceRoster roster;
    auto revoked = test::FakeDevices::usable(41, "https://dns.example.test/q");
    revoked.hasToken = false;
    roster.items = {revoked};
    devices->listAnswer = roster;
    ASSERT_TRUE(test::spinUntil([&] {
        return devices->rotations == 1 && engine->state().phase == P::connected &&
               devices->registrations == 2;
    }));
    // Revoked again after the renewal: failed, not a connection whose queries all fail.
    ASSERT_TRUE(test::spinUntil([&] { return engine->state().phase == P::failed; }));
    EXPECT_EQ(engine->state(), EngineState::failure(EngineFault::notEnrolled, engine_texts::noFreshAddress()))
        << [&] {
               std::string out;
               for (const auto& st : states)
                   out += phaseName(st.phase).toStdString() +
                          (st.fault ? "/" + faultName(*st.fault).toStdString() : "") + " ";
               return out + " lists=" + std::to_string(devices->lists);
           }();
    EXPECT_EQ(devices->rotations, 1);
    EXPECT_EQ(host->table(), SimulatedHostTable::demo());

    // No longer listed at all.
    devices->listAnswer = DeviceRoster{};
    await(engine->connect());
    ASSERT_EQ(engine->state().phase, P::connected);
    ASSERT_TRUE(test::spinUntil([&] { return engine->state().phase == P::failed; }));
    EXPECT_EQ(engine->state(),
              EngineState::failure(EngineFault::tokenRejected, engine_texts::signedOutByAnotherDevice()));
}

TEST_F(EngineTest, StatusEventsThatChangeNothingPublishNothing) {
    statusInterval = 20ms;
    make();
    await(engine->connect());
    ASSERT_EQ(engine->state().phase, P::connected);
    test::spinFor(60ms);
    const int before = states.size();
    test::spinFor(200ms);
    EXPECT_EQ(states.size(), before);
    forwarders.last->answeredCount = 3;
    ASSERT_TRUE(test::spinUntil([&] { return engine->state().queriesAnswered == 3; }, 2s));
    EXPECT_EQ(states.size(), before + 1);
}

TEST_F(EngineTest, StartUpRestoresALeftOverChangeThenConnectsOnLaunch) {
    // What a crashed run leaves: adapters at the forwarder and the saved copy.
    {
        WindowsDnsSwitcher crashed(*host, *prefs, SimulatedWindowsHost::powershellPath());
        ASSERT_EQ(await(crashed.pointAt("127.0.0.1", true)), DnsSwitchOutcome::ok);
    }
    connectOnLaunch = true;
    host->promptDelay = 0ms;
    make();
    ASSERT_TRUE(test::spinUntil([&] { return engine->state().phase == P::connected; }));
    QList<int> points;
    int restore = -1;
    for (int i = 0; i < host->scripts().size(); ++i) {
        if (host->scripts()[i].startsWith("$ErrorActionPreference = 'Stop'"))
            points.push_back(i);
        if (restore < 0 && host->scripts()[i].contains("Unregister-ScheduledTask"))
            restore = i;
    }
    ASSERT_EQ(points.size(), 2);
    EXPECT_TRUE(points[0] < restore && restore < points[1])
        << "the left-over change is restored before connecting";
}

TEST_F(EngineTest, QuitWaitsForAStartedRestore) {
    make();
    await(engine->connect());
    host->restoreDelay = 500ms;
    await(engine->shutdownForQuit(100ms));
    EXPECT_FALSE(host->restoring());
    EXPECT_EQ(host->table(), SimulatedHostTable::demo());
    EXPECT_FALSE(saved());
}

TEST_F(EngineTest, SignOutForgetsTheEnrollment) {
    make();
    await(engine->connect());
    EXPECT_FALSE(store->values().isEmpty());
    await(engine->shutdownForSignOut());
    EXPECT_TRUE(store->values().isEmpty());
    expectOffAndRestored();
}

TEST_F(EngineTest, SignOutWhileEnrollingLeavesNothingInTheSecureStore) {
    devices->registerGate = AsyncCompletion<bool>();
    make();
    auto connecting = test::startTask([](DnsEngine* e) -> QCoro::Task<bool> {
        co_await e->connect();
        co_return true;
    }(engine.get()));
    ASSERT_TRUE(test::spinUntil([&] { return devices->registrations == 1; }));
    await(engine->shutdownForSignOut());
    devices->registerGate->complete(true); // the service answers after the sign-out
    ASSERT_TRUE(test::spinUntil([&] { return connecting->done; }));
    EXPECT_TRUE(store->values().isEmpty()) << store->values().keys().join(',').toStdString();
    EXPECT_FALSE(await(enrollment->readCached()));
    EXPECT_EQ(engine->state().phase, P::off);
    EXPECT_EQ(forwarders.made, 0);
}

TEST_F(EngineTest, AStopRightAfterTheStartNeverTurnsBackToConnected) {
    forwarders.script.reach = AsyncCompletion<bool>();
    make();
    await(engine->connect());
    ASSERT_EQ(engine->state().phase, P::connected);
    host->promptDelay = 20ms;
    states.clear();
    auto stopping = test::startTask([](DnsEngine* e) -> QCoro::Task<bool> {
        co_await e->disconnect();
        co_return true;
    }(engine.get()));
    ASSERT_TRUE(test::spinUntil([&] { return host->prompts() == 2; }));
    forwarders.script.reach->complete(false); // the start's check that Windows asks us, late
    ASSERT_TRUE(test::spinUntil([&] { return stopping->done; }));
    ASSERT_FALSE(states.isEmpty());
    EXPECT_EQ(states.first().phase, P::stopping);
    EXPECT_FALSE(sawPhase(P::connected)) << "stopping, then off: nothing in between";
    expectOffAndRestored();
}

TEST_F(EngineTest, AConnectWhileStoppingStartsWithoutTheLastConnectedAt) {
    make();
    await(engine->connect());
    ASSERT_TRUE(engine->state().connectedAt);
    host->promptDelay = 20ms;
    auto stopping = test::startTask([](DnsEngine* e) -> QCoro::Task<bool> {
        co_await e->disconnect();
        co_return true;
    }(engine.get()));
    ASSERT_TRUE(test::spinUntil([&] { return engine->state().phase == P::stopping; }));
    states.clear();
    await(engine->connect());
    ASSERT_TRUE(test::spinUntil([&] { return stopping->done; }));
    ASSERT_TRUE(sawPhase(P::enrolling));
    for (const auto& s : states) {
        if (s.phase == P::enrolling || s.phase == P::starting) {
            EXPECT_FALSE(s.connectedAt) << phaseName(s.phase).toStdString();
        }
    }
}

TEST_F(EngineTest, ADeclinedRestoreAtDisconnectKeepsAnsweringAndSaysSo) {
    make();
    await(engine->connect());
    const auto pointed = host->table();
    acceptPrompt(false);
    await(engine->disconnect());
    EXPECT_EQ(engine->state().phase, P::connected) << "not off: Windows still asks us";
    expectHeldUntilTheNextPress(pointed);
}

TEST_F(EngineTest, AFailedPreferencesWriteAtDisconnectEndsTheStepWithAnError) {
    make();
    await(engine->connect());
    prefs->failWrites = 1;
    auto stopping = test::startTask([](DnsEngine* e) -> QCoro::Task<bool> {
        co_await e->disconnect();
        co_return true;
    }(engine.get()));
    ASSERT_TRUE(test::spinUntil([&] { return stopping->done; }, 20s)) << "the disconnect hangs";
    EXPECT_FALSE(stopping->error);
    EXPECT_EQ(engine->state().phase, P::failed);
    EXPECT_EQ(engine->state().advice, engine_texts::settingsNotSaved());
    EXPECT_TRUE(forwarders.last->stopped);
    EXPECT_EQ(host->table(), SimulatedHostTable::demo());
    // Nothing is wedged: the next connect and disconnect run to their end.
    await(engine->connect());
    EXPECT_EQ(engine->state().phase, P::connected);
    auto again = test::startTask([](DnsEngine* e) -> QCoro::Task<bool> {
        co_await e->shutdownForQuit(5s);
        co_return true;
    }(engine.get()));
    ASSERT_TRUE(test::spinUntil([&] { return again->done; }, 20s)) << "the quit hangs";
    expectOffAndRestored();
}

} // namespace
} // namespace quelbor

namespace quelbor {
namespace {

TEST_F(EngineTest, ADeclinedStartUpRestoreAnswersWithTheStoredEnrollment) {
    make();
    await(engine->connect());
    ASSERT_EQ(engine->state().phase, P::connected);
    const auto pointed = host->table();
    engine.reset(); // a crash: nothing is put back
    acceptPrompt(false);
    make();
    EXPECT_EQ(engine->state().phase, P::connected) << "not off: Windows still points at the loopback address";
    EXPECT_EQ(forwarders.made, 2);
    // Allowed at the next press: the user's own settings, nothing kept.
    expectHeldUntilTheNextPress(pointed);
    EXPECT_FALSE(prefs->values.contains(WindowsTunnel::bootstrapKey));
}

TEST_F(EngineTest, ADeclinedStartUpRestoreWithoutEnrollmentSaysThatNothingAnswers) {
    make();
    await(engine->connect());
    engine.reset();
    await(enrollment->forget());
    acceptPrompt(false);
    make();
    EXPECT_EQ(engine->state().phase, P::failed);
    EXPECT_EQ(engine->state().notice, tunnel_texts::nothingAnswersDeclinedNotice());
    EXPECT_EQ(forwarders.made, 1);
    // The next disconnect asks again; declined, the state keeps saying so.
    await(engine->disconnect());
    EXPECT_EQ(engine->state().phase, P::failed);
    EXPECT_EQ(engine->state().notice, tunnel_texts::nothingAnswersDeclinedNotice());
    // A connect whose restore fails answers there: its start points Windows at its own forwarder.
    acceptPrompt(true);
    host->failRestore = true;
    await(engine->connect());
    EXPECT_EQ(engine->state().phase, P::connected);
    EXPECT_FALSE(engine->state().notice);
    host->failRestore = false;
    await(engine->disconnect());
    expectOffAndRestored();
}

TEST_F(EngineTest, AHeldConnectionStaysHeldWhateverTheWatchdogFinds) {
    make();
    await(engine->connect());
    acceptPrompt(false);
    devices->listAnswer = DeviceRoster{}; // this device is gone
    await(engine->checkStillEnrolled());
    EXPECT_EQ(engine->state().phase, P::connected);
    EXPECT_EQ(engine->state().notice,
              tunnel_texts::restoreDeclinedNotice() + "\n" + engine_texts::signedOutByAnotherDevice());
    EXPECT_FALSE(forwarders.last->stopped);
    EXPECT_TRUE(saved());
}

// A run of refusals by the resolver: exchanges refused in one report, then
// optionally an answer and more refusals in a second report.
struct RefusalCase {
    const char* name;
    int refused;
    int answeredThen;
    int refusedThen;
    std::chrono::milliseconds span;
    int checks;
};

class RefusalRunTest : public EngineTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalRunTest, RunsTheWatchdogsCheckAtOnce) {
    const RefusalCase c = GetParam();
    make();
    engine = nullptr;
    auto d = deps();
    d.refusalSpan = c.span;
    engine = std::make_unique<DnsEngine>(d);
    ASSERT_TRUE(test::spinUntil([&] { return engine->adopted(); }));
    DeviceRoster listed;
    listed.items = {test::FakeDevices::usable(41, "https://dns.example.test/dns-query/abc")};
    devices->listAnswer = listed;
    await(engine->connect());
    ASSERT_EQ(engine->state().phase, P::connected);
    int checked = 0;
    QObject::connect(engine.get(), &DnsEngine::enrollmentChecked, [&] { ++checked; });
    // Each report comes when the window is shown again; a check it starts is waited for.
    auto report = [&] {
        engine->setWindowSeen(false);
        engine->setWindowSeen(true);
        ASSERT_TRUE(test::spinUntil([&] { return checked == devices->lists; }));
    };
    forwarders.last->refusedCount = forwarders.last->failedCount = c.refused;
    report();
    forwarders.last->answeredCount += c.answeredThen;
    forwarders.last->refusedCount = forwarders.last->failedCount = c.refused + c.refusedThen;
    report();
    EXPECT_EQ(devices->lists, c.checks);
    EXPECT_EQ(engine->state().phase, P::connected) << "the service still lists the device with its address";
}

INSTANTIATE_TEST_SUITE_P(Runs, RefusalRunTest,
                         ::testing::Values(RefusalCase{"aHandful", 5, 0, 0, 0ms, 1},
                                           RefusalCase{"tooFew", 4, 0, 0, 0ms, 0},
                                           RefusalCase{"tooShort", 5, 0, 5, 1h, 0},
                                           RefusalCase{"brokenByAnAnswer", 3, 1, 3, 0ms, 0},
                                           RefusalCase{"aSecondRun", 5, 0, 5, 0ms, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// The resolver stops answering while connected: after 15 s of failed
// exchanges the state says so (Windows still points at us), the report does not
// rest while it lasts, and the first answer ends it.
TEST_F(EngineTest, AResolverSilentFor15sIsShownUntilItsFirstAnswer) {
    statusInterval = 10ms;
    manualClock = true;
    make();
    await(engine->connect());
    ASSERT_EQ(engine->state().phase, P::connected);
    const auto reported = [&](auto what) { return test::spinUntil([&] { return what(engine->state()); }); };
    forwarders.last->answeredCount = 5;
    ASSERT_TRUE(reported([](const EngineState& s) { return s.queriesAnswered == 5; }));

    forwarders.last->failedCount = 4;
    now += 10s;
    ASSERT_TRUE(reported([](const EngineState& s) { return s.queriesBlocked == 4; }));
    EXPECT_FALSE(engine->state().resolverSilent) << "not yet 15 s";
    now += 6s;
    ASSERT_TRUE(reported([](const EngineState& s) { return s.resolverSilent; }));
    EXPECT_EQ(engine->state().phase, P::connected);
    EXPECT_EQ(engine->state().notice, engine_texts::resolverSilentNotice());
    EXPECT_EQ(host->adapter(12)->ipv4, QStringList{"127.0.0.1"}) << "nothing leaks past the forwarder";
    engine->setWindowSeen(false);
    EXPECT_FALSE(engine->tunnel()->resting()) << "its end is reported at once";

    forwarders.last->answeredCount = 6;
    ASSERT_TRUE(reported([](const EngineState& s) { return !s.resolverSilent; }));
    EXPECT_FALSE(engine->state().notice);
    EXPECT_TRUE(engine->tunnel()->resting());
}

// Held after a declined restore, nothing watches the device: a resolver that
// now refuses it (as after a sign-out) fails every lookup, and the notice says
// so beside the way to put Windows' DNS back.
TEST_F(EngineTest, AHeldConnectionWhoseResolverRefusesSaysLookupsFail) {
    statusInterval = 10ms;
    manualClock = true;
    make();
    await(engine->connect());
    const SimulatedHostTable pointed = host->table();
    acceptPrompt(false);
    await(engine->disconnect());
    ASSERT_EQ(engine->state().notice, tunnel_texts::restoreDeclinedNotice());
    forwarders.last->failedCount = forwarders.last->refusedCount = 2;
    ASSERT_TRUE(test::spinUntil([&] { return engine->state().queriesBlocked == 2; }));
    forwarders.last->failedCount = forwarders.last->refusedCount = 6;
    now += 16s;
    ASSERT_TRUE(test::spinUntil([&] { return engine->state().resolverSilent; }));
    EXPECT_EQ(engine->state().phase, P::connected);
    EXPECT_EQ(engine->state().notice,
              engine_texts::resolverSilentHeldNotice() + "\n" + tunnel_texts::restoreDeclinedNotice());
    EXPECT_EQ(host->table().adapters, pointed.adapters);
    acceptPrompt(true);
    await(engine->toggle());
    expectOffAndRestored();
}

// Signed out with Windows held (the restore declined at the sign-out): the
// pages without the connection's card read the held notice and the press that
// puts Windows' DNS back from the engine's view.
TEST_F(EngineTest, TheViewOffersTheRestoreWhileWindowsIsHeld) {
    make();
    EngineView view(std::shared_ptr<DnsEngine>(engine.get(), [](DnsEngine*) {}));
    EXPECT_EQ(view.heldNotice(), "");
    await(engine->connect());
    EXPECT_EQ(view.heldNotice(), "") << "a plain connection is not held";
    acceptPrompt(false);
    await(engine->shutdownForSignOut());
    EXPECT_EQ(view.heldNotice(), tunnel_texts::restoreDeclinedNotice());
    EXPECT_FALSE(forwarders.last->stopped) << "it answers with the enrollment it has";

    acceptPrompt(true);
    view.restoreDns();
    ASSERT_TRUE(test::spinUntil([&] { return engine->state().phase == P::off; }));
    EXPECT_EQ(view.heldNotice(), "");
    expectOffAndRestored();
}

// Refusals (401, 403) are the resolver's answer: the watchdog's road, not silence.
TEST_F(EngineTest, ARefusingResolverIsNotShownAsSilent) {
    statusInterval = 10ms;
    manualClock = true;
    refusalSpan = 1h;
    make();
    await(engine->connect());
    for (int i = 1; i <= 4; ++i) {
        forwarders.last->failedCount = forwarders.last->refusedCount = 3 * i;
        now += 10s;
        ASSERT_TRUE(test::spinUntil([&] { return engine->state().queriesBlocked == 3 * i; }));
    }
    EXPECT_FALSE(engine->state().resolverSilent);
}

TEST(DnsEngineProvider, NeedsItsDependenciesFromTheScope) {
    ProviderScope scope;
    EXPECT_THROW(scope.read(dnsEngineProvider), UnimplementedError);
}

} // namespace
} // namespace quelbor
