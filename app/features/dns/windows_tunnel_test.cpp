#include "app/features/dns/windows_tunnel.h"

#include "app/features/dns/dns_test_support.h"
#include "app/platform/process_command_runner.h"
#include "app/platform/simulated_windows_host.h"
#include "tests/support/qt_test.h"

#include <gtest/gtest.h>

namespace quelbor {
namespace {

using namespace std::chrono_literals;
using test::await;

// Passes scripts to the host and notes the restores in the shared log.
class LoggingRunner : public CommandRunner {
public:
    LoggingRunner(std::shared_ptr<SimulatedWindowsHost> host, QStringList* log)
        : _host(std::move(host))
        , _log(log) {}
    QCoro::Task<CommandResult> run(QString program, QStringList args, std::chrono::milliseconds t) override {
        const bool restore = args.size() == 4 && args[3].startsWith(withUtf8Output("")) &&
                             args[3].contains("Unregister-ScheduledTask");
        if (restore)
            _log->push_back("restore");
        co_return co_await _host->run(program, args, t);
    }
    QCoro::Task<CommandResult> runElevated(QString program, QStringList args,
                                           std::chrono::milliseconds t) override {
        co_return co_await _host->runElevated(program, args, t);
    }

private:
    std::shared_ptr<SimulatedWindowsHost> _host;
    QStringList* _log;
};

class TunnelTest : public ::testing::Test {
protected:
    void SetUp() override { build(); }
    void build() {
        TunnelDeps deps;
        deps.runner = std::make_shared<LoggingRunner>(host, &forwarders.log);
        deps.prefs = prefs;
        deps.kestrivon = kestrivon;
        deps.forwarders = forwarders.factory();
        deps.powershell = SimulatedWindowsHost::powershellPath();
        deps.statusInterval = 50ms;
        deps.restingStatusInterval = 400ms;
        tunnel = std::make_unique<WindowsTunnel>(deps);
        QObject::connect(tunnel.get(), &WindowsTunnel::event, [this](const TunnelEvent& e) {
            events.push_back(e);
            if (e.isStopped())
                forwarders.log.push_back("stopped event");
        });
    }
    void elevate() {
        auto t = host->table();
        t.elevated = true;
        host->setTable(t);
    }
    bool saved() { return prefs->values.contains(WindowsDnsSwitcher::savedCopyKey); }
    bool start(std::optional<KestrivonStart> route = std::nullopt) {
        return await(
            tunnel->start({QHostAddress("192.0.2.53")}, "https://dns.example.test/dns-query/t", route));
    }

    std::shared_ptr<SimulatedWindowsHost> host = std::make_shared<SimulatedWindowsHost>();
    std::shared_ptr<test::MemoryDnsSettings> prefs = std::make_shared<test::MemoryDnsSettings>();
    std::shared_ptr<test::FakeKestrivon> kestrivon = std::make_shared<test::FakeKestrivon>();
    test::FakeForwarders forwarders;
    std::unique_ptr<WindowsTunnel> tunnel;
    QList<TunnelEvent> events;
    const SimulatedHostTable original = SimulatedHostTable::demo();
};

TEST_F(TunnelTest, EmptyBootstrapFailsBeforeAnythingIsMade) {
    EXPECT_FALSE(await(tunnel->start({}, "https://dns.example.test/q", std::nullopt)));
    ASSERT_EQ(events.size(), 1) << "the fault arrives before start returns";
    EXPECT_EQ(events[0].fault, EngineFault::resolverUnreachable);
    EXPECT_EQ(events[0].advice, engine_texts::resolverHostNotFound());
    EXPECT_EQ(forwarders.made, 0);
    EXPECT_EQ(tunnel->lastDetail(), QString("no bootstrap address for the resolver host"));
    EXPECT_EQ(host->table(), original);
}

TEST_F(TunnelTest, PortHeldBySvchostGivesTheSharingAdvice) {
    forwarders.script.binds = false;
    host->portHolder = std::pair<int, QString>{4, "svchost"};
    EXPECT_FALSE(start());
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].fault, EngineFault::portInUse);
    ASSERT_TRUE(events[0].advice);
    EXPECT_TRUE(events[0].advice->contains("Internet Connection Sharing"));
    EXPECT_EQ(tunnel->lastDetail(),
              QString("bind 127.0.0.1:53 failed: address in use — held by svchost (pid 4)"));

