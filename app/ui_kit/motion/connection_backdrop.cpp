#include "app/ui_kit/motion/connection_backdrop.h"

#include "app/ui_kit/app_colors.h"
#include "app/ui_kit/motion.h"
#include "app/ui_kit/seen.h"

#include <QPainter>
#include <QRadialGradient>

#include <cmath>
#include <numbers>

namespace quelbor::kit {

namespace {
constexpr int settleMs = 520, driftMs = 28000;
}

BackdropPainter::BackdropPainter(QQuickItem* parent)
    : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    _settle.setStartValue(0.0);
    _settle.setEndValue(1.0);
    _settle.setDuration(settleMs);
    _settle.setEasingCurve(emphasizedCurve());
    _drift.setStartValue(0.0);
    _drift.setEndValue(1.0);
    _drift.setDuration(driftMs);
    _drift.setLoopCount(-1);
    connect(&_settle, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _settleValue = v.toReal();
        refresh();
    });
    connect(&_drift, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _driftValue = v.toReal();
        refresh();
    });
    connect(&_settle, &QAbstractAnimation::finished, this, &BackdropPainter::refresh);
    connect(this, &QQuickItem::widthChanged, this, &BackdropPainter::refresh);
    connect(this, &QQuickItem::heightChanged, this, &BackdropPainter::refresh);
}

void BackdropPainter::setPhase(const QString& name) {
    if (name == _phaseName)
        return;
    const LinkPhase old = _phase;
    _phaseName = name;
    _phase = linkPhaseOf(name);
    if (!_complete) {
        _previous = _phase;
    } else if (old != _phase) {
        _previous = old;
        _settle.stop();
        _settleValue = _still ? 1 : 0;
        if (!_still)
            _settle.start();
    }
    emit phaseChanged();
    syncDrift();
    refresh();
}

void BackdropPainter::setStill(bool on) {
    if (on == _still)
        return;
    _still = on;
    emit inputChanged();
    if (on && _settle.state() == QAbstractAnimation::Running) {
        _settle.stop();
        _settleValue = 1;
    }
    syncDrift();
    refresh();
}

#define QUELBOR_BACKDROP_SETTER(Name, member)                                                                \
    void BackdropPainter::Name(const QColor& c) {                                                            \
        if (c == member)                                                                                     \
            return;                                                                                          \
        member = c;                                                                                          \
        emit inputChanged();                                                                                 \
        refresh();                                                                                           \
    }
QUELBOR_BACKDROP_SETTER(setDanger, _danger)
QUELBOR_BACKDROP_SETTER(setMuted, _muted)
QUELBOR_BACKDROP_SETTER(setInfo, _info)
#undef QUELBOR_BACKDROP_SETTER

void BackdropPainter::componentComplete() {
    QQuickPaintedItem::componentComplete();
    _complete = true;
    _previous = _phase;
    // Unseen, the blobs stand where they are (seen.h).
    Seen* seen = Seen::of(this);
    _seen = seen->seen();
    connect(seen, &Seen::seenChanged, this, [this, seen] {
        _seen = seen->seen();
        syncDrift();
    });
    syncDrift();
    refresh();
}

void BackdropPainter::syncDrift() {
    if (!_complete)
        return;
    const bool should = _phase == LinkPhase::connected && !_still && _seen;
    if (should && _drift.state() != QAbstractAnimation::Running) {
        // From where it stood on to 1, then round again from 0.
        const int at = int(std::lround(_driftValue * driftMs));
        _drift.start();
        _drift.setCurrentTime(at);
    } else if (!should && _drift.state() == QAbstractAnimation::Running) {
        _drift.stop(); // the blobs stay where they are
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
    default:
        return 0.6;
    }
}

QColor BackdropPainter::colour() const {
    return blend(colourOf(_previous), colourOf(_phase), _settleValue);
}

qreal BackdropPainter::strength() const {
    const qreal t = std::clamp(_settleValue, 0.0, 1.0);
    return strengthOf(_previous) + (strengthOf(_phase) - strengthOf(_previous)) * t;
}

void BackdropPainter::refresh() {
    const Inputs next{_settleValue, _driftValue, _phase, _danger, _muted, _info, width(), height()};
    if (next == _requested)
        return;
    _requested = next;
    update();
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
    const qreal a = 2 * std::numbers::pi * _driftValue;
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
        QRadialGradient g(blob.centre, blob.radius);
        g.setColorAt(0, withOpacity(blob.colour, blob.opacity));
        g.setColorAt(0.45, withOpacity(blob.colour, blob.opacity * 0.35));
        g.setColorAt(1, withOpacity(blob.colour, 0));
        p->setBrush(g);
        p->drawEllipse(blob.centre, blob.radius, blob.radius);
    }
}

} // namespace quelbor::kit
