#include "app/features/dns/resolver_silence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quelbor {
namespace {

using namespace std::chrono_literals;
using Clock = ResolverSilence::Clock;

// One reading: the counters (or a probe) at a time since the first reading.
struct Reading {
    std::chrono::seconds at;
    std::int64_t answered = 0, failed = 0, refused = 0;
    int probe = -1; // -1 none, 0 failed, 1 reached
};

struct SilenceCase {
    const char* name;
    std::vector<Reading> readings;
    bool silent;
};

class ResolverSilenceCases : public ::testing::TestWithParam<SilenceCase> {};

TEST_P(ResolverSilenceCases, Verdict) {
    ResolverSilence s;
    const Clock::time_point t0 = Clock::now();
    for (const Reading& r : GetParam().readings) {
        if (r.probe >= 0)
            s.probe(r.probe == 1, t0 + r.at);
        else
            s.counters(r.answered, r.failed, r.refused, t0 + r.at);
    }
    EXPECT_EQ(s.silent(), GetParam().silent);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ResolverSilenceCases,
    ::testing::Values(
        SilenceCase{"every_exchange_failed_for_15s", {{0s, 10, 2}, {8s, 10, 4}, {16s, 10, 6}}, true},
        SilenceCase{"failures_for_less_than_15s", {{0s, 10, 2}, {6s, 10, 8}, {14s, 10, 20}}, false},
        SilenceCase{"too_few_failures", {{0s, 10, 2}, {20s, 10, 4}}, false},
        SilenceCase{"few_failures_with_the_probes_failing",
                    {{0s, 10, 2}, {12s, 0, 0, 0, 0}, {20s, 10, 3}, {24s, 0, 0, 0, 0}},
                    true},
        SilenceCase{
            "no_exchanges_and_the_probes_failing", {{0s, 5}, {12s, 0, 0, 0, 0}, {24s, 0, 0, 0, 0}}, true},
        SilenceCase{"a_probe_reached_in_between",
                    {{0s, 5}, {12s, 0, 0, 0, 0}, {18s, 0, 0, 0, 1}, {24s, 0, 0, 0, 0}},
                    false},
        SilenceCase{"an_answer_ends_it", {{0s, 10, 2}, {16s, 10, 8}, {18s, 11, 8}}, false},
        SilenceCase{"an_answer_starts_the_run_again", {{0s, 10, 2}, {10s, 11, 8}, {20s, 11, 12}}, false},
        SilenceCase{
            "a_refusing_resolver_is_not_silent", {{0s, 10, 2, 2}, {8s, 10, 8, 8}, {30s, 10, 20, 20}}, false},
        SilenceCase{"timeouts_beside_refusals_count",
                    {{0s, 10, 2, 2}, {2s, 10, 3, 3}, {10s, 10, 6, 3}, {18s, 10, 9, 3}},
                    true},
        // Held, with nothing watching the device: the engine passes no refusals.
        SilenceCase{"refusals_count_where_passed_as_failures",
                    {{0s, 10, 4, 4}, {2s, 10, 6, 6}, {10s, 10, 8, 0}, {18s, 10, 10, 0}},
                    true},
        SilenceCase{"a_new_forwarder_starts_afresh", {{0s, 10, 2}, {16s, 10, 9}, {17s, 0, 1}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResolverSilence, AResetForgetsTheRun) {
    ResolverSilence s;
    const Clock::time_point t0 = Clock::now();
    s.counters(3, 0, 0, t0);
    s.counters(3, 9, 0, t0 + 20s);
    ASSERT_TRUE(s.silent());
    s.reset();
    EXPECT_FALSE(s.silent());
    s.counters(3, 9, 0, t0 + 21s);
    EXPECT_FALSE(s.silent()) << "the first reading of a new connection starts its run";
}

} // namespace
} // namespace quelbor
