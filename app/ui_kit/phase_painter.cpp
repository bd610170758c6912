/*
 * Keeps the state shared by the phase painters and tells the subclass when to act on it.
 * setPhase(), setStill() and componentComplete() each end with syncMotion() and then refresh(),
 * while a change in being seen calls syncMotion() alone. The settle blends from the old phase only
 * once the item is complete, so the first phase appears without a blend.
 */
#include "app/ui_kit/phase_painter.h"

#include "app/ui_kit/motion.h"
#include "app/ui_kit/seen.h"

#include <QHash>

namespace quelbor::kit {

LinkPhase linkPhaseOf(const QString& name) {
    static const QHash<QString, LinkPhase> phases{
        {QStringLiteral("off"), LinkPhase::off},
        {QStringLiteral("enrolling"), LinkPhase::enrolling},
        {QStringLiteral("awaitingPermission"), LinkPhase::awaitingPermission},
        {QStringLiteral("starting"), LinkPhase::starting},
        {QStringLiteral("connected"), LinkPhase::connected},
        {QStringLiteral("stopping"), LinkPhase::stopping},
        {QStringLiteral("failed"), LinkPhase::failed}};
    return phases.value(name, LinkPhase::off);
}

bool isBusyPhase(LinkPhase p) {
    return p == LinkPhase::enrolling || p == LinkPhase::starting || p == LinkPhase::stopping ||
           p == LinkPhase::awaitingPermission;
}

PhaseSettle::PhaseSettle(int ms) {
    value = 1;
    anim.setStartValue(0.0);
    anim.setEndValue(1.0);
    anim.setDuration(ms);
    anim.setEasingCurve(emphasizedCurve());
}

void PhaseSettle::change(LinkPhase old, bool still) {
    from = old;
    // start() does nothing on a running animation, so a blend cut short must be stopped first to
    // run again from 0.
    anim.stop();
    value = still ? 1 : 0;
    if (!still)
        anim.start();
}

void PhaseSettle::finish() {
    if (anim.state() == QAbstractAnimation::Running) {
        anim.stop();
        value = 1;
    }
}

PhasePainter::PhasePainter(int settleMs, QQuickItem* parent)
    : QQuickPaintedItem(parent)
    , _settle(settleMs) {
    setAntialiasing(true);
}

PhasePainter::~PhasePainter() {
    disconnect(_seenWatch);
}

void PhasePainter::setPhase(const QString& name) {
    if (name == _phaseName)
        return;
    // Two different unknown names both map to off: phaseChanged is emitted, but no blend starts.
    const LinkPhase old = _phase;
    _phaseName = name;
    _phase = linkPhaseOf(name);
    // During loading, going from off to connected sets both ends to connected while value rests at
    // 1.
    if (!_complete)
        _settle.from = _phase;
    else if (old != _phase)
        _settle.change(old, _still);
    emit phaseChanged();
    syncMotion();
    refresh();
}

void PhasePainter::setStill(bool on) {
    if (on == _still)
        return;
    _still = on;
    emit inputChanged();
    if (on)
        _settle.finish();
    syncMotion();
    refresh();
}

void PhasePainter::componentComplete() {
    QQuickPaintedItem::componentComplete();
    _complete = true;
    _settle.from = _phase;
    // Unseen, the painter's motions stand where they are (seen.h).
    Seen* seen = Seen::of(this);
    // Read once here, since the signal reports later changes only.
    _seen = seen->seen();
    _seenWatch = connect(seen, &Seen::seenChanged, this, [this, seen] {
        _seen = seen->seen();
        syncMotion();
    });
    syncMotion();
    refresh();
}

} // namespace quelbor::kit
