#pragma once
// The painter of the power orb: a lit sphere inside a ring whose light, colours
// and motion show the connection's phase. It owns the orb's five animations and
// runs them only while the phase needs them and the orb can be seen (shown on
// a page that is staged, in a window that is neither hidden nor minimised);
// under stillness none runs.
//
// What it costs while connected: every repaint of the orb's picture makes the
// scene graph redraw the orb's whole square (and all beneath it), so the
// picture (halo, ripples, track, the turning lit ring, body) is repainted in
// steps of its slow motions, about 15 a second (see motionStep), and the six
// small sparks, which run round the ring fastest, move 30 times a second as
// items of their own, each a few pixels square (see sparkStep). Not
// connected, the clock only looks at the breath, ten times a second. Its
// steps are ticks of the window's step clock (app/ui_kit/step_clock.h), so
// they land in the same frames as the pulse dots' steps.

#include "app/ui_kit/app_colors.h"
#include "app/ui_kit/connect_button.h"
#include "app/ui_kit/motion/anim_channel.h"
#include "app/ui_kit/step_clock.h"

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QQuickPaintedItem>
#include <QVariantAnimation>

#include <array>

namespace quelbor::desk {

class OrbPainter;

// One spark of the lit ring: a small item that the orb moves round the ring,
// repainted at its sub-pixel place in a square a few pixels wide.
class OrbSpark : public QQuickPaintedItem {
    Q_OBJECT
public:
    explicit OrbSpark(OrbPainter* orb, int index);
    // Stands at `centre` (the orb's coordinates) for the orb's edge S and light L.
    void place(QPointF centre, qreal S, qreal L, const QColor& tone);
    void paint(QPainter* painter) override;
    // Paints a spark centred on `at`, as the orb's picture would.
    static void paintAt(QPainter* p, QPointF at, qreal S, qreal L, const QColor& tone);

private:
    QPointF _centre; // in this item's coordinates
    qreal _size = 0, _light = 0;
    QColor _tone;
};

// The phases as the kit's connect button names them.
using OrbPhase = kit::LinkPhase;
// The phase of its name ("connected", ...); unknown names read as off.
inline OrbPhase orbPhaseOf(const QString& name) {
    return kit::linkPhaseOf(name);
}
inline bool isBusy(OrbPhase phase) {
    return kit::isBusyPhase(phase);
}
// How the orb is announced in each phase.
QString orbAccessibleName(OrbPhase phase);

class OrbPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // Inputs.
    Q_PROPERTY(QString phase READ phase WRITE setPhase NOTIFY phaseChanged)
    Q_PROPERTY(bool routed READ routed WRITE setRouted NOTIFY inputChanged)
    // Hovered and enabled.
    Q_PROPERTY(bool lit READ hovered WRITE setHovered NOTIFY inputChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY inputChanged)
    Q_PROPERTY(QColor danger READ danger WRITE setDanger NOTIFY inputChanged)
    Q_PROPERTY(bool still READ still WRITE setStill NOTIFY stillChanged)
    // Derived, read by the QML side and by tests.
    Q_PROPERTY(bool busy READ busy NOTIFY phaseChanged)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY phaseChanged)
    Q_PROPERTY(qreal light READ light NOTIFY frame)
    Q_PROPERTY(bool animating READ animating NOTIFY frame)

public:
    explicit OrbPainter(QQuickItem* parent = nullptr);

    QString phase() const { return _phaseName; }
    void setPhase(const QString& name);
    bool routed() const { return _routed; }
    void setRouted(bool on);
    bool hovered() const { return _hovered; }
    void setHovered(bool on);
    bool dark() const { return _dark; }
    void setDark(bool on);
    QColor danger() const { return _danger; }
    void setDanger(const QColor& c);
    bool still() const { return _still; }
    void setStill(bool on);

    bool busy() const { return isBusy(_phase); }
    QString accessibleName() const { return orbAccessibleName(_phase); }
    qreal light() const { return _light.value; }
    bool animating() const;

    void paint(QPainter* painter) override;

    // Stands every motion where it is `ms` after its start and repaints (for
    // pictures and tests; the animations go on from there when they run).
    void standAt(int ms);
    // The whole picture in one painting, sparks included, as the orb's layers
    // show it together (tests compare the two).
    QImage wholePicture(qreal dpr);

    // The fixed colours of the orb.
    static constexpr QRgb green = kit::kBrand, amber = 0xFFFBBF24, cyan = kit::kRouteBright;

signals:
    void phaseChanged();
    void inputChanged();
    void stillChanged();
    void frame();

protected:
    void componentComplete() override;

private:
    using Channel = kit::AnimChannel;
    void sync();
    // The clock of the repeating motions (ring, ripples, sparks, breath): its
    // ms, paused while the orb stands; step() reads it on _hand's ticks.
    qint64 clockMs() const;
    void readClock(qint64 ms);
    void startClock();
    void stopClock();
    // Sets _hand's pace for the phase and size.
    void pace();
    void step(qint64 tick);
    void startRepeating(Channel& c);
    void animateLight(qreal to);
    void bind(Channel& c);
    // The halo's centre colour for the current values.
    QColor haloColour() const;
    void paintFrame(QPainter* p);
    // Where spark i stands and its colour, for the current values.
    QPointF sparkCentre(int i) const;
    QColor sparkTone(int i) const;
    void placeSparks();
    void paintBody(QPainter* p, qreal S, QPointF centre, const QColor& A, qreal L) const;

    // What the halo's and the track's images were drawn for.
    struct LayerKey {
        qreal size = 0, dpr = 0;
        QRgb colour = 0;
        bool operator==(const LayerKey&) const = default;
    };
    // What the body and icon image was drawn for.
    struct BodyKey {
        qreal size = 0, light = 0, dpr = 0;
        bool hovered = false, dark = false, routed = false, failed = false, busy = false;
        QRgb danger = 0;
        bool operator==(const BodyKey&) const = default;
    };

    OrbPhase _phase = OrbPhase::off;
    QString _phaseName = QStringLiteral("off");
    bool _routed = false, _hovered = false, _dark = true, _still = false, _complete = false;
    bool _seen = false;
    QColor _danger = QColor::fromRgba(0xFFF0524F);
    Channel _spin, _light;
    // The clock's motions, each 0..1 through its loop.
    struct Value {
        qreal value = 0;
    };
    Value _slow, _breath, _ripple;
    QRgb _paintedHalo = 0;
    BodyKey _bodyKey;
    LayerKey _haloKey, _trackKey;
    QImage _body, _halo, _track, _frameImage;
    // Ticks the clock: while connected at the sparks' step, the picture
    // repainted on ticks that are multiples of _pictureTicks; otherwise for
    // the breath only.
    kit::StepClock::Hand _hand;
    QElapsedTimer _clockSince;
    qint64 _clockBefore = 0;
    int _pictureTicks = 1;
    qint64 _steppedAt = 0; // the clock's tick of the last step
    std::array<OrbSpark*, 6> _sparks{};
};

} // namespace quelbor::desk
