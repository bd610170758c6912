/*
 * Steps all hands that are on from one QTimer and builds the looping motion, the eased run and the
 * repeating trigger on top of it. Turning a hand on or off registers it and recomputes the timer's
 * interval; each timeout advances the tick count and calls the hands whose multiples were reached.
 * Input and a second timer switch between the normal and the resting pace. The QML types switch
 * their own hand by what is running and seen, and the two motions take their values from elapsed
 * time, not from counted ticks.
 */
#include "app/ui_kit/step_clock.h"

#include "app/ui_kit/kit_context.h"
#include "app/ui_kit/motion.h"
#include "app/ui_kit/seen.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScopedValueRollback>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace quelbor::kit {

StepClock::Hand::Hand(std::function<void(qint64)> step, StepClock* clock)
    : _clock(clock)
    , _step(std::move(step)) {}

StepClock::Hand::~Hand() {
    // Takes the raw pointer off the clock's list before the hand is gone.
    setOn(false);
}

void StepClock::Hand::setEvery(int ticks) {
    // At least 1, since retime and advance divide by values made from it.
    ticks = std::max(1, ticks);
    if (ticks == _every)
        return;
    _every = ticks;
    if (_on && _clock)
        _clock->retime();
}

void StepClock::Hand::setOn(bool on) {
    if (on == _on)
        return;
    _on = on;
    // The main thread's clock unless given one; never made anew to turn off
    // (the application may be going).
    if (on && !_clock)
        _clock = StepClock::instance();
    if (!_clock)
        return;
    if (on)
        _clock->add(this);
    else
        _clock->remove(this);
}

StepClock::StepClock(QObject* parent)
    : QObject(parent) {
    _timer.setTimerType(Qt::PreciseTimer);
    connect(&_timer, &QTimer::timeout, this, &StepClock::advance);
    _sinceInput.start();
    // A coarse single shot: it looks once restAfter has passed and again for
    // what is left while input kept coming, so a moving pointer does not
    // restart a timer at every event.
    _restTimer.setSingleShot(true);
    connect(&_restTimer, &QTimer::timeout, this, &StepClock::lookForRest);
    _restTimer.start(_restAfter);
}

void StepClock::setRestAfter(int ms) {
    _restAfter = ms;
    // Time already spent without input counts: 1000 ms after the last input, a new limit of 3000
    // leaves 2000. A clock already resting uses the new limit from its next wake.
    if (!_resting)
        _restTimer.start(std::max<qint64>(0, _restAfter - _sinceInput.elapsed()));
}

void StepClock::lookForRest() {
    // With a limit of 3000 ms and input at 2000, the look at 3000 finds 1000 elapsed and comes
    // back after the 2000 left.
    const qint64 left = _restAfter - _sinceInput.elapsed();
    if (left > 0) {
        _restTimer.start(int(left));
        return;
    }
    _resting = true;
    retime();
    emit restingChanged();
}

StepClock* StepClock::instance() {
    static QPointer<StepClock> clock;
    // The QPointer turns null when the application deletes the clock, so no dangling pointer is
    // returned.
    if (!clock && QCoreApplication::instance()) {
        clock = new StepClock(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(clock);
    }
    return clock;
}

bool StepClock::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TabletMove:
        wake();
        break;
    default:
        break;
    }
    // Input is only observed here, not consumed: the base filter returns false and the event goes
    // on to its receiver.
    return QObject::eventFilter(watched, event);
}

void StepClock::wake() {
    _sinceInput.restart();
    if (!_resting)
        return;
    _resting = false;
    // The single shot ran out when the rest began, so it must be started again here.
    _restTimer.start(_restAfter);
    retime();
    emit restingChanged();
}

int StepClock::ticksFor(qreal stepMs) {
    // A step of 66 ms gives 2 ticks; 1000 ms gives 30, which is 990 ms; 10 ms rounds to 0 and is
    // raised to 1.
    return std::max(1, int(std::lround(stepMs / tickMs)));
}

