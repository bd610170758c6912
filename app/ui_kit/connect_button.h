#pragma once
// The painter of the round connect button: a shaded disc in the phase's colour
// with a halo, a breathing ring of ticks while off or failed, and ripples and a
// turning dial while busy or connected. It owns the button's four animations
// (press, settle, breathe, pulse) and repaints only when a value it draws with
// changes. Under stillness nothing decorative moves; the busy dial still turns,
// as it is the only sign of progress.

#include "app/ui_kit/phase_painter.h"

namespace quelbor::kit {

// The base in full: the QML type registrar finds it only by its qualified name.
class ConnectPainter : public quelbor::kit::PhasePainter {
    Q_OBJECT
    QML_ELEMENT
    // A finger or mouse button is down on the button.
    Q_PROPERTY(bool pressed READ pressed WRITE setPressed NOTIFY inputChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY inputChanged)
    // The palette: primary (connected, busy), error (failed), accent (the
    // resting ring), muted and surface (the resting disc).
    Q_PROPERTY(QColor primary READ primary WRITE setPrimary NOTIFY inputChanged)
    Q_PROPERTY(QColor error READ error WRITE setError NOTIFY inputChanged)
    Q_PROPERTY(QColor accent READ accent WRITE setAccent NOTIFY inputChanged)
    Q_PROPERTY(QColor muted READ muted WRITE setMuted NOTIFY inputChanged)
    Q_PROPERTY(QColor surface READ surface WRITE setSurface NOTIFY inputChanged)
    // Derived, for the QML side and the tests.
    Q_PROPERTY(bool busy READ busy NOTIFY phaseChanged)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY phaseChanged)
    Q_PROPERTY(QColor colour READ colour NOTIFY frame)
    Q_PROPERTY(qreal pressValue READ pressValue NOTIFY frame)
    Q_PROPERTY(bool animating READ animating NOTIFY frame)
    Q_PROPERTY(bool breathing READ breathing NOTIFY frame)
    Q_PROPERTY(bool pulsing READ pulsing NOTIFY frame)
    Q_PROPERTY(int repaints READ repaints NOTIFY frame)

public:
    explicit ConnectPainter(QQuickItem* parent = nullptr);

    bool pressed() const { return _pressed; }
    void setPressed(bool on);
    bool dark() const { return _dark; }
    void setDark(bool on) { setInput(_dark, on); }
    QColor primary() const { return _primary; }
    void setPrimary(const QColor& c) { setInput(_primary, c); }
    QColor error() const { return _error; }
    void setError(const QColor& c) { setInput(_error, c); }
    QColor accent() const { return _accent; }
    void setAccent(const QColor& c) { setInput(_accent, c); }
    QColor muted() const { return _muted; }
    void setMuted(const QColor& c) { setInput(_muted, c); }
    QColor surface() const { return _surface; }
    void setSurface(const QColor& c) { setInput(_surface, c); }

    bool busy() const { return isBusyPhase(_phase); }
    static QString accessibleNameFor(LinkPhase phase);
    QString accessibleName() const { return accessibleNameFor(_phase); }
    // The painting colour now: the old phase's colour blended into the new one's.
    QColor colour() const;
    QColor colourFor(LinkPhase phase) const;
    QColor restColour() const;
    qreal pressValue() const { return _press.value; }
    qreal pulseValue() const { return _pulse.value; }
    bool animating() const;
    bool breathing() const { return _breathe.anim.state() == QAbstractAnimation::Running; }
    bool pulsing() const { return _pulse.anim.state() == QAbstractAnimation::Running; }
    int repaints() const { return _repaints; }

    void paint(QPainter* painter) override;

private:
    using Channel = AnimChannel;
    // Everything a frame is drawn from; a repaint is asked only when it changes.
    struct Inputs {
        qreal pulse = 0, breathe = 0, settle = 1, press = 0;
        LinkPhase phase = LinkPhase::off;
        bool dark = true, animate = true;
        QColor accent, rest, primary, error;
        qreal width = 0, height = 0;
        bool operator==(const Inputs&) const = default;
    };
    Inputs inputs() const;
    void refresh() override;
    void syncMotion() override;
    void bind(Channel& c);
    void syncPulse();
    void syncBreath();
    void runPress();
    static void resume(Channel& c);

    bool _pressed = false, _dark = true;
    QColor _primary = QColor::fromRgba(0xFF53FC18), _error = QColor::fromRgba(0xFFEF4444),
           _accent = QColor::fromRgba(0xFF53FC18), _muted = QColor::fromRgba(0xFF6B6E73),
           _surface = QColor::fromRgba(0xFF141517);
    Channel _press, _breathe, _pulse;
    Inputs _requested;
    int _repaints = 0;
};

} // namespace quelbor::kit
