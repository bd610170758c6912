/*
 * Paints the desktop kit's custom graphics with QPainter: a soft glow around a point, a gauge ring
 * and a live line chart. Property setters store a value, signal the change and, where it affects
 * the picture, request a repaint; the paint methods then derive everything from the stored fields.
 * For the chart, setSeries parses the data and restarts a tween when the values differ, and the
 * tween moves _t, which slides the newest sample in. Painting and pointsOf both go through the
 * stateless ChartGeometry functions, so reported points match drawn ones.
 */
#include "app/desktop/widgets/desk_painters.h"

#include "app/ui_kit/app_colors.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>

namespace quelbor::desk {

using kit::withOpacity;

namespace {
// Entries that do not convert to a valid colour are dropped, so the result can be shorter than the
// input, or empty.
QList<QColor> colorList(const QVariantList& list) {
    QList<QColor> out;
    for (const auto& v : list) {
        const QColor c = v.value<QColor>();
        if (c.isValid())
            out.append(c);
    }
    return out;
}
} // namespace

// --- Reveal -----------------------------------------------------------------

Reveal::Reveal(QQuickItem* parent)
    : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void Reveal::setPosition(QPointF p) {
    if (replaced(_position, p)) {
        emit changed();
        update();
    }
}
void Reveal::setColor(const QColor& c) {
    if (replaced(_color, c)) {
        emit changed();
        update();
    }
}
void Reveal::setRadius(qreal r) {
    if (replaced(_radius, r)) {
        emit changed();
        update();
    }
}

// Draws a radial fade of radius reach around _position, cut to the item's rounded rectangle.
void Reveal::paint(QPainter* p) {
    if (_color.alpha() == 0)
        return;
    p->setRenderHint(QPainter::Antialiasing);
    // The circle can extend past the item, so without this clip the glow would spill over the
    // rounded corners.
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, width(), height()), _radius, _radius);
    p->setClipPath(clip);
    // The gradient has the same radius as the ellipse drawn below, so the colour has faded to
    // nothing at its edge and no rim shows.
    QRadialGradient g(_position, reach);
    g.setColorAt(0, _color);
    g.setColorAt(1, withOpacity(_color, 0));
    p->setPen(Qt::NoPen);
    p->setBrush(g);
    p->drawEllipse(_position, reach, reach);
}

// --- RingPainter ------------------------------------------------------------

RingPainter::RingPainter(QQuickItem* parent)
    : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void RingPainter::setValue(qreal v) {
    v = std::clamp(v, 0.0, 1.0);
    // qFuzzyCompare is a relative test and is useless when one side is zero; adding 1 to both
    // keeps it meaningful over the whole 0 to 1 range.
    if (qFuzzyCompare(1 + v, 1 + _value))
        return;
    _value = v;
    emit changed();
    update();
}
QVariantList RingPainter::colors() const {
    QVariantList out;
    for (const auto& c : _colors)
        out.append(c);
    return out;
}
void RingPainter::setColors(const QVariantList& colors) {
    // Compared after filtering, so a list that differs only in invalid entries counts as
    // unchanged.
    const auto next = colorList(colors);
    if (replaced(_colors, next)) {
        emit changed();
        update();
    }
}
void RingPainter::setStroke(qreal s) {
    if (replaced(_stroke, s)) {
        emit changed();
        update();
    }
}
void RingPainter::setTrackColor(const QColor& c) {
    if (replaced(_track, c)) {
        emit changed();
        update();
    }
}

