#include "app/ui_kit/kit_icon.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quelbor::kit {
namespace {

const QStringList kNames = {
    "error",        "warning", "info",     "check",  "check-filled", "cloud-off",  "refresh", "chevron-right",
    "chevron-left", "inbox",   "close",    "search", "lock",         "eye",        "eye-off", "shield",
    "bolt",         "devices", "sparkle",  "power",  "logout",       "arrow-back", "key",     "wifi",
    "phone",        "bell",    "priority", "person", "plus"};

QPen strokePen(const QColor& c, qreal w = 2.0) {
    QPen p(c, w);
    p.setCapStyle(Qt::RoundCap);
    p.setJoinStyle(Qt::RoundJoin);
    return p;
}

void drawDot(QPainter& p, QPointF at, qreal r, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(at, r, r);
    p.setBrush(Qt::NoBrush);
}

void drawChevron(QPainter& p, const QColor& c, bool pointLeft) {
    p.setPen(strokePen(c, 2.2));
    QPainterPath path;
    if (pointLeft) {
        path.moveTo(14.5, 6.5);
        path.lineTo(9, 12);
        path.lineTo(14.5, 17.5);
    } else {
        path.moveTo(9.5, 6.5);
        path.lineTo(15, 12);
        path.lineTo(9.5, 17.5);
    }
    p.drawPath(path);
}

} // namespace

KitIcon::KitIcon(QQuickItem* parent)
    : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setImplicitSize(_size, _size);
}

void KitIcon::setName(const QString& name) {
    if (name == _name)
        return;
    _name = name;
    emit nameChanged();
    update();
}
void KitIcon::setColor(const QColor& c) {
    if (c == _color)
        return;
    _color = c;
    emit colorChanged();
    update();
}
void KitIcon::setSize(qreal s) {
    if (qFuzzyCompare(s, _size))
        return;
    _size = s;
    setImplicitSize(s, s);
    emit sizeChanged();
    update();
}
void KitIcon::setMirror(bool m) {
    if (m == _mirror)
        return;
    _mirror = m;
    emit mirrorChanged();
    update();
}
bool KitIcon::known() const {
    return kNames.contains(_name);
}

