#pragma once
// The window's one clock for stepped motion. The endless motions of what is
// seen (the pulse dots' halos, the route page's bolt, the power orb) do not
// ask for a frame at every vsync: each steps on some of this clock's ticks,
// every `every`-th tick counted from the same ticks, so that the steps of
// everything on screen land in the same frames (a motion of every 2 ticks
// steps together with every other step of a motion of every tick). The clock
// runs only while some hand is on, and a motion's hand is on only while the
// motion can be seen (Seen), so an unseen window has no clock and draws
// nothing. Main thread only.
//
// At rest, when no key, pointer, wheel or touch has reached the application
// for restAfterMs, the clock steps every restTicks ticks instead (about five
// steps a second), so a window left open draws a few frames a second; the
// next input wakes it at once. A hand then steps on each step that reaches or
// passes one of its multiples, with that step's tick, and the motions read
// their place from elapsed time, so they keep their pace in coarser steps.
//
// It is a QTimer, outside Qt's animation system. A QML Timer runs inside it
// (as a pause, "synchronized with the animation timer"), and Qt 6.4 stops its
// animation driver directly while only pauses run: a QML Timer started in the
// same pass of the event loop in which the last running animation ended (the
// driver's own stop for that end still queued) leaves that queued stop to find
// the driver stopped, and it warns "QUnifiedTimer::stopAnimationDriver:
// driver is not running". Nothing stepped from here registers there.
//
// In QML a looping motion is a StepMotion:
//   StepMotion { id: swell; running: root.pulse; period: 1600; step: 66 }
//   scale: 1 + swell.progress
// It moves while running, seen and not under stillness; otherwise its
// progress rests at 0. A run that ends (a count-up, the live chart's reveal:
// replayed each time the data change, every second while connected) is a
// StepTween.

#include <QEasingCurve>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QTimer>
#include <QVariantList>

#include <functional>
#include <vector>

namespace quelbor::kit {

class KitContext;
class Seen;

class StepClock : public QObject {
    Q_OBJECT
public:
    // About 30 ticks a second.
    static constexpr int tickMs = 33;
    // At rest: a step of 6 ticks (198 ms) after 3 s without input.
    static constexpr int restTicks = 6;
    static constexpr int restAfterMs = 3000;

    // One motion's place on the clock: while on, `step` runs on each tick
    // whose number is a multiple of `every`, with that number.
    class Hand {
    public:
        explicit Hand(std::function<void(qint64 tick)> step, StepClock* clock = nullptr);
        ~Hand();
        Hand(const Hand&) = delete;
        Hand& operator=(const Hand&) = delete;

        int every() const { return _every; }
        void setEvery(int ticks);
        bool on() const { return _on; }
        void setOn(bool on);

    private:
        friend class StepClock;
        QPointer<StepClock> _clock;
        std::function<void(qint64)> _step;
        int _every = 1;
        bool _on = false;
    };

    explicit StepClock(QObject* parent = nullptr);
    // The main thread's clock (owned by the application object).
    static StepClock* instance();
    // The whole ticks (at least one) nearest to a step of `stepMs`.
    static int ticksFor(qreal stepMs);

    bool running() const { return _timer.isActive(); }
    // The timer's interval: tickMs times the largest stride every hand's
    // stride is a multiple of; at rest the smallest multiple of that stride
    // of at least restTicks.
    int interval() const { return _timer.interval(); }
    bool resting() const { return _resting; }
    // Input to the application wakes the clock (the main thread's clock
    // watches the application's events); tests call it too.
    void wake();
    // How long without input until the clock rests (restAfterMs unless set).
    void setRestAfter(int ms);
    qint64 tick() const { return _tick; }
    // Whether the clock is stepping its hands now.
    bool inTick() const { return _inTick; }
    int hands() const { return int(_hands.size()); }
    // One tick now, as the timer makes it (tests step the clock by hand).
    void advance();

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void ticked(qint64 tick);
    void restingChanged();

private:
    void add(Hand* hand);
    void remove(Hand* hand);
    void retime();
    void lookForRest();