void RingPainter::paint(QPainter* p) {
    p->setRenderHint(QPainter::Antialiasing);
    const qreal size = std::min(width(), height());
    // A pen is centred on its path, so half the stroke lies outside the radius: size 100 with
    // stroke 10 gives r = 45 and an outer edge at 50, just inside the item.
    const qreal r = (size - _stroke) / 2;
    if (r <= 0)
        return;
    const QPointF c(width() / 2, height() / 2);
    const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
    p->setBrush(Qt::NoBrush);
    p->setPen(QPen(_track, _stroke));
    p->drawEllipse(box);
    // The track is already drawn, so an empty gauge still shows its full ring. Returning here also
    // keeps the round caps from painting a dot at zero.
    if (_value <= 0 || _colors.isEmpty())
        return;
    // The sweep runs clockwise from the left (the top, turned a further quarter
    // back); Qt's conical gradient runs counter-clockwise, so stops are mirrored.
    QConicalGradient g(c, 180);
    // A single colour is doubled because the loop divides by the stop count minus one. Three
    // colours land at 1, 0.5 and 0.
    const QList<QColor> stops = _colors.size() == 1 ? QList<QColor>{_colors[0], _colors[0]} : _colors;
    for (int i = 0; i < stops.size(); ++i)
        g.setColorAt(1.0 - qreal(i) / (stops.size() - 1), stops[i]);
    QPen pen(QBrush(g), _stroke);
    pen.setCapStyle(Qt::RoundCap);
    p->setPen(pen);
    // A full ring is drawn as a closed ellipse, with no caps meeting at the top. Otherwise drawArc
    // takes sixteenths of a degree, and a negative span runs clockwise: from the top, 0.25 gives
    // -1440, a quarter turn.
    if (_value >= 1)
        p->drawEllipse(box);
    else
        p->drawArc(box, 90 * 16, -qRound(_value * 360 * 16));
}

// --- ChartGeometry ----------------------------------------------------------

qreal ChartGeometry::peakOf(const QList<QList<qreal>>& series) {
    // Starting at 1 keeps the later division by the peak away from zero for empty or all-zero
    // data, and keeps tiny values from filling the height.
    qreal peak = 1;
    for (const auto& s : series)
        for (qreal v : s)
            peak = std::max(peak, v);
    return peak;
}

QList<QPointF> ChartGeometry::points(const QList<qreal>& s, QSizeF size, int window, qreal peak, qreal t) {
    const qsizetype n = s.size();
    if (n < 2)
        return {};
    const qreal w = size.width(), h = size.height();
    // Spacing depends on the window, not on the sample count, so a short series hugs the right
    // edge. The lower bound of 2 avoids dividing by zero.
    const qreal step = w / qreal(std::max(window, 2) - 1);
    // Leaves headroom: the peak itself reaches 1/1.15, about 87% of the height.
    const qreal top = peak * 1.15;
    QList<QPointF> out;
    out.reserve(n);
    for (qsizetype j = 0; j < n; ++j) {
        // With width 400, window 5 and four samples, the step is 100: at t = 0 the points sit at
        // 200, 300, 400 and 500, and at t = 1 they have slid left to 100 through 400.
        const qreal x = w - step * (qreal(n - 1 - j) - (1 - t));
        // The newest value grows out of the one before it: for 1 then 3, t = 0.5 gives 2. This
        // needs at least two samples, hence the early return above.
        const qreal v = j == n - 1 ? s[n - 2] + (s[n - 1] - s[n - 2]) * t : s[j];
        out.append({x, h - v / top * h});
    }
    return out;
}

QPainterPath ChartGeometry::curve(const QList<QPointF>& pts) {
    QPainterPath path;
    const qsizetype n = pts.size();
    if (n == 0)
        return path;
    // Clamping repeats the first and last points, so the end segments have the neighbours the
    // formulas below ask for.
    auto at = [&](qsizetype i) { return pts[std::clamp<qsizetype>(i, 0, n - 1)]; };
    path.moveTo(pts[0]);
    for (qsizetype i = 0; i + 1 < n; ++i) {
        // Catmull-Rom spline written as cubic Béziers: each control point is offset by a sixth of
        // the line between the neighbouring points. Segments therefore join smoothly and pass
        // through every sample, but may overshoot between them.
        const QPointF c1 = at(i) + (at(i + 1) - at(i - 1)) / 6;
        const QPointF c2 = at(i + 1) - (at(i + 2) - at(i)) / 6;
        path.cubicTo(c1, c2, at(i + 1));
    }
    return path;
}

// --- ChartPainter -----------------------------------------------------------

