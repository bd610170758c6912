#include "app/desktop/widgets/power_orb.h"

#include "app/desktop/widgets/desk_painters.h"

#include "app/ui_kit/app_colors.h"
#include "app/ui_kit/glyph_painter.h"
#include "app/ui_kit/seen.h"
#include "app/ui_kit/shadow_painter.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSemaphore>
#include <QThreadPool>

#include <cmath>
#include <numbers>

namespace quelbor::desk {

using kit::blend;
using kit::withOpacity;

namespace {
constexpr qreal tau = 2 * std::numbers::pi;

qreal easeOut(qreal t) {
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment({0, 0}, {0.58, 1}, {1, 1});
        return c;
    }();
    return curve.valueForProgress(t);
}

// Degrees for QPainter, counter-clockwise, from an angle in radians clockwise
// from three o'clock.
qreal qtDegrees(qreal clockwise) {
    return -clockwise * 180 / std::numbers::pi;
}

constexpr int slowMs = 14000, rippleMs = 3000, breathMs = 6400;

// The step of the picture's repaints while connected, in ms, for the orb's
// edge S in pixels: the lit ring turns 360 degrees in 14 s, and a ripple
// widens by 0.14 S in 3 s, fastest at its start (the ease-out's slope there
// is 1 / 0.58). A step moves the ring by at most 1.5 degrees, where its
// colours (a gradient round the whole ring) change by a few steps of 256,
// and a ripple by at most a pixel. About 58 ms for the home page's orb.
qreal motionStep(qreal S) {
    const qreal ring = 1.5 / (360.0 / slowMs);
    const qreal rippleSpeed = 0.14 * S / 0.58 / rippleMs; // pixels per ms at the fastest
    return rippleSpeed > 0 ? std::min(ring, 1 / rippleSpeed) : ring;
}

// The sparks' step in ms: the faster three run 1.6 turns of the ring
// (radius 0.4 S) in 14 s, and a step moves them by 2 pixels (30 steps a
// second for the home page's orb).
qreal sparkStep(qreal S) {
    const qreal speed = 1.6 * tau * 0.4 * S / slowMs; // pixels per ms
    return speed > 0 ? 2 / speed : motionStep(S);
}

// While not connected only the breath moves the halo's faint colour by a step
// of 256 every few hundred ms; it is looked at ten times a second.
constexpr int breathLook = 100;

// The spark's halo radius as a fraction of the orb's edge; its item is a
// square of this radius and a pixel about a centre anywhere in its middle pixel.
constexpr qreal sparkRadius = 0.022;
qreal sparkHalf(qreal S) {
    return std::ceil(sparkRadius * S) + 2;
}
} // namespace

OrbSpark::OrbSpark(OrbPainter* orb, int index)
    : QQuickPaintedItem(orb) {
    setObjectName(QStringLiteral("orbSpark%1").arg(index));
    setAntialiasing(true);
    setVisible(false);
}

void OrbSpark::place(QPointF centre, qreal S, qreal L, const QColor& tone) {
    const qreal half = sparkHalf(S);
    // The item stands on whole pixels; the spark is painted at its sub-pixel
    // place inside it, so it moves as smoothly as the whole picture would.
    const QPointF origin(std::floor(centre.x() - half), std::floor(centre.y() - half));
    const QPointF inside = centre - origin;
    setPosition(origin);
    setSize(QSizeF(2 * half + 1, 2 * half + 1));
    setVisible(L > 0.01);
    if (inside == _centre && S == _size && L == _light && tone == _tone)
        return;
    _centre = inside;
    _size = S;
    _light = L;
    _tone = tone;
    update();
}

void OrbSpark::paint(QPainter* p) {
    p->setRenderHint(QPainter::Antialiasing);
    paintAt(p, _centre, _size, _light, _tone);
}