    QTimer _timer, _restTimer;
    std::vector<Hand*> _hands; // those on
    QElapsedTimer _sinceInput;
    qint64 _tick = 0;
    int _stride = 1, _pace = 1, _restAfter = restAfterMs;
    bool _inTick = false, _resting = false;
};

// A looping motion of a view on the clock: progress runs 0..1 once every
// `period` ms, stepped every `step` ms (rounded to whole ticks).
class StepMotion : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // Whether the view wants it to move; it moves only while also seen and
    // not under stillness.
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(int period READ period WRITE setPeriod NOTIFY periodChanged)
    Q_PROPERTY(int step READ step WRITE setStep NOTIFY stepChanged)
    Q_PROPERTY(qreal progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool moving READ moving NOTIFY movingChanged)
public:
    explicit StepMotion(QObject* parent = nullptr);

    bool running() const { return _running; }
    void setRunning(bool on);
    int period() const { return _period; }
    void setPeriod(int ms);
    int step() const { return _stepMs; }
    void setStep(int ms);
    qreal progress() const { return _progress; }
    bool moving() const { return _hand.on(); }

    void classBegin() override {}
    void componentComplete() override;

signals:
    void runningChanged();
    void periodChanged();
    void stepChanged();
    void progressChanged();
    void movingChanged();

private:
    void sync();
    void stepped();
    void setProgress(qreal p);

    StepClock::Hand _hand;
    QPointer<Seen> _seen;
    QPointer<KitContext> _context; // stillness
    QElapsedTimer _since;
    qreal _progress = 0;
    int _period = 1000, _stepMs = 2 * StepClock::tickMs;
    bool _running = false, _complete = false;
};

// One eased run of `value` from 0 to 1 in `duration` ms, stepped on every
// tick of the clock while it runs. Only what is seen moves: started while
// unseen (or with no duration), or unseen while it runs, it ends at once.
// Seen is that of the nearest item among its parents.
class StepTween : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int duration READ duration WRITE setDuration NOTIFY durationChanged)
    // The curve as the kit's named curves give it (Motion.easeOutCubic: one
    // cubic segment, x1 y1 x2 y2 1 1); linear when empty.
    Q_PROPERTY(QVariantList bezier READ bezier WRITE setBezier NOTIFY bezierChanged)
    Q_PROPERTY(qreal value READ value NOTIFY valueChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
public:
    explicit StepTween(QObject* parent = nullptr);

    int duration() const { return _duration; }
    void setDuration(int ms);
    QVariantList bezier() const { return _bezier; }
    void setBezier(const QVariantList& points);
    void setCurve(const QEasingCurve& curve) { _curve = curve; }
    qreal value() const { return _value; }
    bool running() const { return _hand.on(); }

    // From 0 again (valueChanged also when it was 0 or ends at once).
    Q_INVOKABLE void restart();
    // Ends the run: value 1 at once.
    Q_INVOKABLE void finish();

signals:
    void durationChanged();
    void bezierChanged();
    void valueChanged();
    void runningChanged();

private:
    void stepped();
    void setValue(qreal v, bool always = false);
    void seenChanged();

    StepClock::Hand _hand;
    QPointer<Seen> _seen;
    QElapsedTimer _since;
    QEasingCurve _curve{QEasingCurve::Linear};
    QVariantList _bezier;
    qreal _value = 1;
    int _duration = 250;
};

// A repeating trigger of a view on the clock, in place of a QML Timer for
// what changes the picture (an uptime's text): it fires every `interval` ms,
// rounded to whole ticks, while running and seen, so its changes land in the
// frames the clock's motions draw anyway, and an unseen view has none.
// Stillness does not stop it (a clock's text is no motion).
//   StepTimer { interval: 1000; running: root.live; triggeredOnStart: true
//               onTriggered: root.text = Home.uptimeText() }
class StepTimer : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)
    // Fires at once each time it becomes active (running and seen).
    Q_PROPERTY(
        bool triggeredOnStart READ triggeredOnStart WRITE setTriggeredOnStart NOTIFY triggeredOnStartChanged)
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
public:
    explicit StepTimer(QObject* parent = nullptr);

    bool running() const { return _running; }
    void setRunning(bool on);
    int interval() const { return _interval; }
    void setInterval(int ms);
    bool triggeredOnStart() const { return _onStart; }
    void setTriggeredOnStart(bool on);
    bool active() const { return _hand.on(); }

    void classBegin() override {}
    void componentComplete() override;

signals:
    void triggered();
    void runningChanged();
    void intervalChanged();
    void triggeredOnStartChanged();
    void activeChanged();

private:
    void sync();

    StepClock::Hand _hand;
    QPointer<Seen> _seen;
    int _interval = 1000;
    bool _running = false, _onStart = false, _complete = false;
};

} // namespace quelbor::kit
