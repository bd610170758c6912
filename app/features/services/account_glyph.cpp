#include "app/features/services/account_glyph.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <functional>
#include <map>

namespace quelbor {

namespace {

using Draw = std::function<void(QPainter&, const QColor&)>;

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
void lines(QPainter& p, std::initializer_list<QPointF> pts) {
    QPainterPath path;
    bool first = true;
    for (const auto& pt : pts) {
        if (first)
            path.moveTo(pt);
        else
            path.lineTo(pt);
        first = false;
    }
    p.drawPath(path);
}
void arcs(QPainter& p, QPointF c, std::initializer_list<qreal> radii, qreal from, qreal span) {
    for (qreal r : radii)
        p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), static_cast<int>(from * 16),
                  static_cast<int>(span * 16));
}

// A speech bubble with its tail at the lower left corner.
QPainterPath bubble(QRectF box, qreal r) {
    QPainterPath b;
    b.addRoundedRect(box, r, r);
    QPainterPath tail;
    tail.moveTo(box.left() + 4, box.bottom() - 1);
    tail.lineTo(box.left() + 2.5, box.bottom() + 3.5);
    tail.lineTo(box.left() + 8.5, box.bottom() - 1);
    return b.united(tail);
}

const std::map<QString, Draw>& table() {
    static const std::map<QString, Draw> t = [] {
        std::map<QString, Draw> d{
            {"devices",
             [](QPainter& p, const QColor&) {
                 p.drawRoundedRect(QRectF(3, 5, 13, 10), 2, 2);
                 lines(p, {{6, 19}, {13, 19}});
                 p.drawRoundedRect(QRectF(17, 8, 4.5, 11), 1.5, 1.5);
             }},
            {"desktop",
             [](QPainter& p, const QColor&) {
                 p.drawRoundedRect(QRectF(3, 4, 18, 12), 2, 2);
                 lines(p, {{12, 16}, {12, 20}});
                 lines(p, {{8, 20}, {16, 20}});
             }},
            {"phone-android",
             [](QPainter& p, const QColor& c) {
                 p.drawRoundedRect(QRectF(7, 3, 10, 18), 2.5, 2.5);
                 dot(p, {12, 17.5}, 1, c);
             }},
            {"phone-iphone",
             [](QPainter& p, const QColor&) {
                 p.drawRoundedRect(QRectF(7, 3, 10, 18), 3, 3);
                 lines(p, {{10.5, 5.5}, {13.5, 5.5}});
             }},
            {"router",
             [](QPainter& p, const QColor& c) {
                 p.drawRoundedRect(QRectF(3, 13, 18, 7), 2, 2);
                 dot(p, {7, 16.5}, 1, c);
                 dot(p, {10.5, 16.5}, 1, c);
                 lines(p, {{17, 13}, {17, 9}});
                 arcs(p, {17, 9}, {3.5}, 30, 120);
             }},
            {"eye",
             [](QPainter& p, const QColor&) {
                 QPainterPath e;
                 e.moveTo(2.5, 12);
                 e.quadTo(12, 3, 21.5, 12);
                 e.quadTo(12, 21, 2.5, 12);
                 p.drawPath(e);
                 p.drawEllipse(QPointF(12, 12), 3, 3);
             }},
            {"eye-off",
             [](QPainter& p, const QColor&) {
                 QPainterPath e;
                 e.moveTo(2.5, 12);
                 e.quadTo(12, 3, 21.5, 12);
                 e.quadTo(12, 21, 2.5, 12);
                 p.drawPath(e);
                 lines(p, {{4, 4}, {20, 20}});
             }},
            {"copy",
             [](QPainter& p, const QColor&) {
                 p.drawRoundedRect(QRectF(8, 8, 12, 12), 2, 2);
                 lines(p, {{16, 5}, {6, 5}, {4.5, 6.5}, {4.5, 16}});
             }},
            {"more",
             [](QPainter& p, const QColor& c) {
                 for (qreal y : {6.0, 12.0, 18.0})
                     dot(p, {12, y}, 1.6, c);
             }},
            {"bulb",
             [](QPainter& p, const QColor&) {
                 QPainterPath b;
                 b.moveTo(9, 16);
                 b.cubicTo(4, 12, 6, 3.5, 12, 3.5);
                 b.cubicTo(18, 3.5, 20, 12, 15, 16);
                 b.lineTo(9, 16);
                 p.drawPath(b);
                 lines(p, {{9.5, 19}, {14.5, 19}});
                 lines(p, {{10.5, 21.5}, {13.5, 21.5}});
             }},
            {"location",
             [](QPainter& p, const QColor&) {
                 QPainterPath m;
                 m.moveTo(12, 21);
                 m.cubicTo(5, 13, 5, 9.5, 5, 9.5);
                 m.cubicTo(5, 5.5, 8, 3, 12, 3);
                 m.cubicTo(16, 3, 19, 5.5, 19, 9.5);
                 m.cubicTo(19, 9.5, 19, 13, 12, 21);
                 p.drawPath(m);
                 p.drawEllipse(QPointF(12, 9.5), 2.5, 2.5);
             }},
            {"wifi",
             [](QPainter& p, const QColor& c) {
                 arcs(p, {12, 19}, {5, 9.5, 14}, 45, 90);
                 dot(p, {12, 19}, 1.4, c);
             }},
            {"wifi-off",
             [](QPainter& p, const QColor& c) {
                 arcs(p, {12, 19}, {5, 9.5, 14}, 45, 90);
                 dot(p, {12, 19}, 1.4, c);
                 lines(p, {{4, 4}, {20, 20}});
             }},
            {"delete",
             [](QPainter& p, const QColor&) {
                 lines(p, {{4, 7}, {20, 7}});
                 lines(p, {{9, 7}, {9, 4.5}, {15, 4.5}, {15, 7}});
                 lines(p, {{6, 7}, {7, 20}, {17, 20}, {18, 7}});
                 lines(p, {{10.5, 11}, {10.5, 16}});
                 lines(p, {{13.5, 11}, {13.5, 16}});
             }},
            {"tune",
             [](QPainter& p, const QColor& c) {
                 for (qreal y : {6.0, 12.0, 18.0})
                     lines(p, {{4, y}, {20, y}});
                 dot(p, {15, 6}, 2.2, c);
                 dot(p, {8, 12}, 2.2, c);
                 dot(p, {14, 18}, 2.2, c);
             }},
            {"lock-outline",
             [](QPainter& p, const QColor&) {
                 p.drawRoundedRect(QRectF(5, 10.5, 14, 10), 2, 2);
                 lines(p, {{8, 10.5}, {8, 7.5}});
                 arcs(p, {12, 7.5}, {4}, 0, 180);
                 lines(p, {{16, 7.5}, {16, 10.5}});
             }},
            {"infinity",
             [](QPainter& p, const QColor&) {
                 QPainterPath i;
                 i.moveTo(12, 12);
                 i.cubicTo(9, 8, 4, 8, 4, 12);
                 i.cubicTo(4, 16, 9, 16, 12, 12);
                 i.cubicTo(15, 8, 20, 8, 20, 12);
                 i.cubicTo(20, 16, 15, 16, 12, 12);
                 p.drawPath(i);
             }},
            {"star",
             [](QPainter& p, const QColor& c) {
                 QPainterPath s;
                 for (int k = 0; k < 10; ++k) {
                     const qreal r = k % 2 ? 4 : 9;
                     const qreal a = M_PI / 2 + k * M_PI / 5;
                     const QPointF pt(12 + r * std::cos(a), 12.5 - r * std::sin(a));
                     k ? s.lineTo(pt) : s.moveTo(pt);
                 }
                 s.closeSubpath();
                 p.setBrush(c);
                 p.drawPath(s);
                 p.setBrush(Qt::NoBrush);
             }},
            {"pin",
             [](QPainter& p, const QColor&) {
                 lines(p, {{9, 4}, {15, 4}});
                 lines(p, {{10, 4}, {10, 10}, {7, 14}, {17, 14}, {14, 10}, {14, 4}});
                 lines(p, {{12, 14}, {12, 20}});
             }},
            {"alt-route",
             [](QPainter& p, const QColor&) {
                 lines(p, {{12, 21}, {12, 12}, {6, 6}});
                 lines(p, {{12, 12}, {18, 6}});
                 lines(p, {{6, 10}, {6, 6}, {10, 6}});
                 lines(p, {{14, 6}, {18, 6}, {18, 10}});
             }},
            {"filter",
             [](QPainter& p, const QColor&) {
                 lines(p, {{4, 5}, {20, 5}, {14, 12.5}, {14, 19}, {10, 20.5}, {10, 12.5}, {4, 5}});
             }},
            {"privacy",
             [](QPainter& p, const QColor&) {
                 QPainterPath s;
                 s.moveTo(12, 3);
                 s.lineTo(19.5, 6);
                 s.cubicTo(19.5, 14, 16, 18.5, 12, 21);
                 s.cubicTo(8, 18.5, 4.5, 14, 4.5, 6);
                 s.closeSubpath();
                 p.drawPath(s);
                 lines(p, {{9, 12}, {11, 14}, {15, 10}});
             }},
            {"history",
             [](QPainter& p, const QColor&) {
                 arcs(p, {12, 12}, {8.5}, -200, 290);
                 lines(p, {{3.5, 8}, {4, 11.5}, {7.5, 10.5}});
                 lines(p, {{12, 7.5}, {12, 12}, {15, 14}});
             }},
            {"hourglass",
             [](QPainter& p, const QColor&) {
                 lines(p, {{6, 3.5}, {18, 3.5}});
                 lines(p, {{6, 20.5}, {18, 20.5}});
                 lines(p, {{7.5, 3.5}, {7.5, 7}, {12, 12}, {7.5, 17}, {7.5, 20.5}});
                 lines(p, {{16.5, 3.5}, {16.5, 7}, {12, 12}, {16.5, 17}, {16.5, 20.5}});
             }},
            {"block",
             [](QPainter& p, const QColor&) {
                 p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
                 lines(p, {{6, 6}, {18, 18}});
             }},
            {"swap",
             [](QPainter& p, const QColor&) {
                 lines(p, {{4, 8}, {19, 8}});
                 lines(p, {{15, 4}, {19, 8}, {15, 12}});
                 lines(p, {{20, 16}, {5, 16}});
                 lines(p, {{9, 12}, {5, 16}, {9, 20}});
             }},
            {"bolt",
             [](QPainter& p, const QColor&) {
                 lines(p, {{13, 3}, {6, 13.5}, {11.5, 13.5}, {10.5, 21}, {18, 10}, {12.5, 10}, {13, 3}});
             }},
            {"gamepad",
             [](QPainter& p, const QColor& c) {
                 p.drawRoundedRect(QRectF(2.5, 7, 19, 10.5), 5, 5);
                 lines(p, {{7.5, 10}, {7.5, 14.5}});
                 lines(p, {{5.25, 12.25}, {9.75, 12.25}});
                 dot(p, {15.5, 11}, 1.2, c);
                 dot(p, {18, 13.5}, 1.2, c);
             }},
            {"verified",
             [](QPainter& p, const QColor&) {
                 QPainterPath s;
                 for (int k = 0; k < 16; ++k) {
                     const qreal r = k % 2 ? 7.5 : 9.5;
                     const qreal a = k * M_PI / 8;
                     const QPointF pt(12 + r * std::cos(a), 12 + r * std::sin(a));
                     k ? s.lineTo(pt) : s.moveTo(pt);
                 }
                 s.closeSubpath();
                 p.drawPath(s);
                 lines(p, {{8.5, 12}, {11, 14.5}, {15.5, 9.5}});
             }},
            {"help",
             [](QPainter& p, const QColor& c) {
                 p.drawEllipse(QPointF(12, 12), 9, 9);
                 QPainterPath q;
                 q.moveTo(9.5, 9.5);
                 q.cubicTo(9.5, 6.5, 14.5, 6.5, 14.5, 9.5);
                 q.cubicTo(14.5, 11.5, 12, 11.5, 12, 13.5);
                 p.drawPath(q);
                 dot(p, {12, 16.8}, 1.2, c);
             }},
            {"arrow",
             [](QPainter& p, const QColor&) {
                 lines(p, {{19, 12}, {5, 12}});
                 lines(p, {{10, 7}, {5, 12}, {10, 17}});
             }},
            {"apps",
             [](QPainter& p, const QColor& c) {
                 for (qreal x : {6.0, 12.0, 18.0})
                     for (qreal y : {6.0, 12.0, 18.0})
                         dot(p, {x, y}, 1.8, c);
             }},
            {"monitor-heart",
             [](QPainter& p, const QColor&) {
                 p.drawRoundedRect(QRectF(3, 5, 18, 14), 2, 2);
                 lines(p, {{5, 12}, {9, 12}, {10.5, 9}, {13, 15}, {14.5, 12}, {19, 12}});
             }},
            {"globe",
             [](QPainter& p, const QColor&) {
                 p.drawEllipse(QPointF(12, 12), 9, 9);
                 p.drawEllipse(QRectF(8, 3, 8, 18));
                 lines(p, {{3, 12}, {21, 12}});
             }},
            {"cloud",
             [](QPainter& p, const QColor&) {
                 QPainterPath c;
                 c.moveTo(7, 18.5);
                 c.cubicTo(2, 18.5, 2, 11.5, 7, 11.5);
                 c.cubicTo(7.5, 5, 16.5, 5, 17, 10.5);
                 c.cubicTo(22, 10.5, 22, 18.5, 17, 18.5);
                 c.closeSubpath();
                 p.drawPath(c);
             }},
            {"groups",
             [](QPainter& p, const QColor&) {
                 p.drawEllipse(QPointF(12, 8), 3, 3);
                 arcs(p, {12, 19}, {6}, 0, 180);
                 p.drawEllipse(QPointF(5.5, 10), 2, 2);
                 p.drawEllipse(QPointF(18.5, 10), 2, 2);
             }},
            {"crosshair",
             [](QPainter& p, const QColor& c) {
                 p.drawEllipse(QPointF(12, 12), 7, 7);
                 for (auto [a, b] : {std::pair{QPointF(12, 2.5), QPointF(12, 6)},
                                     {QPointF(12, 18), QPointF(12, 21.5)},
                                     {QPointF(2.5, 12), QPointF(6, 12)},
                                     {QPointF(18, 12), QPointF(21.5, 12)}})
                     lines(p, {a, b});
                 dot(p, {12, 12}, 1.6, c);
             }},
            {"sparkles",
             [](QPainter& p, const QColor&) {
                 lines(p, {{10, 4},
                           {11.5, 9.5},
                           {17, 11},
                           {11.5, 12.5},
                           {10, 18},
                           {8.5, 12.5},
                           {3, 11},
                           {8.5, 9.5},
                           {10, 4}});
                 lines(p, {{18, 15}, {18, 21}});
                 lines(p, {{15, 18}, {21, 18}});
             }},
            {"play-circle",
             [](QPainter& p, const QColor&) {
                 p.drawEllipse(QPointF(12, 12), 9, 9);
                 lines(p, {{10, 8.5}, {15.5, 12}, {10, 15.5}, {10, 8.5}});
             }},
            {"tv",
             [](QPainter& p, const QColor&) {
                 p.drawRoundedRect(QRectF(3, 6, 18, 12), 2, 2);
                 lines(p, {{8, 21}, {16, 21}});
                 lines(p, {{9, 2.5}, {12, 6}, {15, 2.5}});
             }},
            {"mic",
             [](QPainter& p, const QColor&) {
                 p.drawRoundedRect(QRectF(9, 3, 6, 11), 3, 3);
                 arcs(p, {12, 11}, {6}, 180, 180);
                 lines(p, {{12, 17}, {12, 21}});
             }},
            {"terminal",
             [](QPainter& p, const QColor&) {
                 p.drawRoundedRect(QRectF(3, 4.5, 18, 15), 2, 2);
                 lines(p, {{7, 9.5}, {10, 12}, {7, 14.5}});
                 lines(p, {{12, 15}, {17, 15}});
             }},
            {"savings",
             [](QPainter& p, const QColor&) {
                 p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
                 lines(p, {{12, 7}, {12, 17}});
                 lines(p, {{14.5, 9},
                           {10.5, 9},
                           {9.5, 10.5},
                           {10.5, 12},
                           {13.5, 12},
                           {14.5, 13.5},
                           {13.5, 15},
                           {9.5, 15}});
             }},
            {"flag",
             [](QPainter& p, const QColor&) {
                 lines(p, {{5, 21}, {5, 4}});
                 lines(p, {{5, 4.5}, {18, 4.5}, {15, 8.5}, {18, 12.5}, {5, 12.5}});
             }},
            {"premium",
             [](QPainter& p, const QColor&) {
                 lines(p, {{4, 18}, {3, 8}, {8, 12}, {12, 5}, {16, 12}, {21, 8}, {20, 18}, {4, 18}});
             }},
        };
        // The service marks' names for the same drawings.
        d.emplace("verified-user", d.at("privacy"));
        d.emplace("public", d.at("globe"));
        // The support and community views: channels, chat, checklist marks.
        d.insert({
            {"send",
             [](QPainter& p, const QColor&) {
                 lines(p, {{21, 3}, {3, 10.5}, {10, 13.5}, {13.5, 21}, {21, 3}});
                 lines(p, {{21, 3}, {10, 13.5}});
             }},
            {"camera",
             [](QPainter& p, const QColor& c) {
                 p.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 5, 5);
                 p.drawEllipse(QPointF(12, 12), 4, 4);
                 dot(p, {17, 7}, 1.1, c);
             }},
            {"forum",
             [](QPainter& p, const QColor&) {
                 p.drawPath(bubble(QRectF(2.5, 4, 13, 9), 3));
                 lines(p, {{18.5, 8.5},
                           {21.5, 8.5},
                           {21.5, 16.5},
                           {20, 16.5},
                           {20, 19.5},
                           {16.5, 16.5},
                           {10, 16.5},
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
                 lines(p, {{10, 9}, {15, 12}, {10, 15}, {10, 9}});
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
                 p.drawPath(bubble(QRectF(3, 4, 18, 13), 4));
                 for (qreal x : {8.0, 12.0, 16.0})
                     dot(p, {x, 10.5}, 1.1, c);
             }},
            {"support-agent",
             [](QPainter& p, const QColor&) {
                 p.drawEllipse(QPointF(12, 11), 4, 4);
                 arcs(p, {12, 11}, {8}, 0, 180);
                 p.drawRoundedRect(QRectF(3, 10, 3, 6), 1.5, 1.5);
                 p.drawRoundedRect(QRectF(18, 10, 3, 6), 1.5, 1.5);
                 lines(p, {{19.5, 16}, {19.5, 18}, {14, 20}});
                 arcs(p, {12, 21}, {6}, 30, 120);
             }},
            {"checklist",
             [](QPainter& p, const QColor&) {
                 for (qreal y : {6.5, 12.5, 18.5}) {
                     lines(p, {{3.5, y}, {5, y + 1.5}, {8, y - 1.5}});
                     lines(p, {{11, y}, {20.5, y}});
                 }
             }},
            {"check-circle",
             [](QPainter& p, const QColor&) {
                 p.drawEllipse(QPointF(12, 12), 9, 9);
                 lines(p, {{8, 12.2}, {10.8, 15}, {16.2, 9.4}});
             }},
            {"circle", [](QPainter& p, const QColor&) { p.drawEllipse(QPointF(12, 12), 9, 9); }},
            {"pending",
             [](QPainter& p, const QColor& c) {
                 p.drawEllipse(QPointF(12, 12), 9, 9);
                 for (qreal x : {8.0, 12.0, 16.0})
                     dot(p, {x, 12}, 1.2, c);
             }},
            {"megaphone",
             [](QPainter& p, const QColor&) {
                 lines(p, {{4, 9.5}, {8.5, 9.5}, {18, 4.5}, {18, 19.5}, {8.5, 14.5}, {4, 14.5}, {4, 9.5}});
                 lines(p, {{7, 14.5}, {8.5, 20}, {11, 20}, {10.2, 15.6}});
                 lines(p, {{20.5, 10}, {20.5, 14}});
             }},
            {"download",
             [](QPainter& p, const QColor&) {
                 lines(p, {{12, 3.5}, {12, 15}});
                 lines(p, {{7.5, 10.5}, {12, 15}, {16.5, 10.5}});
                 lines(p, {{4, 16.5}, {4, 20}, {20, 20}, {20, 16.5}});
             }},
        });
        return d;
    }();
    return t;
}

} // namespace

AccountGlyph::AccountGlyph(QQuickItem* parent)
    : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setImplicitSize(_size, _size);
}

const QStringList& AccountGlyph::names() {
    static const QStringList n = [] {
        QStringList l;
        for (const auto& [k, v] : table())
            l << k;
        return l;
    }();
    return n;
}

void AccountGlyph::setName(const QString& n) {
    if (n == _name)
        return;
    _name = n;
    emit changed();
    update();
}
void AccountGlyph::setColor(const QColor& c) {
    if (c == _color)
        return;
    _color = c;
    emit changed();
    update();
}
void AccountGlyph::setSize(qreal s) {
    if (qFuzzyCompare(s, _size))
        return;
    _size = s;
    setImplicitSize(s, s);
    emit changed();
    update();
}

void AccountGlyph::paint(QPainter* painter) {
    const auto it = table().find(_name);
    if (it == table().end())
        return;
    painter->save();
    painter->scale(width() / 24.0, height() / 24.0);
    painter->setPen(pen(_color));
    painter->setBrush(Qt::NoBrush);
    it->second(*painter, _color);
    painter->restore();
}

} // namespace quelbor
