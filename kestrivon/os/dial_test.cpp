/*
 * Checks the choice of default route on hand-made rows, given as luid, index, prefix length and
 * cost.
 */
#include "kestrivon/os/dial.h"

#include <gtest/gtest.h>

namespace kestrivon {
namespace {

TEST(PickDefault, SmallestCostFirstInOrderNeverTheAdapter) {
    // Costs 25 + 10 and 5 + 35: equal, the first in table order wins.
    std::vector<RouteRow> rows{{1, 11, 24, 1}, {2, 12, 0, 35}, {3, 13, 0, 40}, {4, 14, 0, 35}};
    // Index 11 costs only 1 but its prefix length is 24; 12 and 14 tie at 35, and 12 comes first.
    EXPECT_EQ(*pickDefault(rows, 99), 12u);
    rows.push_back({9, 19, 0, 0}); // the helper's own adapter
    EXPECT_EQ(*pickDefault(rows, 9), 12u);
    rows.push_back({5, 15, 0, 34});
    EXPECT_EQ(*pickDefault(rows, 9), 15u);
}

// In turn: no rows, a prefix length of 8, an index of 0, and the adapter's own row.
TEST(PickDefault, NoneQualifies) {
    EXPECT_EQ(pickDefault({}, 1).error().text(), "no default route");
    EXPECT_EQ(pickDefault({{1, 11, 8, 0}}, 2).error().text(), "no default route");
    EXPECT_EQ(pickDefault({{1, 0, 0, 0}}, 2).error().text(), "no default route");
    EXPECT_EQ(pickDefault({{1, 11, 0, 0}}, 1).error().text(), "no default route");
}

} // namespace
} // namespace kestrivon