ChartPainter::ChartPainter(QQuickItem* parent)
    : QQuickPaintedItem(parent)
    , _tween(this) {
    setAntialiasing(true);
    _tween.setCurve(QEasingCurve::OutCubic);
    connect(&_tween, &kit::StepTween::valueChanged, this, [this] {
        if (_tween.value() == _t)
            return;
        _t = _tween.value();
        emit revealChanged();
        update();
    });
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

// Accepts each series as a map with color and values or as a [color, values] pair; a list of any
// other length is skipped.
void ChartPainter::setSeries(const QVariantList& input) {
    QList<Series> next;
    for (const auto& entry : input) {
        QVariant color, values;
        if (entry.typeId() == QMetaType::QVariantMap) {
            const auto map = entry.toMap();
            color = map.value(QStringLiteral("color"));
            values = map.value(QStringLiteral("values"));
        } else {
            const auto pair = entry.toList();
            if (pair.size() != 2)
                continue;
            color = pair[0];
            values = pair[1];
        }
        Series s;
        s.color = color.value<QColor>();
        for (const auto& v : values.toList())
            s.values.append(v.toReal());
        next.append(s);
    }
    _input = input;
    // Only the values enter the key, so a new colour, as on a palette switch, repaints without
    // replaying the slide.
    size_t key = 0;
    for (const auto& s : next)
        key = qHashMulti(key, qHashRange(s.values.begin(), s.values.end()));
    // The first call has no earlier key to compare with and so always plays the reveal.
    const bool replay = !_hasKey || key != _key;
    _hasKey = true;
    _key = key;
    _series = next;
    emit seriesChanged();
    if (replay) {
        ++_reveals;
        _tween.setDuration(_duration);
        _tween.restart();
        emit revealChanged();
    }
    update();
}

void ChartPainter::setWindow(int w) {
    if (replaced(_window, w)) {
        emit changed();
        update();
    }
}
void ChartPainter::setGridColor(const QColor& c) {
    if (replaced(_grid, c)) {
        emit changed();
        update();
    }
}
void ChartPainter::setRevealDuration(int ms) {
    if (ms == _duration)
        return;
    _duration = std::max(0, ms);
    // A running tween keeps the duration it was started with; only a change to zero cuts it short.
    // Other values apply from the next reveal.
    if (_duration == 0 && _tween.running())
        _tween.finish();
    emit changed();
}

QVariantList ChartPainter::pointsOf(int index) const {
    QVariantList out;
    if (index < 0 || index >= _series.size())
        return out;
    QList<QList<qreal>> all;
    // The peak spans all series, as in paint, so one series is scaled just as it is drawn.
    for (const auto& s : _series)
        all.append(s.values);
    for (const QPointF& p :
         ChartGeometry::points(_series[index].values, size(), _window, ChartGeometry::peakOf(all), _t))
        out.append(p);
    return out;
}

void ChartPainter::paint(QPainter* p) {
    const qreal w = width(), h = height();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(QPen(_grid, 1));
    for (qreal f : {0.25, 0.5, 0.75})
        p->drawLine(QPointF(0, h * f), QPointF(w, h * f));
    QList<QList<qreal>> all;
    for (const auto& s : _series)
        all.append(s.values);
    const qreal peak = ChartGeometry::peakOf(all);
    // Needed because the newest point starts one step beyond the right edge, samples older than
    // the window fall left of zero, and the curve can overshoot.
    p->setClipRect(QRectF(0, 0, w, h));
    for (const auto& s : _series) {
        const auto pts = ChartGeometry::points(s.values, size(), _window, peak, _t);
        if (pts.isEmpty())
            continue;
        const QPainterPath line = ChartGeometry::curve(pts);
        // The fill reuses the curve and closes it along the bottom edge, so its top follows the
        // line exactly.
        QPainterPath area = line;
        area.lineTo(pts.last().x(), h);
        area.lineTo(pts.first().x(), h);
        area.closeSubpath();
        QLinearGradient fill(0, 0, 0, h);
        fill.setColorAt(0, withOpacity(s.color, 0.30));
        fill.setColorAt(1, withOpacity(s.color, 0));
        p->setPen(Qt::NoPen);
        p->setBrush(fill);
        p->drawPath(area);
        QPen pen(s.color, 2.2);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p->setPen(pen);
        p->setBrush(Qt::NoBrush);
        p->drawPath(line);
        p->setPen(Qt::NoPen);
        p->setBrush(s.color);
        p->drawEllipse(pts.last(), 3.5, 3.5);
        p->setBrush(withOpacity(s.color, 0.18));
        p->drawEllipse(pts.last(), 8, 8);
    }
}

} // namespace quelbor::desk
