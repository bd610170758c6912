#include "app/features/billing/billing_glyph.h"

#include <QPainter>
#include <QPainterPath>

namespace quelbor::billing {

namespace {

const QStringList kNames = {"wallet",    "receipt", "plus",      "gift", "arrow-in",     "arrow-out",
                            "hourglass", "clock",   "copy",      "card", "coin",         "calendar",
                            "globe",     "network", "snowflake", "swap", "check-circle", "cross-circle",
                            "add-card",  "warning", "error",     "lock"};

QPen pen(const QColor& c, qreal w = 2.0) {
    QPen p(c, w);
    p.setCapStyle(Qt::RoundCap);
    p.setJoinStyle(Qt::RoundJoin);
    return p;
}

void dot(QPainter& p, QPointF at, qreal r, const QColor& c) {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(at, r, r);
    p.restore();
}

void polyline(QPainter& p, std::initializer_list<QPointF> points) {
    QPainterPath path;
    bool first = true;
    for (const QPointF& pt : points) {
        if (first)
            path.moveTo(pt);
        else
            path.lineTo(pt);
        first = false;
    }
    p.drawPath(path);
}

} // namespace

BillingGlyph::BillingGlyph(QQuickItem* parent)
    : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setImplicitSize(_size, _size);
}

void BillingGlyph::setName(const QString& name) {
    if (name == _name)
        return;
    _name = name;
    emit changed();
    update();
}

void BillingGlyph::setColor(const QColor& c) {
    if (c == _color)
        return;
    _color = c;
    emit changed();
    update();
}

void BillingGlyph::setSize(qreal s) {
    if (qFuzzyCompare(s, _size))
        return;
    _size = s;
    setImplicitSize(s, s);
    emit changed();
    update();
}

bool BillingGlyph::knows(const QString& name) {
    return kNames.contains(name);
}