void OrbSpark::paintAt(QPainter* p, QPointF at, qreal S, qreal L, const QColor& tone) {
    p->setPen(Qt::NoPen);
    p->setBrush(withOpacity(tone, 0.25 * L));
    p->drawEllipse(at, sparkRadius * S, sparkRadius * S);
    p->setBrush(withOpacity(tone, 0.9 * L));
    p->drawEllipse(at, 0.008 * S, 0.008 * S);
}

QString orbAccessibleName(OrbPhase p) {
    switch (p) {
    case OrbPhase::connected:
        return QStringLiteral("قطع اتصال");
    case OrbPhase::off:
    case OrbPhase::failed:
        return QStringLiteral("اتصال");
    case OrbPhase::stopping:
        return QStringLiteral("در حال قطع");
    default:
        return QStringLiteral("در حال اتصال");
    }
}

OrbPainter::OrbPainter(QQuickItem* parent)
    : QQuickPaintedItem(parent)
    , _hand([this](qint64 tick) { step(tick); }) {
    setAntialiasing(true);
    _spin.repeatOver(2200);
    for (Channel* c : {&_spin, &_light})
        bind(*c);
    for (int i = 0; i < int(_sparks.size()); ++i)
        _sparks[i] = new OrbSpark(this, i);
    const auto resized = [this] {
        pace();
        placeSparks();
        update();
    };
    connect(this, &QQuickItem::widthChanged, this, resized);
    connect(this, &QQuickItem::heightChanged, this, resized);
}

qint64 OrbPainter::clockMs() const {
    return _clockBefore + (_clockSince.isValid() ? _clockSince.elapsed() : 0);
}

void OrbPainter::readClock(qint64 ms) {
    _slow.value = qreal(ms % slowMs) / slowMs;
    _ripple.value = qreal(ms % rippleMs) / rippleMs;
    // Forward and back: one loop is two 3200 ms halves.
    const qreal b = qreal(ms % breathMs) / (breathMs / 2);
    _breath.value = b <= 1 ? b : 2 - b;
}

void OrbPainter::pace() {
    const qreal S = std::min(width(), height());
    if (_phase == OrbPhase::connected) {
        // The picture's step is a whole number of the sparks' steps: every
        // picture tick is a spark tick, and for the home page's orbs both
        // are the pulse dots' ticks too (a spark step of one tick, a picture
        // step of two).
        const int sparks = kit::StepClock::ticksFor(sparkStep(S));
        _hand.setEvery(sparks);
        _pictureTicks =
            sparks * std::max(1, int(std::lround(motionStep(S) / (sparks * kit::StepClock::tickMs))));
    } else {
        _hand.setEvery(kit::StepClock::ticksFor(breathLook));
        _pictureTicks = _hand.every();
    }
}

void OrbPainter::step(qint64 tick) {
    readClock(clockMs());
    if (_phase != OrbPhase::connected)
        _steppedAt = tick;
    emit frame();
    if (_phase != OrbPhase::connected) {
        // The breath only changes the halo's centre colour, which has 256
        // steps of opacity: while it stays on the painted step (the faint
        // halo of an idle orb moves through a few steps in 3.2 s) the frame
        // would be the painted one again.
        if (haloColour().rgba() != _paintedHalo)
            update();
        return;
    }
    // The sparks move every step, the picture (ring, ripples, breath) every
    // few: they land in the same frame.
    placeSparks();
    // At rest the clock's steps are coarser than the picture's: each step
    // that reaches or passes a picture tick repaints.
    const bool picture = tick / _pictureTicks != _steppedAt / _pictureTicks;
    _steppedAt = tick;
    if (picture)
        update();
}

void OrbPainter::bind(Channel& c) {
    connect(&c.anim, &QVariantAnimation::valueChanged, this, [this, &c](const QVariant& v) {
        const qreal next = v.toReal();
        if (next == c.value)
            return;
        c.value = next;
        emit frame();
        if (&c == &_light)
            placeSparks();
        update();
    });
}

