#pragma once
// Which part of the frameless window a point is over, as Windows asks it on
// WM_NCHITTEST: the resize borders and corners (none while maximised), the
// title bar's caption area that moves the window and snaps it, or the client
// area the view handles (the title bar's buttons and other controls among it).
// Logical pixels, window coordinates.

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace quelbor {

enum class WindowHit {
    client,
    caption,
    left,
    right,
    top,
    bottom,
    topLeft,
    topRight,
    bottomLeft,
    bottomRight
};

struct WindowHitInput {
    QSizeF size;
    QPointF point;
    qreal border = 8; // the resize border's thickness
    bool maximized = false;
    QRectF caption;         // the title bar
    QList<QRectF> excluded; // its buttons and controls
};

WindowHit windowHit(const WindowHitInput& in);

} // namespace quelbor
