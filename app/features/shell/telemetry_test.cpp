#include "app/features/shell/telemetry.h"

#include "tests/support/qt_test.h"

#include <QCoro/QCoroTimer>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace quelbor {
namespace telemetry_test {

struct Rig {
    EngineState state;
    std::optional<KestrivonUsage> usage;
    std::chrono::milliseconds usageDelay{0};
    bool usageFails = false;
    std::unique_ptr<DeskTelemetry> telemetry;

    Rig() {
        telemetry = std::make_unique<DeskTelemetry>([this] { return state; }, [this] { return read(); });
    }
    QCoro::Task<std::optional<KestrivonUsage>> read() {
        if (usageDelay.count() > 0)
            co_await QCoro::sleepFor(usageDelay);
        if (usageFails)
            throw std::runtime_error("no usage");
        co_return usage;
    }
    void set(ConnectionPhase phase, std::int64_t answered = 0) {
        state.phase = phase;
        state.queriesAnswered = answered;
        telemetry->follow(state);
    }
    void tick(std::int64_t answered) {
        state.queriesAnswered = answered;
        test::await(telemetry->sample());
    }
    const Telemetry& t() const { return telemetry->state(); }
};

TEST(Telemetry, SamplesWhileConnectedAndClearsOnLeaving) {
    Rig rig;
    EXPECT_FALSE(rig.telemetry->sampling());
    rig.set(ConnectionPhase::connected, 100);
    EXPECT_TRUE(rig.telemetry->sampling());
    EXPECT_TRUE(rig.t().empty());
    rig.tick(110);
    EXPECT_TRUE(rig.t().empty());
    rig.tick(104); // counters restarted: no negative rate
    EXPECT_FALSE(rig.t().empty());
    EXPECT_EQ(rig.t().queryRate, (QList<double>{5.0, 0.0}));
    // The route is off: its series grow with zeros in step.
    EXPECT_EQ(rig.t().routeUp, (QList<double>{0.0, 0.0}));
    EXPECT_EQ(rig.t().routeDown.size(), 2);
    EXPECT_FALSE(rig.t().usage);
    // Further connected states neither restart nor reset.
    rig.telemetry->follow(rig.state);
    EXPECT_EQ(rig.t().queryRate.size(), 2);
    rig.set(ConnectionPhase::stopping);
    EXPECT_FALSE(rig.telemetry->sampling());
    EXPECT_EQ(rig.t(), Telemetry{});
}

TEST(Telemetry, KeepsTheLastSixtySamples) {
    Rig rig;
    rig.set(ConnectionPhase::connected, 0);
    for (int i = 1; i <= 65; ++i)
        rig.tick(i * 2);
    ASSERT_EQ(rig.t().queryRate.size(), 60);
    EXPECT_EQ(rig.t().routeUp.size(), 60);
    EXPECT_EQ(rig.t().routeDown.size(), 60);
    EXPECT_DOUBLE_EQ(rig.t().queryRate.front(), 1.0);
}

TEST(Telemetry, ReadsTheKestrivonUsageOnlyWhileTheRouteRuns) {
    Rig rig;
    rig.state.kestrivon = true;
    rig.set(ConnectionPhase::connected, 0);
    rig.tick(0); // no usage reported yet
    EXPECT_EQ(rig.t().routeUp, QList<double>{0.0});
    EXPECT_FALSE(rig.t().usage);
    rig.usage = KestrivonUsage{.rateUp = 1500, .rateDown = 64000, .apps = {}};
    rig.tick(0);
    EXPECT_EQ(rig.t().routeUp.back(), 1500);
    EXPECT_EQ(rig.t().routeDown.back(), 64000);
    EXPECT_EQ(rig.t().usage, rig.usage);
    rig.usageFails = true;
    rig.tick(0);
    EXPECT_EQ(rig.t().routeUp.back(), 0);
    EXPECT_FALSE(rig.t().usage);
}

TEST(Telemetry, ASampleOfOneConnectionNeverLandsInTheNext) {
    Rig rig;
    rig.state.kestrivon = true;
    rig.usage = KestrivonUsage{.rateUp = 7, .rateDown = 7, .apps = {}};
    rig.usageDelay = std::chrono::milliseconds(200);
    rig.set(ConnectionPhase::connected, 1000);
    bool done = false;
    auto late = [](DeskTelemetry& t, bool& flag) -> QCoro::Task<> {
        co_await t.sample();
        flag = true;
    }(*rig.telemetry, done);
    // While that sample waits, the connection ends and a new one starts.
    rig.set(ConnectionPhase::off);
    rig.state.kestrivon = false;
    rig.set(ConnectionPhase::connected, 5);
    test::await(std::move(late));
    EXPECT_TRUE(done);
    EXPECT_TRUE(rig.t().queryRate.isEmpty());
    // The new connection counts from its own counter value.
    rig.tick(9);
    EXPECT_EQ(rig.t().queryRate, QList<double>{2.0});
}

TEST(Telemetry, RestsWhileTheWindowIsNotSeen) {
    Rig rig;
    QWindow window;
    window.resize(200, 120);
    rig.telemetry->watchWindow(&window);
    // Not yet shown: nothing is sampled, also once connected.
    EXPECT_FALSE(rig.telemetry->seen());
    rig.set(ConnectionPhase::connected, 100);
    EXPECT_FALSE(rig.telemetry->sampling());

    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.telemetry->seen(); }, 5000));
    EXPECT_TRUE(rig.telemetry->sampling());
    rig.tick(104);
    EXPECT_EQ(rig.t().queryRate, QList<double>{2.0});

    // Hidden as to the tray: the timer stops and the series wait as they were.
    window.hide();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.telemetry->seen(); }, 5000));
    EXPECT_FALSE(rig.telemetry->sampling());
    EXPECT_EQ(rig.t().queryRate, QList<double>{2.0});

    // Queries answered while hidden are not counted into the first rate after.
    rig.state.queriesAnswered = 1000;
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.telemetry->seen(); }, 5000));
    EXPECT_TRUE(rig.telemetry->sampling());
    rig.tick(1010);
    EXPECT_EQ(rig.t().queryRate, (QList<double>{2.0, 5.0}));

    // Minimised likewise.
    window.showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.telemetry->seen(); }, 5000));
    EXPECT_FALSE(rig.telemetry->sampling());
    window.showNormal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.telemetry->seen(); }, 5000));
    EXPECT_TRUE(rig.telemetry->sampling());

    // Leaving the connection while hidden clears; a new one waits for the window.
    window.hide();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.telemetry->seen(); }, 5000));
    rig.set(ConnectionPhase::off);
    EXPECT_EQ(rig.t(), Telemetry{});
    rig.set(ConnectionPhase::connected, 0);
    EXPECT_FALSE(rig.telemetry->sampling());
}

} // namespace telemetry_test
} // namespace quelbor