QPointF OrbPainter::sparkCentre(int i) const {
    const qreal S = std::min(width(), height()), W = _slow.value;
    const QPointF c(width() / 2, height() / 2);
    const bool even = i % 2 == 0;
    const qreal angle = (even ? 1.6 : -1.1) * tau * W + i * std::numbers::pi / 3;
    const qreal d = 0.4 * S + 0.012 * S * std::sin(i + 3 * tau * W);
    return c + QPointF(std::cos(angle), std::sin(angle)) * d;
}

QColor OrbPainter::sparkTone(int i) const {
    const QColor K = _routed ? QColor::fromRgba(cyan) : QColor::fromRgba(0xFF2FD45A);
    return i % 2 == 0 ? QColor::fromRgba(green) : K;
}

void OrbPainter::placeSparks() {
    const qreal S = std::min(width(), height());
    for (int i = 0; i < int(_sparks.size()); ++i)
        _sparks[i]->place(sparkCentre(i), S, S > 0 ? _light.value : 0, sparkTone(i));
}

void OrbPainter::standAt(int ms) {
    _clockBefore = ms;
    if (_clockSince.isValid())
        _clockSince.restart();
    readClock(ms);
    emit frame();
    placeSparks();
    update();
}

QImage OrbPainter::wholePicture(qreal dpr) {
    QImage out((QSizeF(width(), height()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    QPainter p(&out);
    paintFrame(&p);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal S = std::min(width(), height()), L = _light.value;
    if (L > 0.01)
        for (int i = 0; i < int(_sparks.size()); ++i)
            OrbSpark::paintAt(&p, sparkCentre(i), S, L, sparkTone(i));
    return out;
}

QColor OrbPainter::haloColour() const {
    const qreal L = _light.value;
    const bool failed = _phase == OrbPhase::failed, busyNow = busy();
    const QColor grey = QColor::fromRgba(_dark ? 0xFF8A93A6 : 0xFF7A828C);
    const QColor A = failed    ? _danger
                     : busyNow ? QColor::fromRgba(amber)
                               : blend(grey, QColor::fromRgba(green), L);
    const qreal b = failed ? 0.22 : busyNow ? 0.18 : 0.06 + 0.26 * L;
    return withOpacity(A, b * (0.75 + 0.25 * _breath.value) + (_hovered ? 0.06 : 0));
}

void OrbPainter::setPhase(const QString& name) {
    if (name == _phaseName)
        return;
    _phaseName = name;
    _phase = orbPhaseOf(name);
    emit phaseChanged();
    sync();
    update();
}
void OrbPainter::setRouted(bool on) {
    if (on == _routed)
        return;
    _routed = on; // recolours only; no animation restarts
    emit inputChanged();
    placeSparks();
    update();
}
void OrbPainter::setHovered(bool on) {
    if (replaced(_hovered, on)) {
        emit inputChanged();
        update();
    }
}
void OrbPainter::setDark(bool on) {
    if (replaced(_dark, on)) {
        emit inputChanged();
        update();
    }
}
void OrbPainter::setDanger(const QColor& c) {
    if (replaced(_danger, c)) {
        emit inputChanged();
        update();
    }
}
void OrbPainter::setStill(bool on) {
    if (on == _still)
        return;
    _still = on;
    emit stillChanged();
    sync();
    update();
}

bool OrbPainter::animating() const {
    for (const Channel* c : {&_spin, &_light})
        if (c->anim.state() == QAbstractAnimation::Running)
            return true;
    return _hand.on();
}

void OrbPainter::componentComplete() {
    QQuickPaintedItem::componentComplete();
    _complete = true;
    _light.value = _phase == OrbPhase::connected ? 1 : 0;
    placeSparks();
    // Seen is the kit's one notion of it (app/ui_kit/seen.h).
    kit::Seen* seen = kit::Seen::of(this);
    _seen = seen->seen();
    connect(seen, &kit::Seen::seenChanged, this, [this, seen] {
        _seen = seen->seen();
        sync();
        update();
    });
    sync();
}

void OrbPainter::startRepeating(Channel& c) {
    if (c.anim.state() == QAbstractAnimation::Running)
        return;
    // Resume from where it stood.
    const int at = c.anim.currentTime();
    c.anim.start();
    c.anim.setCurrentTime(at);
}

void OrbPainter::animateLight(qreal to) {
    auto& a = _light.anim;
    if (a.state() == QAbstractAnimation::Running && a.endValue().toReal() == to)
        return;
    a.stop();
    const qreal distance = std::abs(to - _light.value);
    if (distance <= 0)
        return;
    a.setStartValue(_light.value);
    a.setEndValue(to);
    a.setEasingCurve(to > _light.value ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
    a.setDuration(std::max(1, int(std::round(700 * distance))));
    a.start();
}

void OrbPainter::sync() {
    if (!_complete)
        return;
    const bool connected = _phase == OrbPhase::connected;
    // Unseen it stands as still would show it, and resumes in place when seen.
    if (_still || !_seen) {
        if (_spin.anim.state() == QAbstractAnimation::Running)
            _spin.anim.pause();
        _light.anim.stop();
        stopClock();
        _light.value = connected ? 1 : 0;
        emit frame();
        placeSparks();
        update();
        return;
    }
    if (busy())
        startRepeating(_spin);
    else
        _spin.anim.stop();
    // The breath runs in every phase; the ring, ripples and sparks show
    // while connected.
    pace();
    startClock();
    animateLight(connected ? 1 : 0);
    emit frame();
    placeSparks();
}

void OrbPainter::startClock() {
    if (!_clockSince.isValid())
        _clockSince.start();
    _hand.setOn(true);
}

void OrbPainter::stopClock() {
    _clockBefore = clockMs();
    _clockSince.invalidate();
    _hand.setOn(false);
}

void OrbPainter::paint(QPainter* p) {
    if (std::min(width(), height()) <= 0)
        return;
    // Qt's raster engine splits every fill of more than about a hundred lines
    // across its thread pool and waits for the pieces, unless it already runs
    // on a thread of that pool: a frame of the orb made about twenty such
    // hand-offs. The frame is painted on one pool thread instead, into an
    // image that is blitted here: one hand-off a frame. This thread waits for
    // it meanwhile, so nothing else paints or touches the orb's state.
    const qreal dpr = std::max<qreal>(1e-3, p->deviceTransform().m11()); // device pixels per unit
    const QSize pixels = (QSizeF(width(), height()) * dpr).toSize();
    if (_frameImage.size() != pixels || _frameImage.devicePixelRatio() != dpr) {
        _frameImage = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        _frameImage.setDevicePixelRatio(dpr);
    }
    QSemaphore painted;
    const auto job = [this, &painted] {
        _frameImage.fill(Qt::transparent);
        QPainter fp(&_frameImage);
        paintFrame(&fp);
        fp.end();
        painted.release();
    };
    // A pool whose threads are all busy (slow work waits there too) must not
    // hold the frame up: then this thread paints it itself.
    if (!QThreadPool::globalInstance()->tryStart(job))
        job();
    painted.acquire();
    p->drawImage(QPointF(0, 0), _frameImage);
}

void OrbPainter::paintFrame(QPainter* p) {
    const qreal S = std::min(width(), height());
    p->setRenderHint(QPainter::Antialiasing);
    const QPointF c(width() / 2, height() / 2);
    const qreal L = _light.value, R = _ripple.value, W = _slow.value, P = _spin.value;
    const bool H = _hovered, failed = _phase == OrbPhase::failed, busyNow = busy();
    const QColor green = QColor::fromRgba(OrbPainter::green), amber = QColor::fromRgba(OrbPainter::amber),
                 cyanC = QColor::fromRgba(cyan);
    const QColor K = _routed ? cyanC : QColor::fromRgba(0xFF2FD45A);
    const QColor routeTone = _routed ? cyanC : green;
    auto ring = [&](qreal radius, const QBrush& brush, qreal width) {
        QPen pen(brush, width);
        p->setPen(pen);
        p->setBrush(Qt::NoBrush);
        p->drawEllipse(c, radius, radius);
    };

    // Halo: one image of the gradient at full strength, drawn at the halo's
    // opacity, so the breath costs a blit instead of a gradient fill.
    const qreal dpr = std::max<qreal>(1e-3, p->deviceTransform().m11()); // device pixels per unit
    const QColor grey = QColor::fromRgba(_dark ? 0xFF8A93A6 : 0xFF7A828C);
    const QColor A = failed ? _danger : busyNow ? amber : blend(grey, green, L);
    const QColor centre = haloColour();
    _paintedHalo = centre.rgba();
    const auto layer = [&](QImage& image, auto&& draw) {
        image = QImage((QSizeF(width(), height()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        QPainter lp(&image);
        lp.setRenderHint(QPainter::Antialiasing);
        draw(&lp);
    };
    const LayerKey haloKey{S, dpr, withOpacity(centre, 1).rgba()};
    if (_halo.isNull() || !(haloKey == _haloKey)) {
        _haloKey = haloKey;
        layer(_halo, [&](QPainter* lp) {
            QRadialGradient g(c, S / 2);
            g.setColorAt(0, withOpacity(centre, 1));
            g.setColorAt(1, withOpacity(centre, 0));
            lp->setPen(Qt::NoPen);
            lp->setBrush(g);
            lp->drawEllipse(c, S / 2, S / 2);
        });
    }
    p->setOpacity(centre.alphaF());
    p->drawImage(QPointF(0, 0), _halo);
    p->setOpacity(1);

    // Ripples.
    if (L > 0.01) {
        for (qreal offset : {0.0, 0.5}) {
            const qreal t = std::fmod(offset + R, 1.0);
            ring((0.36 + 0.14 * easeOut(t)) * S, withOpacity(routeTone, (1 - t) * 0.35 * L), 1.5);
        }
    }

    // Track: drawn once per look.
    const QColor ink = withOpacity(_dark ? Qt::white : Qt::black, H ? 0.16 : 0.09);
    const LayerKey trackKey{S, dpr, ink.rgba()};
    if (_track.isNull() || !(trackKey == _trackKey)) {
        _trackKey = trackKey;
        layer(_track, [&](QPainter* lp) {
            lp->setPen(QPen(ink, 2));
            lp->setBrush(Qt::NoBrush);
            lp->drawEllipse(c, 0.4 * S, 0.4 * S);
        });
    }
    p->drawImage(QPointF(0, 0), _track);

    // Busy arc: from 2πP clockwise over 1.9 rad, its green head leading.
    if (busyNow) {
        const qreal start = tau * P, sweep = 1.9;
        const qreal headDeg = qtDegrees(start + sweep);
        QConicalGradient g(c, headDeg);
        const qreal span = sweep / tau;
        g.setColorAt(0, green);
        g.setColorAt(0.25 * span, amber);
        g.setColorAt(span, withOpacity(amber, 0));
        g.setColorAt(0.99, withOpacity(amber, 0));
        g.setColorAt(1, green);
        QPen pen(QBrush(g), 4);
        pen.setCapStyle(Qt::RoundCap);
        p->setPen(pen);
        p->setBrush(Qt::NoBrush);
        const qreal r = 0.4 * S;
        p->drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), qRound(qtDegrees(start) * 16),
                   -qRound(sweep * 180 / std::numbers::pi * 16));
    }

    // Lit ring and sparks.
    if (L > 0.01) {
        QConicalGradient g(c, qtDegrees(tau * W));
        const QColor stops[] = {green, K, green, K, green};
        for (int i = 0; i < 5; ++i)
            g.setColorAt(i / 4.0, stops[i]);
        p->setOpacity(L);
        ring(0.4 * S, QBrush(g), 3);
        p->setOpacity(1);
        // The sparks are items of their own (OrbSpark), above the picture.
    }

    // Body and icon: the top of the orb, the same in every frame of a steady
    // phase, so drawn once into an image and blitted while their inputs stand.
    const BodyKey key{S, L, dpr, H, _dark, _routed, failed, busyNow, _danger.rgba()};
    if (_body.isNull() || !(key == _bodyKey)) {
        _bodyKey = key;
        _body = QImage((QSizeF(width(), height()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        _body.setDevicePixelRatio(dpr);
        _body.fill(Qt::transparent);
        QPainter bp(&_body);
        bp.setRenderHint(QPainter::Antialiasing);
        paintBody(&bp, S, c, A, L);
    }
    p->drawImage(QPointF(0, 0), _body);
}

void OrbPainter::paintBody(QPainter* p, qreal S, QPointF c, const QColor& A, qreal L) const {
    const bool H = _hovered, failed = _phase == OrbPhase::failed, busyNow = busy();
    const QColor green = QColor::fromRgba(OrbPainter::green), amber = QColor::fromRgba(OrbPainter::amber),
                 cyanC = QColor::fromRgba(cyan);
    auto ring = [&](qreal radius, const QBrush& brush, qreal width) {
        QPen pen(brush, width);
        p->setPen(pen);
        p->setBrush(Qt::NoBrush);
        p->drawEllipse(c, radius, radius);
    };
    // Body: blurred shadow, gradient fill, gloss, rim.
    const qreal m = 0.31 * S;
    {
        const qreal sigma = 0.04 * S;
        const qreal blur = std::max(0.0, (sigma - 0.5) / 0.57735);
        const int margin = int(std::ceil(3 * sigma));
        const int d = qRound(2 * m);
        const QImage shadow = kit::ShadowPainter::blurredRect(
            QSize(d, d), d / 2.0, blur, QColor::fromRgbF(0, 0, 0, _dark ? 0.45f : 0.12f), margin);
        if (!shadow.isNull())
            p->drawImage(QPointF(c.x() - d / 2.0 - margin, c.y() + 0.02 * S - d / 2.0 - margin), shadow);
    }
    const QColor litTop = _routed ? blend(green, cyanC, 0.25) : QColor::fromRgba(0xFF7DFF4A);
    const QColor litBottom = QColor::fromRgba(_routed ? 0xFF14B8A6 : 0xFF2FB90A);
    QColor T = blend(QColor::fromRgba(_dark ? 0xFF23272B : 0xFFFFFFFF), litTop, L);
    QColor U = blend(QColor::fromRgba(_dark ? 0xFF111416 : 0xFFE6E9EC), litBottom, L);
    if (failed) {
        T = blend(T, _danger, 0.35);
        U = blend(U, _danger, 0.25);
    }
    {
        QLinearGradient g(c.x(), c.y() - m, c.x(), c.y() + m);
        g.setColorAt(0, T);
        g.setColorAt(1, U);
        p->setPen(Qt::NoPen);
        p->setBrush(g);
        p->drawEllipse(c, m, m);
        QRadialGradient gloss(c + QPointF(-0.3 * m, -0.55 * m), 1.8 * m);
        gloss.setColorAt(0, withOpacity(Qt::white, _dark ? 0.14 + 0.18 * L : 0.6));
        gloss.setColorAt(1, withOpacity(Qt::white, 0));
        p->setBrush(gloss);
        p->drawEllipse(c, m, m);
        ring(m, withOpacity(L > 0.5 ? QColor(Qt::white) : A, 0.18 + 0.12 * L + (H ? 0.12 : 0)), 1.2);
    }

    // The power symbol.
    {
        const QColor base = busyNow  ? amber
                            : failed ? _danger
                            : _dark  ? withOpacity(Qt::white, 0.7)
                                     : QColor::fromRgba(0xFF3A3F45);
        const qreal size = 0.2 * S;
        // The icon set's power glyph; its render is cached by size and colour.
        static const QString power = kit::glyphPath(QStringLiteral("power_settings_new_rounded"));
        kit::paintGlyph(*p, QRectF(c.x() - size / 2, c.y() - size / 2, size, size), power,
                        blend(base, QColor::fromRgba(0xFF062000), L));
    }
}

} // namespace quelbor::desk
