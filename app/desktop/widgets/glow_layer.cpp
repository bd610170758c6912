/*
 * Paints a radial fade, described in the units of a larger area, into a fixed square item. Each
 * setter notifies and asks for a repaint only when its value really changes, and paint then
 * redraws the whole texture from the stored fields.
 */
#include "app/desktop/widgets/glow_layer.h"

#include "app/desktop/widgets/desk_painters.h"

#include <QPainter>
#include <QRadialGradient>

namespace quelbor::desk {

GlowLayer::GlowLayer(QQuickItem* parent)
    : QQuickPaintedItem(parent) {
    setWidth(texture);
    setHeight(texture);
    setImplicitSize(texture, texture);
}

void GlowLayer::setArea(QSizeF a) {
    if (replaced(_area, a)) {
        emit changed();
        update();
    }
}
void GlowLayer::setRadius(qreal r) {
    if (replaced(_radius, r)) {
        emit changed();
        update();
    }
}
void GlowLayer::setFrom(qreal f) {
    if (replaced(_from, f)) {
        emit changed();
        update();
    }
}
void GlowLayer::setCentre(const QColor& c) {
    if (replaced(_centre, c)) {
        emit changed();
        update();
    }
}
void GlowLayer::setEdge(const QColor& c) {
    if (replaced(_edge, c)) {
        emit changed();
        update();
    }
}

void GlowLayer::paint(QPainter* p) {
    if (_area.isEmpty() || _radius <= 0)
        return;
    // Maps area units onto the item: an area of 1024 by 512 scales by 0.25 and 0.5. The circle is
    // squeezed here and comes out round once stretched over the area.
    p->scale(width() / _area.width(), height() / _area.height());
    const QPointF c(_area.width() / 2, _area.height() / 2);
    QRadialGradient g(c, _radius);
    // Clamped because QGradient ignores stops outside 0 to 1.
    g.setColorAt(std::clamp<qreal>(_from, 0, 1), _centre);
    g.setColorAt(1, _edge);
    p->setPen(Qt::NoPen);
    p->fillRect(QRectF(QPointF(0, 0), _area), g);
}

} // namespace quelbor::desk
