/*
 * Runs ReplayWindow through a table of cases. Each case feeds its counters in order to one fresh
 * window and compares what accept returns, so the result expected of a step depends on the steps
 * before it. A separate test covers check on its own.
 */
#include "kestrivon/wg/replay_window.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrivon::wg {
namespace {

struct Step {
    std::uint64_t counter;
    bool accepted;
};

struct ReplayCase {
    const char* name;
    std::vector<Step> steps;
};

class ReplayTable : public ::testing::TestWithParam<ReplayCase> {};

TEST_P(ReplayTable, AcceptsEachCounterOnceWithinTheWindow) {
    ReplayWindow w;
    int i = 0;
    for (auto& s : GetParam().steps)
        EXPECT_EQ(w.accept(s.counter), s.accepted) << "step " << i++;
}

// 1984, the smallest distance behind the newest counter that is refused.
constexpr std::uint64_t W = ReplayWindow::size;

// In edge_of_window the newest is 1994, so 11 (1983 behind) is taken and 10 is not. In ring_reuse,
// 2048 falls into the ring block that counter 0 used; after 2049, counter 128 is 1921 behind and
// still fits, while 0 is out. The case names become test names, so they must be unique and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplayTable,
    ::testing::Values(
        ReplayCase{"in_order", {{0, true}, {1, true}, {2, true}, {3, true}}},
        ReplayCase{"duplicate", {{0, true}, {0, false}, {1, true}, {1, false}, {0, false}}},
        ReplayCase{"reordered", {{5, true}, {3, true}, {4, true}, {3, false}, {6, true}, {5, false}}},
        ReplayCase{"gap_then_fill", {{0, true}, {100, true}, {50, true}, {99, true}, {50, false}}},
        ReplayCase{"edge_of_window", {{W + 10, true}, {11, true}, {10, false}, {11, false}, {W + 9, true}}},
        ReplayCase{"far_jump_clears", {{1, true}, {W * 5, true}, {1, false}, {W * 5 - 1, true}}},
        ReplayCase{"block_rollover",
                   {{63, true}, {64, true}, {65, true}, {127, true}, {128, true}, {64, false}}},
        ReplayCase{
            "ring_reuse",
            {{0, true}, {64 * 31, true}, {64 * 32, true}, {64 * 32 + 1, true}, {128, true}, {0, false}}},
        ReplayCase{"reject_limit",
                   {{ReplayWindow::limit - 1, true}, {ReplayWindow::limit, false}, {~0ULL, false}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The second check must still pass; only accept turns the answer to false.
TEST(ReplayWindow, CheckDoesNotRecord) {
    ReplayWindow w;
    EXPECT_TRUE(w.check(7));
    EXPECT_TRUE(w.check(7));
    EXPECT_TRUE(w.accept(7));
    EXPECT_FALSE(w.check(7));
}

} // namespace
} // namespace kestrivon::wg
