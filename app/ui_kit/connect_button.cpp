/*
 * Keeps four animated values (press, settle, breathe, pulse) and paints the button from them. Each
 * tick stores its value through bind and calls refresh, which compares a fresh snapshot from
 * inputs with the last one requested and asks for a repaint only when they differ; paint then
 * draws from that stored snapshot. syncMotion starts, pauses or ends the two looping animations
 * from the phase, the stillness flag and whether the item is seen. Both sync methods may be called
 * again at any time, since they look at the animation's state before touching it.
 */
#include "app/ui_kit/connect_button.h"

#include "app/ui_kit/app_colors.h"
#include "app/ui_kit/motion.h"

#include <QPainter>
#include <QRadialGradient>

#include <cmath>
#include <initializer_list>
#include <numbers>

namespace quelbor::kit {

namespace {
constexpr qreal pi = std::numbers::pi;
constexpr qreal tau = 2 * pi;
// The painted square is this many times the button's size, so the halo and
// the ripples reach past the button as they spread.
constexpr qreal spread = 1.4;
// Milliseconds. pressMs is the time for a full press from 0 to 1, and a partial one takes its
// share; pulseEndMs is the whole run-out, however much of the pulse is left.
constexpr int pressMs = 120, settleMs = 320, breatheMs = 4200, pulseMs = 2800, pulseEndMs = 200;

// An arc from `start` over `sweep` (radians, clockwise from three o'clock, as
// the screen's y axis points down).
void arc(QPainter* p, QPointF c, qreal radius, qreal start, qreal sweep) {
    const QRectF box(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius);
    // Qt counts arc angles in sixteenths of a degree and counter-clockwise, hence the factor 16
    // and the minus signs. A start of -pi/2 becomes 90 * 16 = 1440, which is twelve o'clock.
    p->drawArc(box, qRound(-start * 180 / pi * 16), qRound(-sweep * 180 / pi * 16));
}

QPen roundPen(const QColor& c, qreal width) {
    QPen pen(c, width);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}
} // namespace

QString ConnectPainter::accessibleNameFor(LinkPhase p) {
    if (p == LinkPhase::connected)
        return QStringLiteral("اتصال برقرار است. برای قطع، لمس کنید");
    if (p == LinkPhase::off || p == LinkPhase::failed)
        return QStringLiteral("برای اتصال لمس کنید");
    // Whatever is neither connected, off nor failed gets this text, stopping included.
    return QStringLiteral("در حال اتصال");
}

ConnectPainter::ConnectPainter(QQuickItem* parent)
    : PhasePainter(settleMs, parent) {
    _breathe.repeatOver(breatheMs);
    _pulse.repeatOver(pulseMs);
    // bind keeps a reference to the channel in its lambda, so it may be given only channels that
    // live as long as this item, as these members do.
    for (Channel* c : std::initializer_list<Channel*>{&_press, &_settle, &_breathe, &_pulse})
        bind(*c);
    // The pulse ends by running on to 1 and resting at 0.
    connect(&_pulse.anim, &QAbstractAnimation::finished, this, [this] {
        // The jump from 1 to 0 can't be seen: paint takes the ripples' positions modulo 1 and the
        // dial's angle modulo a full turn, so both values give the same picture.
        _pulse.value = 0;
        refresh();
    });
    for (Channel* c : std::initializer_list<Channel*>{&_press, &_settle})
        connect(&c->anim, &QAbstractAnimation::finished, this, &ConnectPainter::refresh);
    connect(this, &QQuickItem::widthChanged, this, &ConnectPainter::refresh);
    connect(this, &QQuickItem::heightChanged, this, &ConnectPainter::refresh);
}

void ConnectPainter::bind(Channel& c) {
    connect(&c.anim, &QVariantAnimation::valueChanged, this, [this, &c](const QVariant& v) {
        c.value = v.toReal();
        refresh();
    });
}

void ConnectPainter::setPressed(bool on) {
    if (on == _pressed)
        return;
    _pressed = on;
    emit inputChanged();
    runPress();
}

// Moves from the current press value, not from an end, so a release halfway through a press
// doesn't jump. The time shrinks with the distance: from 0.5 back to 0 takes 60 ms. When still, or
// already at the target, the value is set at once.
void ConnectPainter::runPress() {
    const qreal target = _pressed ? 1 : 0;
    _press.anim.stop();
    const qreal distance = std::abs(target - _press.value);
    if (_still || distance <= 0) {
        _press.value = target;
        refresh();
        return;
    }
    _press.anim.setStartValue(_press.value);
    _press.anim.setEndValue(target);
    // A very short distance could round to 0 ms, so at least 1 ms is kept.
    _press.anim.setDuration(std::max(1, int(std::lround(pressMs * distance))));
    _press.anim.start();
}

void ConnectPainter::syncMotion() {
    syncPulse();
    syncBreath();
}

void ConnectPainter::resume(Channel& c) {
    switch (c.anim.state()) {
    case QAbstractAnimation::Running:
        return;
    case QAbstractAnimation::Paused:
        c.anim.resume();
        return;
    case QAbstractAnimation::Stopped: {
        // start() rewinds a stopped animation to time 0, so its time is saved first and put back
        // afterwards.
        const int at = c.anim.currentTime();
        c.anim.start();
        c.anim.setCurrentTime(at);
    }
    }
}

void ConnectPainter::syncBreath() {
    if (!_complete)
        return;
    // Breathing belongs to the resting phases only. Leaving them pauses it instead of stopping it,
    // so the ring later goes on from the same angle.
    const bool resting = _phase == LinkPhase::off || _phase == LinkPhase::failed;
    if (resting && !_still && _seen)
        resume(_breathe);
    else if (_breathe.anim.state() == QAbstractAnimation::Running)
        _breathe.anim.pause(); // stays where it is
}

// The loop count tells the pulse's two modes apart: -1 is the endless loop, 1 is the final run-out
// to 1. The checks below depend on it, so every change of mode must set the loop count along with
// the start value and duration.
void ConnectPainter::syncPulse() {
    if (!_complete)
        return;
    auto& a = _pulse.anim;
    if (!_seen) {
        if (a.state() == QAbstractAnimation::Running)
            a.pause();
        return;
    }
    if (a.state() == QAbstractAnimation::Paused && a.loopCount() != -1) {
        a.resume(); // a run-out that stood while unseen ends
        return;
    }
    // Busy phases pulse even under stillness, as the dial needs it; connected pulses only when
    // motion is allowed.
    if (busy() || (_phase == LinkPhase::connected && !_still)) {
        if (a.loopCount() != -1) {
            // Interrupted while running out: loop on from where it stands.
            const qreal at = _pulse.value;
            a.stop();
            a.setStartValue(0.0);
            a.setLoopCount(-1);
            a.setDuration(pulseMs);
            a.start();
            // Turns the saved value back into a time in the full cycle: 0.25 gives 700 ms. The
            // value had to be read before start(), which passes through time 0 and overwrites it.
            a.setCurrentTime(int(at * pulseMs));
            return;
        }
        resume(_pulse);
        return;
    }
    // A pulse already at rest or running out is left alone, so a repeated call doesn't begin the
    // 200 ms again.
    if (a.state() == QAbstractAnimation::Stopped || a.loopCount() != -1)
        return;
    a.stop();
    const qreal left = 1 - _pulse.value;
    if (_still || left <= 0) {
        _pulse.value = 0;
        // resume() continues from the current time, so it's rewound here for the next pulse to
        // begin at 0.
        a.setCurrentTime(0);
        return;
    }
    // Runs on to 1 over 200 ms, then rests at 0 (finished).
    a.setStartValue(_pulse.value);
    a.setLoopCount(1);
    // The end is quicker than the loop: from 0.6 the remaining 0.4 would take 1120 ms at the
    // normal pace.
    a.setDuration(pulseEndMs);
    a.start();
}

// A paused animation doesn't count, so breath or pulse halted while unseen is not reported as
// moving.
bool ConnectPainter::animating() const {
    for (const Channel* c : std::initializer_list<const Channel*>{&_press, &_settle, &_breathe, &_pulse})
        if (c->anim.state() == QAbstractAnimation::Running)
            return true;
    return false;
}

QColor ConnectPainter::restColour() const {
    return blend(_surface, _muted, 0.18);
}

QColor ConnectPainter::colourFor(LinkPhase p) const {
    switch (p) {
    case LinkPhase::connected:
        return _primary;
    case LinkPhase::failed:
        return _error;
    case LinkPhase::off:
        return restColour();
    default:
        return withOpacity(_primary, 0.65);
    }
}

QColor ConnectPainter::colour() const {
    return blend(colourFor(_settle.from), colourFor(_phase), _settle.value);
}

ConnectPainter::Inputs ConnectPainter::inputs() const {
    Inputs in;
    // The stored pulse and breath may stand anywhere in their cycle when stillness begins. Feeding
    // 0 to the painter instead gives a fixed picture without losing the place to go on from.
    in.pulse = _still && !busy() ? 0 : _pulse.value;
    in.breathe = _still ? 0 : _breathe.value;
    in.settle = _settle.value;
    in.press = _press.value;
    in.phase = _phase;
    in.dark = _dark;
    in.animate = !_still;
    in.accent = _accent;
    // Stands in for both muted and surface, which reach the picture only through this mixture.
    in.rest = restColour();
    in.primary = _primary;
    in.error = _error;
    in.width = width();
    in.height = height();
    return in;
}

void ConnectPainter::refresh() {
    // The phase blended from is not an input of its own: while it matters the settle value moves.
    const Inputs next = inputs();
    if (next == _requested)
        return;
    // Stored before the update and the signal, so a refresh caused by a frame handler finds equal
    // inputs and returns.
    _requested = next;
    update();
    emit frame();
}

void ConnectPainter::paint(QPainter* p) {
    const qreal side = std::min(width(), height());
    if (side <= 0)
        return;
    ++_repaints;
    p->setRenderHint(QPainter::Antialiasing);
    const Inputs in = _requested;
    const QPointF c(width() / 2, height() / 2);
    // The item is the enlarged square, so dividing by spread gets back to the button's own size: a
    // 208 button has a 291.2 square and a disc radius of 66.56.
    const qreal r = 0.32 * side / spread;
    // A smooth swing from 0 up to 1 at half a breath and back to 0, so the loop has no seam and
    // stillness (breathe 0) draws the smallest ring.
    const qreal b = (1 - std::cos(tau * in.breathe)) / 2;
    const QColor C = colour();
    const bool resting = in.phase == LinkPhase::off || in.phase == LinkPhase::failed;
    const bool busyNow = isBusyPhase(in.phase);

    if (resting) {
        const QColor A = in.accent;
        const bool light = !in.dark;
        const qreal R = r * (1.4 + 0.05 * b);
        const qreal k = light ? 0.08 : 0.05;
        p->setBrush(Qt::NoBrush);
        p->setPen(QPen(withOpacity(A, k * (1 + b)), 10 + 6 * b));
        p->drawEllipse(c, R, R);
        const qreal lo = light ? 0.18 : 0.10, hi = light ? 0.46 : 0.28;
        // One breath turns the ring by exactly three tick spacings, 30 degrees, so at the wrap
        // each tick lands where another stood and no jump shows.
        const qreal turn = in.breathe * 3 * tau / 36;
        for (int i = 0; i < 36; ++i) {
            const qreal theta = i * tau / 36 + turn;
            // Brightness follows the place on the circle, not the tick: it peaks at twelve o'clock
            // and falls to lo at the bottom. In the dark theme the peak goes from 0.296 to 0.38 as
            // b rises from 0 to 1.
            const qreal alpha = lo + hi * (0.7 + 0.3 * b) * (1 + std::cos(theta - 3 * pi / 2)) / 2;
            p->setPen(roundPen(withOpacity(A, alpha), light ? 2.4 : 2.0));
            arc(p, c, R, theta, 0.10821);
        }
    } else if (in.animate) {
        static const QEasingCurve easeOutSine = cubicCurve(0.39, 0.575, 0.565, 1.0);
        p->setBrush(Qt::NoBrush);
        for (int i = 0; i < 3; ++i) {
            // Three ripples a third of a cycle apart: a pulse of 0.5 puts them at 0.5, 0.83 and
            // 0.17.
            const qreal t = std::fmod(i / 3.0 + in.pulse, 1.0);
            const qreal e = easeOutSine.valueForProgress(t);
            // The opacity reaches 0 as t reaches 1, so a ripple has faded out before it starts
            // again at the inner radius.
            p->setPen(QPen(withOpacity(C, 0.42 * (1 - t) * (1 - t)), 2 - 1.2 * e));
            // Grows from 1.05 r to 2.1 r. The square's half side is about 2.19 r, so raising
            // either factor or lowering spread can cut the ripples off.
            const qreal radius = r * (1.05 + 1.05 * e);
            p->drawEllipse(c, radius, radius);
        }
    }

    if (busyNow) {
        p->setBrush(Qt::NoBrush);
        p->setPen(roundPen(withOpacity(C, 0.85), 3));
        // Starts at twelve o'clock and makes one turn per pulse. It sits outside the animate check
        // above, so it is drawn under stillness too.
        arc(p, c, 1.24 * r, tau * in.pulse - pi / 2, 0.42 * pi);
    }

    // The halo.
    {
        const qreal s = in.phase == LinkPhase::connected ? 1.0
                        : in.phase == LinkPhase::failed  ? 0.7
                        : in.phase == LinkPhase::off     ? 0.35
                                                         : 0.6;
        QRadialGradient g(c, 1.9 * r);
        // Outside the resting phases the breath is paused, not reset, so b stays constant and the
        // halo keeps the extra strength it had.
        g.setColorAt(0, withOpacity(C, s * (1 + 0.35 * b) * 0.26));
        g.setColorAt(1, withOpacity(C, 0));
        p->setPen(Qt::NoPen);
        p->setBrush(g);
        p->drawEllipse(c, 1.9 * r, 1.9 * r);
    }

    // The disc, lit from the top start.
    {
        // A full press shrinks only the disc, by 4.5 %; the gradient and the rim keep the
        // unpressed radius.
        const qreal radius = (1 - 0.045 * in.press) * r;
        QRadialGradient g(c + QPointF(-0.35 * r, -0.42 * r), 1.1 * r);
        g.setColorAt(0, blend(C, Qt::white, 0.14));
        g.setColorAt(0.55, C);
        g.setColorAt(1, blend(C, Qt::black, 0.16));
        p->setPen(Qt::NoPen);
        p->setBrush(g);
        p->drawEllipse(c, radius, radius);
    }

    // The rim.
    p->setBrush(Qt::NoBrush);
    p->setPen(QPen(in.dark ? withOpacity(Qt::white, 0.10) : withOpacity(Qt::black, 0.08), 1.5));
    p->drawEllipse(c, r, r);
}

} // namespace quelbor::kit