    host->portHolder.reset();
    events.clear();
    EXPECT_FALSE(start());
    ASSERT_EQ(events.size(), 1);
    EXPECT_FALSE(events[0].advice) << "without an owner the engine's default text is used";
}

TEST_F(TunnelTest, FailuresBeforeAndAtTheSwitchLeaveWindowsAsItWas) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        EngineFault fault;
    };
    const std::vector<Case> cases{
        {"warm-up", [&] { forwarders.script.warm = false; }, EngineFault::resolverUnreachable},
        {"refused prompt",
         [&] {
             auto t = original;
             t.acceptsPrompt = false;
             host->setTable(t);
         },
         EngineFault::needsAdministrator},
        {"no adapters", [&] { host->setTable(SimulatedHostTable{}); }, EngineFault::noNetworkInterface},
        {"change failing halfway", [&] { host->failChangeAfter = 1; }, EngineFault::unknown},
        {"change that did not take", [&] { host->ignoreChanges = true; }, EngineFault::unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host->setTable(original);
        host->failChangeAfter.reset();
        host->ignoreChanges = false;
        forwarders.script = {};
        events.clear();
        c.arrange();
        const auto before = host->table();
        EXPECT_FALSE(start());
        ASSERT_EQ(events.size(), 1);
        EXPECT_EQ(events[0].fault, c.fault);
        EXPECT_FALSE(events[0].advice);
        EXPECT_TRUE(forwarders.last->stopped);
        EXPECT_FALSE(saved());
        EXPECT_EQ(host->table().adapters, before.adapters);
        EXPECT_FALSE(tunnel->listeningAddress());
        if (c.fault != EngineFault::noNetworkInterface) {
            EXPECT_TRUE(tunnel->lastDetail());
        }
    }
}

TEST_F(TunnelTest, RunsWithASelfTestNoticeAndReportsEveryTwoSeconds) {
    forwarders.script.selfTestFailures = 2;
    EXPECT_TRUE(start());
    ASSERT_EQ(events.size(), 1);
    EXPECT_TRUE(events[0].isRunning());
    EXPECT_EQ(events[0].notice, tunnel_texts::selfTestNotice());
    EXPECT_EQ(tunnel->listeningAddress(), QString("127.0.0.1"));
    EXPECT_EQ(host->adapter(12)->ipv6, QStringList{"::1"});
    forwarders.last->answeredCount = 7;
    ASSERT_TRUE(test::spinUntil([&] { return events.size() >= 3; }, 2s));
    EXPECT_EQ(events.last().answered, 7);
    EXPECT_FALSE(events.last().notice);
    EXPECT_TRUE(tunnel->snapshot().running);
}

TEST_F(TunnelTest, WhileNothingShowsTheCountersTheReportRestsAndRouteChangesStillCome) {
    EXPECT_TRUE(start(KestrivonStart{}));
    ASSERT_EQ(events.size(), 1);
    tunnel->setResting(true);
    // Four normal report times pass (timers fire in the order they run out,
    // and the resting report's time is eight of them): no report.
    test::oneShotTimersWithin(200ms, 400ms);
    EXPECT_EQ(events.size(), 1);
    // The route program's change is reported as it happens.
    ASSERT_TRUE(kestrivon->onChange);
    kestrivon->onChange();
    ASSERT_EQ(events.size(), 2);
    // Seen again: a report at once with the counters of now, then the normal pace.
    forwarders.last->answeredCount = 9;
    tunnel->setResting(false);
    ASSERT_EQ(events.size(), 3);
    EXPECT_EQ(events.last().answered, 9);
    EXPECT_TRUE(test::spinUntil([&] { return events.size() >= 5; }, 2s));
}