void StepClock::add(Hand* hand) {
    _hands.push_back(hand);
    retime();
}

void StepClock::remove(Hand* hand) {
    std::erase(_hands, hand);
    retime();
}

void StepClock::retime() {
    if (_hands.empty()) {
        _timer.stop();
        return;
    }
    // gcd(0, n) is n, so the first hand sets the stride: hands of 4 and 6 ticks give 2. The list
    // is not empty here, so the stride is at least 1.
    int stride = 0;
    for (const Hand* h : _hands)
        stride = std::gcd(stride, h->_every);
    // Ticks stay multiples of the stride, so that each hand's multiples are
    // among them.
    _tick -= _tick % stride;
    // Rounds restTicks up to a multiple of the stride: a stride of 4 rests at 8 ticks, one of 30
    // stays at 30.
    const int pace = _resting ? stride * ((restTicks + stride - 1) / stride) : stride;
    // An unchanged pace leaves the timer alone; starting it again would put off the tick already
    // due.
    if (stride != _stride || pace != _pace || !_timer.isActive()) {
        _stride = stride;
        _pace = pace;
        _timer.start(pace * tickMs);
    }
}

void StepClock::advance() {
    const qint64 before = _tick;
    _tick += _pace;
    {
        QScopedValueRollback<bool> stepping(_inTick, true);
        // A step may turn hands on or off (its own among them).
        const std::vector<Hand*> hands = _hands;
        // Comparing quotients catches multiples that were jumped over: from tick 6 to 12, a hand
        // of 4 goes from 1 to 3 and steps once, with 12. A hand turned off earlier in this pass is
        // skipped, and one turned on waits for a later tick.
        for (Hand* h : hands)
            if (_tick / h->_every != before / h->_every &&
                std::find(_hands.begin(), _hands.end(), h) != _hands.end())
                h->_step(_tick);
    }
    // Sent after the hands have stepped, when inTick is back to its former value.
    emit ticked(_tick);
}

StepMotion::StepMotion(QObject* parent)
    : QObject(parent)
    , _hand([this](qint64) { stepped(); }) {
    _hand.setEvery(StepClock::ticksFor(_stepMs));
}

void StepMotion::setRunning(bool on) {
    if (on == _running)
        return;
    _running = on;
    emit runningChanged();
    sync();
}

void StepMotion::setPeriod(int ms) {
    if (ms == _period)
        return;
    _period = ms;
    emit periodChanged();
    sync();
}

void StepMotion::setStep(int ms) {
    if (ms == _stepMs)
        return;
    _stepMs = ms;
    _hand.setEvery(StepClock::ticksFor(ms));
    emit stepChanged();
}

void StepMotion::componentComplete() {
    _complete = true;
    // Seen follows the nearest item among the motion's parents.
    _seen = qobject_cast<Seen*>(qmlAttachedPropertiesObject<Seen>(this, true));
    if (_seen)
        connect(_seen, &Seen::seenChanged, this, &StepMotion::sync);
    if (QQmlEngine* engine = qmlEngine(this)) {
        _context = KitContext::of(engine);
        connect(_context, &KitContext::stillnessChanged, this, &StepMotion::sync);
    }
    sync();
}

// The one place that switches this hand. Before completion it stays off, so properties may be set
// in any order; progress returns to 0 both on starting and on stopping.
void StepMotion::sync() {
    const bool move = _complete && _running && _period > 0 && _seen && _seen->seen() &&
                      !(_context && _context->stillness());
    if (move == _hand.on())
        return;
    if (move)
        _since.start();
    _hand.setOn(move);
    setProgress(0);
    emit movingChanged();
}

void StepMotion::stepped() {
    // sync keeps the hand off for a period of 0 or less, so the remainder is defined. With a
    // period of 1600, 2000 ms elapsed gives 400 / 1600 = 0.25.
    setProgress(qreal(_since.elapsed() % _period) / _period);
}

