#include "app/features/dns/engine_state.h"

#include <gtest/gtest.h>

namespace quelbor {
namespace {

using namespace std::chrono_literals;

TEST(EngineState, ClearFaultDropsFaultAndAdviceOnly) {
    const auto failed = EngineState::failure(EngineFault::portInUse, "x", QString("h"));
    const auto s = failed.copyWith({.clearFault = true});
    EXPECT_EQ(s.phase, ConnectionPhase::failed);
    EXPECT_FALSE(s.fault);
    EXPECT_FALSE(s.advice);
    EXPECT_EQ(s.dohHost, QString("h"));
}

TEST(EngineState, ClearLatencyWinsOverAGivenLatency) {
    auto s = EngineState{}.copyWith({.latency = Latency(1500)});
    EXPECT_EQ(s.latency, Latency(1500));
    EXPECT_FALSE(s.copyWith({.latency = Latency(9), .clearLatency = true}).latency);
}

TEST(EngineState, UnsetArgumentsKeepTheirFields) {
    const auto s =
        EngineState{}.copyWith({.notice = QString("n"), .kestrivon = true, .resolverSilent = true});
    const auto t = s.copyWith({.phase = ConnectionPhase::connected});
    EXPECT_EQ(t.notice, QString("n"));
    EXPECT_TRUE(t.kestrivon);
    EXPECT_TRUE(t.resolverSilent);
    EXPECT_EQ(t.phase, ConnectionPhase::connected);
    EXPECT_FALSE(t.copyWith({.resolverSilent = false}).resolverSilent);
}

TEST(EngineState, UptimeFollowsTheClock) {
    EXPECT_FALSE(EngineState{}.uptime());
    const auto s = EngineState{}.copyWith({.connectedAt = QDateTime::currentDateTime().addSecs(-5)});
    EXPECT_GE(*s.uptime(), 5s);
}

TEST(EngineState, BusyPhasesAndNames) {
    const std::vector<std::pair<ConnectionPhase, bool>> table{{ConnectionPhase::off, false},
                                                              {ConnectionPhase::enrolling, true},
                                                              {ConnectionPhase::awaitingPermission, true},
                                                              {ConnectionPhase::starting, true},
                                                              {ConnectionPhase::connected, true},
                                                              {ConnectionPhase::stopping, false},
                                                              {ConnectionPhase::failed, false}};
    for (auto [phase, busy] : table)
        EXPECT_EQ(isBusy(phase), busy) << phaseName(phase).toStdString();
    EXPECT_EQ(toString(ConnectionPhase::awaitingPermission), "ConnectionPhase.awaitingPermission");
    EXPECT_EQ(toString(EngineFault::noNetworkInterface), "EngineFault.noNetworkInterface");
}

TEST(EngineState, DefaultAdviceFollowsTheBindingOrder) {
    EXPECT_EQ(static_cast<int>(EngineFault::permissionRefused), 0);
    EXPECT_EQ(static_cast<int>(EngineFault::unknown), 7);
    EXPECT_EQ(defaultAdvice(EngineFault::unknown), "اتصال قطع شد.");
    EXPECT_EQ(defaultAdvice(EngineFault::notEnrolled), "این دستگاه هنوز نشانی اختصاصی ندارد.");
    EXPECT_TRUE(defaultAdvice(EngineFault::portInUse).contains("Mobile hotspot"));
    EXPECT_TRUE(defaultAdvice(EngineFault::needsAdministrator).contains("Run as administrator"));
}

TEST(TunnelEvent, KindsAreTellApart) {
    EXPECT_TRUE(TunnelEvent{.running = true}.isRunning());
    EXPECT_TRUE(TunnelEvent{.fault = EngineFault::unknown}.isFault());
    EXPECT_TRUE(TunnelEvent{}.isStopped());
}

} // namespace
} // namespace quelbor