TEST_F(TunnelTest, WindowsNotAskingUsIsANoticeNotAFailure) {
    forwarders.script.systemReaches = false;
    EXPECT_TRUE(start());
    ASSERT_TRUE(test::spinUntil([&] {
        for (const auto& e : events)
            if (e.notice == tunnel_texts::windowsNotAskingNotice())
                return true;
        return false;
    }));
    EXPECT_EQ(tunnel->lastDetail(), QString("windows is not sending its lookups to 127.0.0.1"));
}

TEST_F(TunnelTest, RouteProgramMissingKeepsDnsAndSaysWhy) {
    // The helper, its adapter's driver, anything else.
    const std::pair<const char*, QString> cases[] = {{"missing", tunnel_texts::routeMissingNotice()},
                                                     {"driver", tunnel_texts::routeDriverMissingNotice()},
                                                     {"flooded", tunnel_texts::routeFailedNotice()}};
    for (const auto& [why, notice] : cases) {
        SCOPED_TRACE(why);
        kestrivon->starts = false;
        kestrivon->failWith = why;
        events.clear();
        EXPECT_TRUE(start(KestrivonStart{}));
        ASSERT_EQ(events.size(), 1);
        EXPECT_EQ(events[0].notice, notice);
        EXPECT_EQ(events[0].kestrivonError, QString::fromLatin1(why));
        EXPECT_TRUE(forwarders.last->onAnswer) << "answers are handed to the route program";
        await(tunnel->stop());
    }
}

TEST_F(TunnelTest, NoRouteAskedMeansNoRouteError) {
    kestrivon->setLastError("start"); // left from an earlier connection
    EXPECT_TRUE(start());
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events[0].kestrivonError, "");
    EXPECT_FALSE(forwarders.last->onAnswer);
}

TEST_F(TunnelTest, StopRestoresWhileTheForwarderStillAnswersThenReportsStopped) {
    elevate();
    kestrivon->log = &forwarders.log;
    EXPECT_TRUE(start(KestrivonStart{}));
    forwarders.log.clear();
    await(tunnel->stop());
    EXPECT_EQ(forwarders.log, (QStringList{"route stop", "restore", "forwarder stop", "stopped event"}));
    EXPECT_EQ(host->table().adapters, original.adapters);
    EXPECT_FALSE(saved());
    EXPECT_FALSE(tunnel->listeningAddress());
    EXPECT_FALSE(tunnel->snapshot().running);
}

TEST_F(TunnelTest, StopDuringThePromptWinsOverTheStart) {
    host->promptDelay = 300ms;
    bool result = true;
    bool finished = false;
    runDetached(
        [](WindowsTunnel* t, bool* r, bool* done) -> QCoro::Task<> {
            const QList<QHostAddress> bootstrap{QHostAddress(QStringLiteral("192.0.2.53"))};
            *r = co_await t->start(bootstrap, QStringLiteral("https://dns.example.test/q"), std::nullopt);
            *done = true;
        }(tunnel.get(), &result, &finished),
        "test start");
    ASSERT_TRUE(test::spinUntil([&] { return host->prompts() == 1; }));
    await(tunnel->stop());
    EXPECT_TRUE(finished);
    EXPECT_FALSE(result);
    for (const auto& e : events)
        EXPECT_FALSE(e.isRunning()) << "no running event after the user pressed off";
    EXPECT_EQ(host->table(), original);
    EXPECT_FALSE(saved());
    EXPECT_FALSE(tunnel->snapshot().running);
}

