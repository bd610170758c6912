#include "app/desktop/widgets/mood_backdrop.h"

#include "app/ui_kit/step_clock.h"

#include <QDateTime>
#include <QPainter>
#include <QRadialGradient>
#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quelbor::desk {

MoodBackdrop::MoodBackdrop(QQuickItem* parent)
    : QQuickPaintedItem(parent) {
    // Opaque: the base colour fills every pixel, so the scene graph draws it
    // without blending and needs nothing painted beneath it.
    setOpaquePainting(true);
    setFillColor(_base);
    setAntialiasing(false);
    setSmooth(true); // the texture is scaled up with linear filtering
    _sleep.setSingleShot(true);
    connect(&_sleep, &QTimer::timeout, this, &MoodBackdrop::wakeToDrift);
    if (kit::StepClock* clock = kit::StepClock::instance()) {
        connect(clock, &kit::StepClock::restingChanged, this,
                [this, clock] { followClock(clock->resting()); });
        _resting = clock->resting();
    }
}

void MoodBackdrop::setDrifting(bool on) {
    if (on == _drifting)
        return;
    _drifting = on;
    emit driftingChanged();
    sleep();
}

void MoodBackdrop::setStarted(double ms) {
    if (ms == _started)
        return;
    _started = ms;
    emit driftingChanged();
}

void MoodBackdrop::followClock(bool resting) {
    if (resting == _resting)
        return;
    _resting = resting;
    emit restingChanged();
    sleep();
}

void MoodBackdrop::sleep() {
    if (!(_drifting && _resting)) {
        _sleep.stop();
        return;
    }
    _sleep.start(int(std::clamp<qint64>(untilAStep(), 50, 60000)));
}

void MoodBackdrop::wakeToDrift() {
    setDrift((QDateTime::currentMSecsSinceEpoch() - _started) / 1000);
    sleep();
}

qreal MoodBackdrop::stepOf(int i) const {
    const QColor& l = _lights[i];
    const int contrast = std::max({std::abs(l.red() - _base.red()), std::abs(l.green() - _base.green()),
                                   std::abs(l.blue() - _base.blue())});
    const qreal radius = placeOf(i, 0).radius * std::max(width(), height());
    // Steps of 256 per pixel of move at the light's steepest.
    const qreal slope = radius > 0 ? contrast * l.alphaF() / radius : 0;
    return slope > 0 ? 1 / slope : qInf();
}

qreal MoodBackdrop::fastestOf(int i) const {
    // The largest slope of each coordinate's sine in placeOf.
    static constexpr qreal reach[3][4] = {{0.12, 47, 0.1, 53}, {0.12, 61, 0.08, 41}, {0.2, 73, 0.15, 67}};
    const qreal tau = 2 * std::numbers::pi;
    const auto* r = reach[i];
    return std::hypot(r[0] * width() * tau / r[1], r[2] * height() * tau / r[3]);
}

qint64 MoodBackdrop::untilAStep() const {
    const Centres now = centres();
    qreal ms = qInf();
    for (int i = 0; i < 3; ++i) {
        const qreal speed = fastestOf(i), step = stepOf(i);
        if (speed <= 0 || !std::isfinite(step))
            continue;
        // From where it will be painted when a repaint is asked, else from
        // where it was.
        const QPointF moved = _repaintAsked ? QPointF() : now[i] - _painted[i];
        const qreal left = std::max<qreal>(0, step - std::hypot(moved.x(), moved.y()));
        ms = std::min(ms, 1000 * left / speed);
    }
    return std::isfinite(ms) ? qint64(std::ceil(ms)) : 60000;
}

void MoodBackdrop::setBase(const QColor& c) {
    if (c == _base)
        return;
    _base = c;
    setFillColor(c);
    emit changed();
    update();
}

void MoodBackdrop::setLight(int i, const QColor& c) {
    if (c == _lights[i])
        return;
    _lights[i] = c;
    emit changed();
    update();
}

void MoodBackdrop::setDrift(qreal seconds) {
    if (seconds == _drift)
        return;
    _drift = seconds;
    emit changed();
    // A light a few hundred pixels wide moves a pixel or two a tick, which
    // changes no pixel by a step of 256: the picture is repainted once some
    // light's move since the last painting adds up to one.
    if (!_paintedOnce || movedAStep()) {
        _repaintAsked = true;
        update();
    }
}

