#include "app/platform/window_frame.h"

#include <gtest/gtest.h>

namespace quelbor {
namespace window_frame_test {

// One 1920 x 1080 monitor with its taskbar at the bottom (40 px), and a
// second one to its right with no taskbar.
const PixelRect monitor{0, 0, 1920, 1080};
const PixelRect work{0, 0, 1920, 1040};
const PixelRect second{1920, 0, 3840, 1080};
// 96 DPI: SM_CXSIZEFRAME 4, SM_CXPADDEDBORDER 4, so Windows proposes the
// work area grown by 8 on every side.
const FrameMetrics at96{4, 4, 4};

struct Case {
    const char* name;
    MaximisedInput in;
    PixelRect client;
};

class Maximised : public ::testing::TestWithParam<Case> {};

TEST_P(Maximised, FillsTheWorkAreaExactly) {
    EXPECT_EQ(maximisedClientArea(GetParam().in), GetParam().client);
}

MaximisedInput input(PixelRect proposed, FrameMetrics frame, std::optional<PixelRect> w,
                     std::optional<PixelRect> m, std::optional<ScreenEdge> hiding = std::nullopt) {
    MaximisedInput in;
    in.proposed = proposed;
    in.frame = frame;
    in.work = w;
    in.monitor = m;
    if (hiding)
        in.autoHide[int(*hiding)] = true;
    return in;
}

INSTANTIATE_TEST_SUITE_P(
    Frames, Maximised,
    ::testing::Values(
        // The documented metrics match what Windows proposed: either way the work area.
        Case{"MetricsMatchTheProposal", input({-8, -8, 1928, 1048}, at96, work, monitor), work},
        // A DPI other than the one the metrics were read at (the window
        // moved across monitors): 12 px of metrics on an 8 px overhang
        // would leave a gap; the work area wins.
        Case{"MetricsOfAnotherDpi", input({-8, -8, 1928, 1048}, {6, 6, 6}, work, monitor), work},
        Case{"MetricsTooSmall", input({-8, -8, 1928, 1048}, {2, 2, 2}, work, monitor), work},
        // No monitor to go by: the documented frame alone.
        Case{"NoMonitorInfo", input({-8, -8, 1928, 1048}, at96, std::nullopt, std::nullopt), work},
        Case{"SecondMonitor", input({1912, -8, 3848, 1088}, at96, second, second), second},
        // A taskbar that hides takes no work area: one pixel stays free at its edge.
        Case{"AutoHiddenBottom", input({-8, -8, 1928, 1088}, at96, monitor, monitor, ScreenEdge::bottom),
             PixelRect{0, 0, 1920, 1079}},
        Case{"AutoHiddenTop", input({-8, -8, 1928, 1088}, at96, monitor, monitor, ScreenEdge::top),
             PixelRect{0, 1, 1920, 1080}},
        Case{"AutoHiddenLeftOnTheSecond",
             input({1912, -8, 3848, 1088}, at96, second, second, ScreenEdge::left),
             PixelRect{1921, 0, 3840, 1080}},
        Case{"AutoHiddenRight", input({-8, -8, 1928, 1088}, at96, monitor, monitor, ScreenEdge::right),
             PixelRect{0, 0, 1919, 1080}},
        // A bar that hides on an edge the work area does not reach (another
        // bar stands there) changes nothing.
        Case{"AutoHiddenBehindAnotherBar",
             input({-8, -8, 1928, 1048}, at96, work, monitor, ScreenEdge::bottom), work}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrameMetrics, InsetsAreTheSizeFrameAndThePaddedBorder) {
    // The padded border counts on both axes (Windows has no SM_CYPADDEDBORDER).
    const FrameMetrics at144{6, 7, 6};
    EXPECT_EQ(at144.insetX(), 12);
    EXPECT_EQ(at144.insetY(), 13);
    EXPECT_EQ(PixelRect({0, 0, 100, 50}).insetBy(at144.insetX(), at144.insetY()),
              (PixelRect{12, 13, 88, 37}));
}

} // namespace window_frame_test
} // namespace quelbor