void KitIcon::paint(QPainter* painter) {
    QPainter& p = *painter;
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    p.translate((width() - side) / 2, (height() - side) / 2);
    p.scale(side / 24.0, side / 24.0);
    p.setBrush(Qt::NoBrush);
    const QColor c = _color;
    const QString n = _name;

    if (n == "error" || n == "info") {
        p.setPen(strokePen(c));
        p.drawEllipse(QPointF(12, 12), 9, 9);
        if (n == "error") {
            p.drawLine(QPointF(12, 7.5), QPointF(12, 12.5));
            drawDot(p, {12, 16.2}, 1.25, c);
        } else {
            p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
            drawDot(p, {12, 7.8}, 1.25, c);
        }
    } else if (n == "warning") {
        p.setPen(strokePen(c));
        QPainterPath tri;
        tri.moveTo(12, 3.8);
        tri.lineTo(21.2, 19.6);
        tri.lineTo(2.8, 19.6);
        tri.closeSubpath();
        p.drawPath(tri);
        p.drawLine(QPointF(12, 9.5), QPointF(12, 13.5));
        drawDot(p, {12, 16.6}, 1.2, c);
    } else if (n == "check" || n == "check-filled") {
        const bool filled = n == "check-filled";
        if (filled) {
            drawDot(p, {12, 12}, 10, c);
            // The tick is cut out of the disc.
            p.setCompositionMode(QPainter::CompositionMode_Clear);
            p.setPen(strokePen(Qt::black, 2.2));
        } else {
            p.setPen(strokePen(c));
            p.drawEllipse(QPointF(12, 12), 9, 9);
        }
        QPainterPath tick;
        tick.moveTo(7.8, 12.3);
        tick.lineTo(10.7, 15.2);
        tick.lineTo(16.4, 9.3);
        p.drawPath(tick);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else if (n == "cloud-off") {
        p.setPen(strokePen(c));
        QPainterPath cloud;
        cloud.moveTo(7, 18.5);
        cloud.cubicTo(4.2, 18.5, 2.5, 16.5, 2.5, 14.2);
        cloud.cubicTo(2.5, 11.9, 4.3, 10.1, 6.5, 10);
        cloud.cubicTo(7.3, 7.1, 9.7, 5.3, 12.3, 5.3);
        cloud.cubicTo(15.7, 5.3, 18.4, 7.8, 18.8, 11.1);
        cloud.cubicTo(20.5, 11.5, 21.6, 13, 21.6, 14.7);
        cloud.cubicTo(21.6, 16.8, 19.9, 18.5, 17.8, 18.5);
        cloud.closeSubpath();
        p.drawPath(cloud);
        p.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
    } else if (n == "refresh") {
        p.setPen(strokePen(c));
        QRectF ring(5, 5, 14, 14);
        p.drawArc(ring, 45 * 16, 300 * 16);
        // Arrow head at the start of the arc (upper right).
        const QPointF tip(12 + 7 * std::cos(M_PI / 4), 12 - 7 * std::sin(M_PI / 4));
        QPainterPath head;
        head.moveTo(tip + QPointF(-4.2, -0.6));
        head.lineTo(tip);
        head.lineTo(tip + QPointF(0.6, -4.2));
        p.drawPath(head);
    } else if (n == "chevron-right" || n == "chevron-left") {
        bool left = n == "chevron-left";
        if (_mirror)
            left = !left;
        drawChevron(p, c, left);
    } else if (n == "inbox") {
        p.setPen(strokePen(c));
        QPainterPath box;
        box.moveTo(4, 13);
        box.lineTo(6.5, 5.5);
        box.lineTo(17.5, 5.5);
        box.lineTo(20, 13);
        box.lineTo(20, 18.5);
        box.lineTo(4, 18.5);
        box.closeSubpath();
        p.drawPath(box);
        QPainterPath tray;
        tray.moveTo(4, 13);
        tray.lineTo(8.5, 13);
        tray.lineTo(10, 15.5);
        tray.lineTo(14, 15.5);
        tray.lineTo(15.5, 13);
        tray.lineTo(20, 13);
        p.drawPath(tray);
    } else if (n == "close") {
        p.setPen(strokePen(c, 2.2));
        p.drawLine(QPointF(6.5, 6.5), QPointF(17.5, 17.5));
        p.drawLine(QPointF(17.5, 6.5), QPointF(6.5, 17.5));
    } else if (n == "search") {
        p.setPen(strokePen(c));
        p.drawEllipse(QPointF(10.5, 10.5), 6, 6);
        p.drawLine(QPointF(15, 15), QPointF(20, 20));
    } else if (n == "lock") {
        p.setPen(strokePen(c));
        p.drawRoundedRect(QRectF(5, 10.5, 14, 10), 2.5, 2.5);
        QPainterPath shackle;
        shackle.moveTo(8, 10.5);
        shackle.lineTo(8, 7.5);
        shackle.arcTo(QRectF(8, 3.5, 8, 8), 180, -180);
        shackle.lineTo(16, 10.5);
        p.drawPath(shackle);
    } else if (n == "eye" || n == "eye-off") {
        p.setPen(strokePen(c));
        QPainterPath lid;
        lid.moveTo(2.5, 12);
        lid.quadTo(12, 2.5, 21.5, 12);
        lid.quadTo(12, 21.5, 2.5, 12);
        p.drawPath(lid);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        if (n == "eye-off")
            p.drawLine(QPointF(4, 4), QPointF(20, 20));
    } else if (n == "shield") {
        p.setPen(strokePen(c));
        QPainterPath sh;
        sh.moveTo(12, 3);
        sh.lineTo(19.5, 6);
        sh.cubicTo(19.5, 13, 16.5, 18.5, 12, 21);
        sh.cubicTo(7.5, 18.5, 4.5, 13, 4.5, 6);
        sh.closeSubpath();
        p.drawPath(sh);
        QPainterPath tick;
        tick.moveTo(8.8, 12);
        tick.lineTo(11.2, 14.4);
        tick.lineTo(15.4, 9.8);
        p.drawPath(tick);
    } else if (n == "bolt") {
        p.setPen(strokePen(c));
        QPainterPath b;
        b.moveTo(13.5, 2.5);
        b.lineTo(5.5, 13.5);
        b.lineTo(11.5, 13.5);
        b.lineTo(10.5, 21.5);
        b.lineTo(18.5, 10.5);
        b.lineTo(12.5, 10.5);
        b.closeSubpath();
        p.drawPath(b);
    } else if (n == "devices") {
        p.setPen(strokePen(c));
        p.drawRoundedRect(QRectF(2.5, 5, 13, 9.5), 1.5, 1.5);
        p.drawLine(QPointF(5, 18), QPointF(13, 18));
        p.drawRoundedRect(QRectF(16.5, 8, 5, 11), 1.2, 1.2);
    } else if (n == "sparkle") {
        p.setPen(strokePen(c));
        QPainterPath st;
        st.moveTo(11, 3);
        st.quadTo(11.8, 10.2, 19, 11);
        st.quadTo(11.8, 11.8, 11, 19);
        st.quadTo(10.2, 11.8, 3, 11);
        st.quadTo(10.2, 10.2, 11, 3);
        p.drawPath(st);
        p.drawLine(QPointF(18.5, 16.5), QPointF(18.5, 21));
        p.drawLine(QPointF(16.25, 18.75), QPointF(20.75, 18.75));
    } else if (n == "person") {
        p.setPen(strokePen(c));
        p.drawEllipse(QPointF(12, 8), 3.6, 3.6);
        QPainterPath body;
        body.moveTo(4.8, 20);
        body.cubicTo(5.6, 15.6, 8.4, 13.8, 12, 13.8);
        body.cubicTo(15.6, 13.8, 18.4, 15.6, 19.2, 20);
        p.drawPath(body);
    } else if (n == "priority") {
        // The exclamation mark alone, bold.
        p.setPen(strokePen(c, 3));
        p.drawLine(QPointF(12, 4.5), QPointF(12, 14));
        drawDot(p, {12, 19.2}, 1.8, c);
    } else if (n == "power") {
        p.setPen(strokePen(c, 2.2));
        p.drawArc(QRectF(4.5, 5, 15, 15), 120 * 16, 300 * 16);
        p.drawLine(QPointF(12, 3), QPointF(12, 11.5));
    } else if (n == "logout") {
        p.setPen(strokePen(c));
        QPainterPath door;
        door.moveTo(10, 4);
        door.lineTo(5, 4);
        door.lineTo(5, 20);
        door.lineTo(10, 20);
        p.drawPath(door);
        p.drawLine(QPointF(10, 12), QPointF(20, 12));
        QPainterPath head;
        head.moveTo(16.5, 8.5);
        head.lineTo(20, 12);
        head.lineTo(16.5, 15.5);
        p.drawPath(head);
    } else if (n == "arrow-back") {
        // "Onward" in a right-to-left page: the arrow points to the reading end (left).
        p.setPen(strokePen(c));
        p.drawLine(QPointF(19, 12), QPointF(5, 12));
        QPainterPath head;
        head.moveTo(11, 6);
        head.lineTo(5, 12);
        head.lineTo(11, 18);
        p.drawPath(head);
    } else if (n == "key") {
        p.setPen(strokePen(c));
        p.drawEllipse(QPointF(8, 15.5), 4, 4);
        p.drawLine(QPointF(10.8, 12.7), QPointF(20, 3.5));
        p.drawLine(QPointF(16.5, 7), QPointF(19, 9.5));
        p.drawLine(QPointF(14, 9.5), QPointF(16, 11.5));
    } else if (n == "wifi") {
        p.setPen(strokePen(c));
        p.drawArc(QRectF(2.5, 5, 19, 19), 45 * 16, 90 * 16);
        p.drawArc(QRectF(6, 8.5, 12, 12), 45 * 16, 90 * 16);
        drawDot(p, {12, 17.5}, 1.4, c);
    } else if (n == "phone") {
        p.setPen(strokePen(c));
        p.drawRoundedRect(QRectF(7, 2.5, 10, 19), 2.2, 2.2);
        p.drawLine(QPointF(10.5, 18.5), QPointF(13.5, 18.5));
    } else if (n == "bell") {
        p.setPen(strokePen(c));
        QPainterPath b;
        b.moveTo(5, 17);
        b.lineTo(19, 17);
        b.cubicTo(17.5, 15.5, 17.5, 14, 17.5, 11);
        b.cubicTo(17.5, 7.5, 15, 5, 12, 5);
        b.cubicTo(9, 5, 6.5, 7.5, 6.5, 11);
        b.cubicTo(6.5, 14, 6.5, 15.5, 5, 17);
        p.drawPath(b);
        p.drawLine(QPointF(10.5, 20), QPointF(13.5, 20));
    } else if (n == "tune") {
        p.setPen(strokePen(c));
        p.drawLine(QPointF(4, 7), QPointF(20, 7));
        p.drawLine(QPointF(4, 17), QPointF(20, 17));
        p.setBrush(c);
        p.drawEllipse(QPointF(15, 7), 2.2, 2.2);
        p.drawEllipse(QPointF(9, 17), 2.2, 2.2);
        p.setBrush(Qt::NoBrush);
    } else if (n == "plus") {
        p.setPen(strokePen(c));
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
    }
}

KitSpinner::KitSpinner(QQuickItem* parent)
    : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setImplicitSize(20, 20);
}
void KitSpinner::setColor(const QColor& c) {
    if (c == _color)
        return;
    _color = c;
    emit colorChanged();
    update();
}
void KitSpinner::setStrokeWidth(qreal w) {
    if (qFuzzyCompare(w, _stroke))
        return;
    _stroke = w;
    emit strokeWidthChanged();
    update();
}
void KitSpinner::setPhase(qreal ph) {
    if (qFuzzyCompare(ph, _phase))
        return;
    _phase = ph;
    emit phaseChanged();
    update();
}

void KitSpinner::paint(QPainter* painter) {
    painter->setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height()) - _stroke;
    if (side <= 0)
        return;
    const QRectF r((width() - side) / 2, (height() - side) / 2, side, side);
    QPen pen(_color, _stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter->setPen(pen);
    // The arc breathes between a quarter and three quarters of the ring as it turns.
    const qreal sweep = 90 + 180 * (0.5 - 0.5 * std::cos(_phase * 2 * M_PI));
    const qreal start = 90 - _phase * 720;
    painter->drawArc(r, int(start * 16), int(-sweep * 16));
}

} // namespace quelbor::kit

namespace quelbor::kit {

DiagonalTile::DiagonalTile(QQuickItem* parent)
    : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void DiagonalTile::paint(QPainter* painter) {
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF r(0.5, 0.5, width() - 1, height() - 1);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, _from);
    g.setColorAt(1, _to);
    painter->setBrush(g);
    painter->setPen(_border.alpha() ? QPen(_border, 1) : QPen(Qt::NoPen));
    painter->drawRoundedRect(r, _radius, _radius);
}

} // namespace quelbor::kit
