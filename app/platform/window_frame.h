#pragma once
// What the frameless window's client area is while maximised (WM_NCCALCSIZE),
// decided apart from Windows. Rectangles as Windows gives them: physical
// pixels, right and bottom exclusive.
//
// Maximised, Windows places a window with a resize frame so that the frame
// overhangs the monitor: the proposed rectangle is the work area grown by the
// frame (SM_CXSIZEFRAME + SM_CXPADDEDBORDER across, SM_CYSIZEFRAME +
// SM_CXPADDEDBORDER down, at the monitor's DPI). The client area is the work
// area exactly; where the frame metrics and the proposal disagree (a window
// moved across monitors of other DPIs), the work area wins. A taskbar that
// hides itself takes no work area, so a window covering the whole monitor
// would keep it from ever coming back: one pixel is left free at its edge.

#include <optional>

namespace quelbor {

struct PixelRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const PixelRect&) const = default;
    PixelRect insetBy(int x, int y) const { return {left + x, top + y, right - x, bottom - y}; }
};

enum class ScreenEdge { left, top, right, bottom };

// The resize frame a maximised window overhangs by, from the system metrics
// at the window's DPI.
struct FrameMetrics {
    int sizeFrameX = 0;   // SM_CXSIZEFRAME
    int sizeFrameY = 0;   // SM_CYSIZEFRAME
    int paddedBorder = 0; // SM_CXPADDEDBORDER (there is no CY)
    int insetX() const { return sizeFrameX + paddedBorder; }
    int insetY() const { return sizeFrameY + paddedBorder; }
};

struct MaximisedInput {
    PixelRect proposed; // rgrc[0] of WM_NCCALCSIZE
    FrameMetrics frame;
    std::optional<PixelRect> work;    // rcWork of the monitor the window is on; none when unknown
    std::optional<PixelRect> monitor; // rcMonitor of it
    // Edges of that monitor with a taskbar (or other bar) that hides itself.
    bool autoHide[4] = {false, false, false, false}; // by ScreenEdge
};

PixelRect maximisedClientArea(const MaximisedInput& in);

} // namespace quelbor
