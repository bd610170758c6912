/*
 * Paints three radial glows whose colour and opacity follow the connection's phase. Two animated
 * numbers drive them: the settle value blends the former phase's look into the current one, and
 * the drift value moves the centres. Their ticks and the size changes go through refresh(), which
 * asks for a repaint only when its snapshot of the inputs differs from the last. syncMotion()
 * decides whether the drift runs.
 */
#include "app/ui_kit/motion/connection_backdrop.h"

#include "app/ui_kit/app_colors.h"
#include "app/ui_kit/motion.h"

#include <QPainter>
#include <QRadialGradient>

#include <cmath>
#include <numbers>

namespace quelbor::kit {

namespace {
constexpr int settleMs = 520, driftMs = 28000;
}

BackdropPainter::BackdropPainter(QQuickItem* parent)
    : PhasePainter(settleMs, parent) {
    _drift.repeatOver(driftMs);
    // The value is stored before refresh(), which compares the stored numbers.
    connect(&_settle.anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _settle.value = v.toReal();
        refresh();
    });
    connect(&_drift.anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _drift.value = v.toReal();
        refresh();
    });
    connect(&_settle.anim, &QAbstractAnimation::finished, this, &BackdropPainter::refresh);
    connect(this, &QQuickItem::widthChanged, this, &BackdropPainter::refresh);
    connect(this, &QQuickItem::heightChanged, this, &BackdropPainter::refresh);
}

void BackdropPainter::syncMotion() {
    if (!_complete)
        return;
    const bool should = _phase == LinkPhase::connected && !_still && _seen;
    if (should && _drift.anim.state() != QAbstractAnimation::Running) {
        // From where it stood on to 1, then round again from 0.
        const int at = int(std::lround(_drift.value * driftMs));
        _drift.anim.start();
        _drift.anim.setCurrentTime(at);
    } else if (!should && _drift.anim.state() == QAbstractAnimation::Running) {
        _drift.anim.stop(); // the blobs stay where they are
    }
}

QColor BackdropPainter::colourOf(LinkPhase p) const {
    if (p == LinkPhase::failed)
        return _danger;
    if (p == LinkPhase::off)
        return _muted;
    return QColor::fromRgba(kBrand);
}

qreal BackdropPainter::strengthOf(LinkPhase p) {
    switch (p) {
    case LinkPhase::connected:
        return 1.0;
    case LinkPhase::failed:
        return 0.7;
    case LinkPhase::off:
        return 0.28;
    // The phases between off and connected, and stopping, share this middle strength.
    default:
        return 0.6;
    }
}

QColor BackdropPainter::colour() const {
    return blend(colourOf(_settle.from), colourOf(_phase), _settle.value);
}

qreal BackdropPainter::strength() const {
    // Clamped so that a settle value outside 0 to 1 can't push the strength past either end.
    // Halfway from off to a 0.6 phase it is 0.28 + 0.32 * 0.5 = 0.44.
    const qreal t = std::clamp(_settle.value, 0.0, 1.0);
    return strengthOf(_settle.from) + (strengthOf(_phase) - strengthOf(_settle.from)) * t;
}

void BackdropPainter::refresh() {
    const Inputs next{_settle.value, _drift.value, _phase, _danger, _muted, _info, width(), height()};
    if (next == _requested)
        return;
    _requested = next;
    update();
    // Sent before the scheduled paint runs, so a handler that reads repaints doesn't see this one
    // counted yet.
    emit frame();
}

void BackdropPainter::paint(QPainter* p) {
    const qreal w = width(), h = height();
    if (w <= 0 || h <= 0)
        return;
    ++_repaints;
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    const QColor C = colour();
    const qreal S = strength();
    // One drift cycle is one full turn. At a drift of 0.25 the first blob's centre is 10 units
    // below its resting point.
    const qreal a = 2 * std::numbers::pi * _drift.value;
    const struct {
        QPointF centre;
        QColor colour;
        qreal opacity, radius;
    } blobs[] = {
        {{0.5 * w + 14 * std::cos(a), 0.3 * h + 10 * std::sin(a)}, C, 0.2 * S, 0.92 * w},
        {{0.06 * w + 18 * std::sin(0.7 * a), 0.06 * h + 12 * std::cos(0.7 * a)}, C, 0.11 * S, 0.74 * w},
        {{0.96 * w + 16 * std::cos(1.3 * a), 0.72 * h + 14 * std::sin(1.3 * a)}, _info, 0.06 * S, 0.8 * w},
    };
    for (const auto& blob : blobs) {
        if (blob.opacity <= 0)
            continue;
        // The glow falls off fast, then fades out at the rim. For the first blob when connected,
        // opacity goes from 0.2 at the centre to 0.07 at 45% of the radius and 0 at the edge.
        QRadialGradient g(blob.centre, blob.radius);
        g.setColorAt(0, withOpacity(blob.colour, blob.opacity));
        g.setColorAt(0.45, withOpacity(blob.colour, blob.opacity * 0.35));
        g.setColorAt(1, withOpacity(blob.colour, 0));
        p->setBrush(g);
        p->drawEllipse(blob.centre, blob.radius, blob.radius);
    }
}

} // namespace quelbor::kit