MoodBackdrop::Centres MoodBackdrop::centres() const {
    Centres out{};
    for (int i = 0; i < 3; ++i) {
        const QPointF c = placeOf(i, _drift).centre;
        out[i] = QPointF(c.x() * width(), c.y() * height());
    }
    return out;
}

bool MoodBackdrop::movedAStep() const {
    const Centres now = centres();
    for (int i = 0; i < 3; ++i) {
        const QPointF moved = now[i] - _painted[i];
        if (std::hypot(moved.x(), moved.y()) >= stepOf(i))
            return true;
    }
    return false;
}

MoodBackdrop::Place MoodBackdrop::placeOf(int light, qreal drift) {
    const qreal b = 2 * std::numbers::pi * drift;
    switch (light) {
    case 0:
        return {{0.8 + 0.12 * std::sin(b / 47), 0.1 + 0.1 * std::cos(b / 53)}, 0.62};
    case 1:
        return {{0.18 + 0.12 * std::cos(b / 61), 0.85 + 0.08 * std::sin(b / 41)}, 0.55};
    default:
        return {{0.45 + 0.2 * std::sin(b / 73), 0.45 + 0.15 * std::cos(b / 67)}, 0.45};
    }
}

void MoodBackdrop::geometryChange(const QRectF& next, const QRectF& old) {
    QQuickPaintedItem::geometryChange(next, old);
    if (next.size() == old.size())
        return;
    const auto side = [](qreal v) { return std::max(1, int(std::ceil(v / textureReduction))); };
    setTextureSize(QSize(side(next.width()), side(next.height())));
    update();
}

void MoodBackdrop::paint(QPainter* target) {
    const qreal w = width(), h = height();
    if (w <= 0 || h <= 0)
        return;
    _painted = centres();
    _paintedOnce = true;
    _repaintAsked = false;
    ++_paints;
    // Painted on one thread of Qt's pool, where the raster engine does not
    // split each fill across the pool again (see OrbPainter::paint); this
    // thread waits for it.
    const QSize size = textureSize();
    if (_picture.size() != size)
        _picture = QImage(size, QImage::Format_RGB32);
    QSemaphore painted;
    const auto job = [this, &painted] {
        QPainter p(&_picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(_picture.width() / width(), _picture.height() / height());
        paintPicture(&p);
        p.end();
        painted.release();
    };
    // A pool whose threads are all busy (slow work waits there too) must not
    // hold the frame up: then this thread paints it itself.
    if (!QThreadPool::globalInstance()->tryStart(job))
        job();
    painted.acquire();
    target->save();
    target->resetTransform();
    target->setCompositionMode(QPainter::CompositionMode_Source);
    target->drawImage(QPoint(0, 0), _picture);
    target->restore();
}

void MoodBackdrop::paintPicture(QPainter* p) const {
    // The painter maps the item's own coordinates onto the small texture.
    const qreal w = width(), h = height();
    const QRectF all(0, 0, w, h);
    const qreal s = std::max(w, h);
    p->setPen(Qt::NoPen);
    p->fillRect(all, _base);
    for (int i = 0; i < 3; ++i) {
        const Place at = placeOf(i, _drift);
        // Where it stood when this painting was asked for.
        const QPointF c = _painted[i];
        const qreal r = at.radius * s;
        QColor edge = _lights[i];
        edge.setAlpha(0);
        QRadialGradient g(c, r);
        g.setColorAt(0, _lights[i]);
        g.setColorAt(1, edge);
        p->setBrush(g);
        p->drawEllipse(c, r, r);
    }
    // The vignette: the base colour gathering towards the edges.
    QColor clear = _base, dim = _base;
    clear.setAlphaF(0);
    dim.setAlphaF(0.55f);
    QRadialGradient v(all.center(), 0.95 * std::min(w, h));
    v.setColorAt(0.55, clear);
    v.setColorAt(1, dim);
    p->fillRect(all, v);
}

} // namespace quelbor::desk
