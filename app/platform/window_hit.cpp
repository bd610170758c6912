/*
 * Sorts a point into resize border, caption or client area by the first test that matches: outside
 * the window, border, caption, then the controls cut out of the caption. Nothing is kept between
 * calls.
 */
#include "app/platform/window_hit.h"

namespace quelbor {

namespace {
// Half open, as pixels are: a rect's right and bottom edges lie outside it.
bool inside(const QRectF& r, QPointF p) {
    return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}
} // namespace

WindowHit windowHit(const WindowHitInput& in) {
    const QPointF p = in.point;
    const qreal w = in.size.width(), h = in.size.height();
    if (p.x() < 0 || p.y() < 0 || p.x() >= w || p.y() >= h)
        return WindowHit::client;
    if (!in.maximized && in.border > 0) {
        const bool left = p.x() < in.border, right = p.x() >= w - in.border;
        const bool top = p.y() < in.border, bottom = p.y() >= h - in.border;
        // Corners go first because a corner point passes two edge tests: (2, 3) with an 8 px
        // border is both top and left.
        if (top && left)
            return WindowHit::topLeft;
        if (top && right)
            return WindowHit::topRight;
        if (bottom && left)
            return WindowHit::bottomLeft;
        if (bottom && right)
            return WindowHit::bottomRight;
        if (left)
            return WindowHit::left;
        if (right)
            return WindowHit::right;
        if (top)
            return WindowHit::top;
        if (bottom)
            return WindowHit::bottom;
    }
    // An empty caption holds no point, so everything within the borders is then client.
    if (!inside(in.caption, p))
        return WindowHit::client;
    for (const QRectF& r : in.excluded)
        if (inside(r, p))
            return WindowHit::client;
    return WindowHit::caption;
}

} // namespace quelbor