void StepMotion::setProgress(qreal p) {
    if (p == _progress)
        return;
    _progress = p;
    emit progressChanged();
}

StepTween::StepTween(QObject* parent)
    : QObject(parent)
    , _hand([this](qint64) { stepped(); }) {}

void StepTween::setDuration(int ms) {
    if (ms == _duration)
        return;
    _duration = ms;
    emit durationChanged();
}

void StepTween::setBezier(const QVariantList& points) {
    if (points == _bezier)
        return;
    _bezier = points;
    // Uses the first four numbers, the two control points; fewer than four give a straight line.
    _curve = points.size() >= 4
                 ? cubicCurve(points[0].toReal(), points[1].toReal(), points[2].toReal(), points[3].toReal())
                 : QEasingCurve(QEasingCurve::Linear);
    emit bezierChanged();
}

void StepTween::restart() {
    if (!_seen) {
        // The nearest item is known once the tween has its parents.
        _seen = qobject_cast<Seen*>(qmlAttachedPropertiesObject<Seen>(this, true));
        if (_seen)
            connect(_seen, &Seen::seenChanged, this, &StepTween::seenChanged);
    }
    setValue(0, true);
    if (_duration <= 0 || !_seen || !_seen->seen()) {
        finish();
        return;
    }
    // Restarting during a run just resets the time: the hand stays on and runningChanged is not
    // sent.
    _since.start();
    if (!_hand.on()) {
        _hand.setOn(true);
        emit runningChanged();
    }
}

void StepTween::finish() {
    // The hand goes off first, so handlers of the last valueChanged already see running as false.
    if (_hand.on()) {
        _hand.setOn(false);
        emit runningChanged();
    }
    setValue(1, true);
}

void StepTween::seenChanged() {
    if (_hand.on() && !_seen->seen())
        finish();
}

void StepTween::stepped() {
    // The eased value is used below 1; from there on finish sets exactly 1, whatever the curve
    // gives.
    const qreal t = qreal(_since.elapsed()) / _duration;
    if (t >= 1) {
        finish();
        return;
    }
    setValue(_curve.valueForProgress(t));
}

void StepTween::setValue(qreal v, bool always) {
    if (v == _value && !always)
        return;
    _value = v;
    emit valueChanged();
}

StepTimer::StepTimer(QObject* parent)
    : QObject(parent)
    , _hand([this](qint64) { emit triggered(); }) {
    _hand.setEvery(StepClock::ticksFor(_interval));
}

void StepTimer::setRunning(bool on) {
    if (on == _running)
        return;
    _running = on;
    emit runningChanged();
    sync();
}

void StepTimer::setInterval(int ms) {
    if (ms == _interval)
        return;
    _interval = ms;
    _hand.setEvery(StepClock::ticksFor(ms));
    emit intervalChanged();
}

void StepTimer::setTriggeredOnStart(bool on) {
    if (on == _onStart)
        return;
    _onStart = on;
    emit triggeredOnStartChanged();
}

void StepTimer::componentComplete() {
    _complete = true;
    _seen = qobject_cast<Seen*>(qmlAttachedPropertiesObject<Seen>(this, true));
    if (_seen)
        connect(_seen, &Seen::seenChanged, this, &StepTimer::sync);
    sync();
}

void StepTimer::sync() {
    // The hand fires on multiples of the shared tick count, so the first trigger can come early:
    // with 30 ticks, becoming active at tick 20 fires at 30.
    const bool on = _complete && _running && _seen && _seen->seen();
    if (on == _hand.on())
        return;
    _hand.setOn(on);
    emit activeChanged();
    // Comes after activeChanged, so a handler of triggered finds the timer active.
    if (on && _onStart)
        emit triggered();
}

} // namespace quelbor::kit