void BillingGlyph::paint(QPainter* painter) {
    QPainter& p = *painter;
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    p.translate((width() - side) / 2, (height() - side) / 2);
    p.scale(side / 24.0, side / 24.0);
    p.setBrush(Qt::NoBrush);
    const QColor c = _color;
    p.setPen(pen(c));
    const QString& n = _name;

    if (n == "wallet") {
        p.drawRoundedRect(QRectF(3, 6, 18, 13), 3, 3);
        polyline(p, {{5, 6}, {15, 3.5}, {16.5, 6}});
        p.drawRoundedRect(QRectF(14.5, 10.5, 6.5, 4.5), 1.5, 1.5);
        dot(p, {17.2, 12.75}, 0.9, c);
    } else if (n == "receipt") {
        polyline(p, {{6, 3},
                     {6, 21},
                     {8.5, 19.5},
                     {11, 21},
                     {13.5, 19.5},
                     {16, 21},
                     {18.5, 19.5},
                     {18.5, 3},
                     {6, 3}});
        p.drawLine(QPointF(9, 8), QPointF(15.5, 8));
        p.drawLine(QPointF(9, 11.5), QPointF(15.5, 11.5));
        p.drawLine(QPointF(9, 15), QPointF(13, 15));
    } else if (n == "plus") {
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
    } else if (n == "gift") {
        p.drawRoundedRect(QRectF(4, 9, 16, 4), 1.5, 1.5);
        p.drawRoundedRect(QRectF(5.5, 13, 13, 8), 1.5, 1.5);
        p.drawLine(QPointF(12, 9), QPointF(12, 21));
        QPainterPath bow;
        bow.moveTo(12, 9);
        bow.cubicTo(9, 3, 5, 6, 8.5, 9);
        bow.moveTo(12, 9);
        bow.cubicTo(15, 3, 19, 6, 15.5, 9);
        p.drawPath(bow);
    } else if (n == "arrow-in" || n == "arrow-out") {
        // South-west for money coming in, north-east for money going out.
        if (n == "arrow-in") {
            p.drawLine(QPointF(18, 6), QPointF(6, 18));
            polyline(p, {{6, 9}, {6, 18}, {15, 18}});
        } else {
            p.drawLine(QPointF(6, 18), QPointF(18, 6));
            polyline(p, {{9, 6}, {18, 6}, {18, 15}});
        }
    } else if (n == "hourglass") {
        p.drawLine(QPointF(6, 3.5), QPointF(18, 3.5));
        p.drawLine(QPointF(6, 20.5), QPointF(18, 20.5));
        QPainterPath glass;
        glass.moveTo(7.5, 3.5);
        glass.cubicTo(7.5, 9, 12, 9.5, 12, 12);
        glass.cubicTo(12, 14.5, 7.5, 15, 7.5, 20.5);
        glass.moveTo(16.5, 3.5);
        glass.cubicTo(16.5, 9, 12, 9.5, 12, 12);
        glass.cubicTo(12, 14.5, 16.5, 15, 16.5, 20.5);
        p.drawPath(glass);
    } else if (n == "clock") {
        p.drawEllipse(QPointF(12, 12), 9, 9);
        polyline(p, {{12, 7}, {12, 12}, {15.5, 14}});
    } else if (n == "copy") {
        p.drawRoundedRect(QRectF(8.5, 8.5, 12, 12), 2.5, 2.5);
        polyline(p, {{15.5, 5.5}, {15.5, 4.5}, {3.5, 4.5}, {3.5, 15.5}, {5.5, 15.5}});
    } else if (n == "card" || n == "add-card") {
        p.drawRoundedRect(QRectF(3, 5.5, 18, 13), 2.5, 2.5);
        p.drawLine(QPointF(3, 10), QPointF(21, 10));
        if (n == "card") {
            p.drawLine(QPointF(6.5, 14.5), QPointF(10, 14.5));
        } else {
            p.drawLine(QPointF(15.5, 12.5), QPointF(15.5, 17));
            p.drawLine(QPointF(13.25, 14.75), QPointF(17.75, 14.75));
        }
    } else if (n == "coin") {
        p.drawEllipse(QPointF(12, 12), 9, 9);
        QPainterPath b;
        b.moveTo(10, 7.5);
        b.lineTo(10, 16.5);
        b.moveTo(10, 7.5);
        b.lineTo(13.5, 7.5);
        b.cubicTo(16, 7.5, 16, 11.8, 13.5, 11.8);
        b.lineTo(10, 11.8);
        b.moveTo(13.5, 11.8);
        b.cubicTo(16.5, 11.8, 16.5, 16.5, 13.5, 16.5);
        b.lineTo(10, 16.5);
        b.moveTo(11.5, 6);
        b.lineTo(11.5, 7.5);
        b.moveTo(11.5, 16.5);
        b.lineTo(11.5, 18);
        p.setPen(pen(c, 1.7));
        p.drawPath(b);
    } else if (n == "calendar") {
        p.drawRoundedRect(QRectF(3.5, 5, 17, 15.5), 2.5, 2.5);
        p.drawLine(QPointF(3.5, 10), QPointF(20.5, 10));
        p.drawLine(QPointF(8, 3), QPointF(8, 6.5));
        p.drawLine(QPointF(16, 3), QPointF(16, 6.5));
        dot(p, {8.5, 14.5}, 1.1, c);
        dot(p, {12, 14.5}, 1.1, c);
        dot(p, {15.5, 14.5}, 1.1, c);
    } else if (n == "globe") {
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawEllipse(QPointF(12, 12), 4, 9);
        p.drawLine(QPointF(3, 12), QPointF(21, 12));
    } else if (n == "network") {
        p.drawRoundedRect(QRectF(9, 3, 6, 5), 1.2, 1.2);
        p.drawRoundedRect(QRectF(3, 16, 6, 5), 1.2, 1.2);
        p.drawRoundedRect(QRectF(15, 16, 6, 5), 1.2, 1.2);
        polyline(p, {{12, 8}, {12, 12}});
        polyline(p, {{6, 16}, {6, 12}, {18, 12}, {18, 16}});
    } else if (n == "snowflake") {
        for (int k = 0; k < 3; ++k) {
            p.save();
            p.translate(12, 12);
            p.rotate(60 * k);
            p.drawLine(QPointF(0, -9), QPointF(0, 9));
            polyline(p, {{-2.5, -7.5}, {0, -5.5}, {2.5, -7.5}});
            polyline(p, {{-2.5, 7.5}, {0, 5.5}, {2.5, 7.5}});
            p.restore();
        }
    } else if (n == "swap") {
        polyline(p, {{4, 8.5}, {19, 8.5}});
        polyline(p, {{15.5, 5}, {19, 8.5}, {15.5, 12}});
        polyline(p, {{20, 15.5}, {5, 15.5}});
        polyline(p, {{8.5, 12}, {5, 15.5}, {8.5, 19}});
    } else if (n == "check-circle") {
        p.drawEllipse(QPointF(12, 12), 9, 9);
        polyline(p, {{8, 12.3}, {10.8, 15}, {16, 9.5}});
    } else if (n == "cross-circle") {
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(9, 9), QPointF(15, 15));
        p.drawLine(QPointF(15, 9), QPointF(9, 15));
    } else if (n == "warning") {
        QPainterPath t;
        t.moveTo(12, 3.5);
        t.lineTo(21, 19.5);
        t.lineTo(3, 19.5);
        t.closeSubpath();
        p.drawPath(t);
        p.drawLine(QPointF(12, 9.5), QPointF(12, 13.5));
        dot(p, {12, 16.5}, 1.2, c);
    } else if (n == "error") {
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 7.5), QPointF(12, 12.5));
        dot(p, {12, 16.2}, 1.25, c);
    } else if (n == "lock") {
        p.drawRoundedRect(QRectF(5, 10.5, 14, 10), 2.5, 2.5);
        QPainterPath shackle;
        shackle.moveTo(8, 10.5);
        shackle.lineTo(8, 7.5);
        shackle.cubicTo(8, 2.5, 16, 2.5, 16, 7.5);
        shackle.lineTo(16, 10.5);
        p.drawPath(shackle);
    }
}

} // namespace quelbor::billing