TEST_F(TunnelTest, RecoverRestoresALeftOverChange) {
    elevate();
    EXPECT_TRUE(start());
    // The run ends without a stop; a new tunnel over the same settings recovers.
    tunnel->dispose();
    build();
    await(tunnel->recover());
    EXPECT_EQ(host->table().adapters, original.adapters);
    EXPECT_FALSE(saved());
}

TEST_F(TunnelTest, DeclinedRestoresNeverLoseTheUsersServers) {
    EXPECT_TRUE(start());
    const QString userCopy = prefs->values.value(WindowsDnsSwitcher::savedCopyKey);
    tunnel->dispose(); // the run ends without a stop
    build();
    // Declined at start, declined again inside connect, accepted for the change.
    host->promptAnswers = {false, false, true};
    await(tunnel->recover());
    EXPECT_TRUE(start());
    EXPECT_TRUE(host->promptAnswers.empty());
    EXPECT_EQ(prefs->values.value(WindowsDnsSwitcher::savedCopyKey), userCopy);

    await(tunnel->stop());
    EXPECT_EQ(host->table().adapters, original.adapters);
    EXPECT_FALSE(saved());
}

TEST_F(TunnelTest, ARestoreThatCannotBeDoneKeepsTheForwarderAnsweringUntilTheNextOneSucceeds) {
    EXPECT_TRUE(start());
    const auto pointed = host->table();
    for (const bool declined : {true, false}) {
        SCOPED_TRACE(declined ? "declined" : "failed");
        auto t = host->table();
        t.acceptsPrompt = !declined;
        host->setTable(t);
        host->failRestore = !declined;
        events.clear();
        await(tunnel->stop());
        EXPECT_FALSE(forwarders.last->stopped) << "Windows still asks the forwarder";
        EXPECT_EQ(host->table().adapters, pointed.adapters);
        EXPECT_TRUE(tunnel->holdingWindows());
        EXPECT_TRUE(tunnel->snapshot().running);
        ASSERT_FALSE(events.isEmpty());
        EXPECT_TRUE(events.last().windowsStillOurs);
        EXPECT_TRUE(events.last().isRunning());
        EXPECT_EQ(events.last().notice,
                  declined ? tunnel_texts::restoreDeclinedNotice() : tunnel_texts::restoreFailedNotice());
        for (const auto& e : events)
            EXPECT_FALSE(e.isStopped()) << "no stopped event while Windows points at us";
    }
    // The next stop, allowed, puts Windows back and only then stops the forwarder.
    host->failRestore = false;
    auto t = host->table();
    t.acceptsPrompt = true;
    host->setTable(t);
    forwarders.log.clear();
    await(tunnel->stop());
    EXPECT_EQ(forwarders.log, (QStringList{"forwarder stop", "stopped event"}));
    EXPECT_EQ(host->table().adapters, original.adapters);
    EXPECT_FALSE(tunnel->holdingWindows());
    EXPECT_FALSE(saved());
}

TEST_F(TunnelTest, ARunningReportOfTheStartAfterTheStopIsDropped) {
    test::FakeForwarder::Script slow;
    slow.reach = AsyncCompletion<bool>();
    forwarders.script = slow;
    EXPECT_TRUE(start());
    host->promptDelay = 20ms;
    auto stopping = test::startTask([](WindowsTunnel* t) -> QCoro::Task<bool> {
        co_await t->stop();
        co_return true;
    }(tunnel.get()));
    ASSERT_TRUE(test::spinUntil([&] { return host->restoring() || host->prompts() >= 2; }));
    events.clear();
    slow.reach->complete(false); // the start's check that Windows asks us answers now: no
    ASSERT_TRUE(test::spinUntil([&] { return stopping->done; }));
    for (const auto& e : events)
        EXPECT_FALSE(e.isRunning()) << "a running report after the stop";
    ASSERT_FALSE(events.isEmpty());
    EXPECT_TRUE(events.last().isStopped());
}

} // namespace
} // namespace quelbor
