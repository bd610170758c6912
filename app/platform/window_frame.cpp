#include "app/platform/window_frame.h"

#include <algorithm>

namespace quelbor {

PixelRect maximisedClientArea(const MaximisedInput& in) {
    // The proposal less the frame Windows made it overhang by; without a
    // monitor to go by, that is all there is.
    PixelRect r = in.proposed.insetBy(in.frame.insetX(), in.frame.insetY());
    if (!in.work)
        return r;
    // The work area exactly, whatever the metrics said.
    r = *in.work;
    if (in.monitor) {
        // Only at an edge the window reaches: a bar that hides there must
        // still be able to find the pointer on the monitor's last pixel.
        const PixelRect& m = *in.monitor;
        if (in.autoHide[int(ScreenEdge::left)] && r.left <= m.left)
            r.left = m.left + 1;
        if (in.autoHide[int(ScreenEdge::top)] && r.top <= m.top)
            r.top = m.top + 1;
        if (in.autoHide[int(ScreenEdge::right)] && r.right >= m.right)
            r.right = m.right - 1;
        if (in.autoHide[int(ScreenEdge::bottom)] && r.bottom >= m.bottom)
            r.bottom = m.bottom - 1;
    }
    r.right = std::max(r.right, r.left);
    r.bottom = std::max(r.bottom, r.top);
    return r;
}

} // namespace quelbor
