#include "app/features/social/support_glyph.h"

#include <QPainter>
#include <QPainterPath>

#include <functional>
#include <map>

namespace quelbor {

namespace {

using Draw = std::function<void(QPainter&, const QColor&)>;

void path(QPainter& p, std::initializer_list<QPointF> pts, bool closed = false) {
    QPainterPath line;
    bool first = true;
    for (const auto& pt : pts) {
        if (first)
            line.moveTo(pt);
        else
            line.lineTo(pt);
        first = false;
    }
    if (closed)
        line.closeSubpath();
    p.drawPath(line);
}

void dot(QPainter& p, QPointF at, qreal r, const QColor& c) {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(at, r, r);
    p.restore();
}

// A speech bubble with its tail at the lower start corner.
QPainterPath bubble(QRectF box, qreal r, bool tailLeft) {
    QPainterPath b;
    b.addRoundedRect(box, r, r);
    QPainterPath tail;
    const qreal x = tailLeft ? box.left() + 4 : box.right() - 4;
    const qreal dx = tailLeft ? -1.5 : 1.5;
    tail.moveTo(x, box.bottom() - 1);
    tail.lineTo(x + dx, box.bottom() + 3.5);
    tail.lineTo(x + (tailLeft ? 4.5 : -4.5), box.bottom() - 1);
    return b.united(tail);
}

const std::map<QString, Draw>& table() {
    static const std::map<QString, Draw> t{
        {"send",
         [](QPainter& p, const QColor&) {
             path(p, {{21, 3}, {3, 10.5}, {10, 13.5}, {13.5, 21}, {21, 3}}, true);
             path(p, {{21, 3}, {10, 13.5}});
         }},
        {"camera",
         [](QPainter& p, const QColor& c) {
             p.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 5, 5);
             p.drawEllipse(QPointF(12, 12), 4, 4);
             dot(p, {17, 7}, 1.1, c);
         }},
        {"forum",
         [](QPainter& p, const QColor&) {
             p.drawPath(bubble(QRectF(2.5, 4, 13, 9), 3, true));
             path(p, {{18.5, 8.5}, {21.5, 8.5}, {21.5, 16.5}, {20, 16.5}, {20, 19.5}, {16.5, 16.5}, {10, 16.5},
                      {10, 15.5}});
         }},
        {"at",
         [](QPainter& p, const QColor&) {
             p.drawEllipse(QPointF(12, 12), 3.8, 3.8);
             QPainterPath a;
             a.moveTo(15.8, 8.5);
             a.lineTo(15.8, 13.5);
             a.cubicTo(15.8, 16.5, 20.5, 16.5, 20.5, 12.5);
             a.cubicTo(20.5, 7, 16.5, 3.5, 12, 3.5);
             a.cubicTo(7, 3.5, 3.5, 7.5, 3.5, 12);
             a.cubicTo(3.5, 17, 7.5, 20.5, 12, 20.5);
             a.cubicTo(13.8, 20.5, 15.4, 20, 16.8, 19.2);
             p.drawPath(a);
         }},
        {"play",
         [](QPainter& p, const QColor&) {
             p.drawRoundedRect(QRectF(2.5, 5, 19, 14), 4, 4);
             path(p, {{10, 9}, {15, 12}, {10, 15}}, true);
         }},
        {"globe",
         [](QPainter& p, const QColor&) {
             p.drawEllipse(QPointF(12, 12), 9, 9);
             p.drawEllipse(QRectF(8, 3, 8, 18));
             path(p, {{3, 12}, {21, 12}});
         }},
        {"paperclip",
         [](QPainter& p, const QColor&) {
             QPainterPath c;
             c.moveTo(15.5, 7.5);
             c.lineTo(8.8, 14.2);
             c.cubicTo(7.6, 15.4, 9.4, 17.2, 10.6, 16);
             c.lineTo(18, 8.6);
             c.cubicTo(20.4, 6.2, 16.8, 2.6, 14.4, 5);
             c.lineTo(6.6, 12.8);
             c.cubicTo(3, 16.4, 8.4, 21.8, 12, 18.2);
             c.lineTo(18.5, 11.7);
             p.drawPath(c);
         }},
        {"chat",
         [](QPainter& p, const QColor& c) {
             p.drawPath(bubble(QRectF(3, 4, 18, 13), 4, true));
             for (qreal x : {8.0, 12.0, 16.0})
                 dot(p, {x, 10.5}, 1.1, c);
         }},
        {"support-agent",
         [](QPainter& p, const QColor&) {
             p.drawEllipse(QPointF(12, 11), 4, 4);
             p.drawArc(QRectF(4, 3, 16, 16), 0, 180 * 16);
             p.drawRoundedRect(QRectF(3, 10, 3, 6), 1.5, 1.5);
             p.drawRoundedRect(QRectF(18, 10, 3, 6), 1.5, 1.5);
             path(p, {{19.5, 16}, {19.5, 18}, {14, 20}});
             p.drawArc(QRectF(6, 16, 12, 10), 30 * 16, 120 * 16);
         }},
        {"checklist",
         [](QPainter& p, const QColor&) {
             path(p, {{3.5, 6.5}, {5, 8}, {8, 5}});
             path(p, {{3.5, 12.5}, {5, 14}, {8, 11}});
             path(p, {{3.5, 18.5}, {5, 20}, {8, 17}});
             for (qreal y : {6.5, 12.5, 18.5})
                 path(p, {{11, y}, {20.5, y}});
         }},
        {"check-circle",
         [](QPainter& p, const QColor&) {
             p.drawEllipse(QPointF(12, 12), 9, 9);
             path(p, {{8, 12.2}, {10.8, 15}, {16.2, 9.4}});
         }},
        {"circle", [](QPainter& p, const QColor&) { p.drawEllipse(QPointF(12, 12), 9, 9); }},
        {"pending",
         [](QPainter& p, const QColor& c) {
             p.drawEllipse(QPointF(12, 12), 9, 9);
             for (qreal x : {8.0, 12.0, 16.0})
                 dot(p, {x, 12}, 1.2, c);
         }},
        {"premium",
         [](QPainter& p, const QColor&) {
             path(p, {{4, 18}, {3, 8}, {8, 12}, {12, 5}, {16, 12}, {21, 8}, {20, 18}}, true);
         }},
        {"megaphone",
         [](QPainter& p, const QColor&) {
             path(p, {{4, 9.5}, {8.5, 9.5}, {18, 4.5}, {18, 19.5}, {8.5, 14.5}, {4, 14.5}}, true);
             path(p, {{7, 14.5}, {8.5, 20}, {11, 20}, {10.2, 15.6}});
             path(p, {{20.5, 10}, {20.5, 14}});
         }},
        {"download",
         [](QPainter& p, const QColor&) {
             path(p, {{12, 3.5}, {12, 15}});
             path(p, {{7.5, 10.5}, {12, 15}, {16.5, 10.5}});
             path(p, {{4, 16.5}, {4, 20}, {20, 20}, {20, 16.5}});
         }},
    };
    return t;
}

} // namespace

SupportGlyph::SupportGlyph(QQuickItem* parent)
    : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setImplicitSize(_size, _size);
}

QStringList SupportGlyph::names() {
    QStringList out;
    for (const auto& entry : table())
        out << entry.first;
    return out;
}

void SupportGlyph::setName(const QString& n) {
    if (n == _name)
        return;
    _name = n;
    emit changed();
    update();
}

void SupportGlyph::setColor(const QColor& c) {
    if (c == _color)
        return;
    _color = c;
    emit changed();
    update();
}

void SupportGlyph::setSize(qreal s) {
    if (qFuzzyCompare(s, _size))
        return;
    _size = s;
    setImplicitSize(s, s);
    emit changed();
    update();
}

void SupportGlyph::paint(QPainter* painter) {
    const auto it = table().find(_name);
    if (it == table().end())
        return;
    QPainter& p = *painter;
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    p.translate((width() - side) / 2, (height() - side) / 2);
    p.scale(side / 24.0, side / 24.0);
    QPen pen(_color, 1.9);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    it->second(p, _color);
}

} // namespace quelbor
