/*
 * Checks windowHit() with a table of points on one fixed window, then with no caption at all. Many
 * of the points sit on or near a boundary, where the order of the tests and the half-open edges
 * decide the answer. The cases share their geometry through at(), so only the point and the
 * maximised state vary.
 */
#include "app/platform/window_hit.h"

#include <gtest/gtest.h>

namespace quelbor {
namespace {

// A 1000 × 700 window whose 44 px title bar holds three 46 px buttons at the
// right and a chip at the left.
WindowHitInput at(qreal x, qreal y, bool maximized = false) {
    WindowHitInput in;
    in.size = {1000, 700};
    in.point = {x, y};
    in.border = 8;
    in.maximized = maximized;
    in.caption = {0, 0, 1000, 44};
    // The buttons span x 862 to 1000, the chip x 12 to 102 and y 8 to 36; both lie within the
    // caption.
    in.excluded = {{862, 0, 138, 44}, {12, 8, 90, 28}};
    return in;
}

struct Case {
    const char* name;
    WindowHitInput in;
    WindowHit expect;
};

TEST(WindowHit, EdgesCornersCaptionAndButtons) {
    const Case cases[] = {
        {"top left corner", at(2, 3), WindowHit::topLeft},
        {"top right corner", at(995, 1), WindowHit::topRight},
        {"bottom left corner", at(0, 699), WindowHit::bottomLeft},
        {"bottom right corner", at(999.5, 695), WindowHit::bottomRight},
        {"left edge", at(3, 300), WindowHit::left},
        {"right edge", at(993, 300), WindowHit::right},
        {"top edge over the caption", at(400, 2), WindowHit::top},
        {"bottom edge", at(500, 694), WindowHit::bottom},
        {"inside the border", at(8, 300), WindowHit::client},
        {"caption", at(400, 20), WindowHit::caption},
        {"caption's last row", at(400, 43.5), WindowHit::caption},
        {"below the caption", at(400, 44), WindowHit::client},
        {"close button", at(980, 20), WindowHit::client},
        {"minimise button", at(870, 30), WindowHit::client},
        {"the chip", at(50, 20), WindowHit::client},
        {"right edge beside the close button", at(996, 20), WindowHit::right},
        {"outside", at(-1, 20), WindowHit::client},
        {"maximised: no left edge", at(2, 300, true), WindowHit::client},
        {"maximised: the top row moves", at(400, 1, true), WindowHit::caption},
        {"maximised: no corner", at(999, 699, true), WindowHit::client},
        {"maximised: the close button at the corner", at(999, 0, true), WindowHit::client},
    };
    // EXPECT_EQ lets the loop run on after a failure, so the name tells which case it was.
    for (const auto& c : cases)
        EXPECT_EQ(windowHit(c.in), c.expect) << c.name;
}

TEST(WindowHit, NoCaptionReportedYetIsAllClient) {
    WindowHitInput in = at(400, 20);
    // (400, 20) is caption in the table above; with an empty rectangle it falls through to client.
    in.caption = {};
    in.excluded.clear();
    EXPECT_EQ(windowHit(in), WindowHit::client);
}

} // namespace
} // namespace quelbor
