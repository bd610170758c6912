#pragma once
// The mood backdrop's picture: the base colour, three soft lights that drift
// with the drift value, and a vignette, painted at a fraction of the item's
// size into one opaque texture that the scene graph scales over the window.
// The lights are soft gradients hundreds of pixels wide, so the scaled-up
// texture looks as a full-size painting does, while one repaint touches
// 1/64 of the pixels and the frame draws one opaque image instead of five
// translucent full-window layers. Every repaint is a frame of the whole
// window (the scene graph redraws all that stands above the backdrop), so it
// repaints only when the picture's inputs change: a colour, the size, or the
// drift value moving a light far enough to change some pixel by a whole step
// of 256. A light's colour falls off linearly over its radius, so a move of
// d pixels changes no pixel by more than d times its slope (its largest
// channel's difference from the base, times its alpha, over its radius in
// pixels); a faint light hundreds of pixels wide moves tens of pixels before
// any pixel changes a step. Main thread only.
//
// While the window's step clock rests (no input for a few seconds, see
// app/ui_kit/step_clock.h) the view's 50 ms drift timer stands and the
// backdrop moves the drift itself, waking only when the fastest light can
// have moved far enough to change a pixel by a step: about once a second
// instead of twenty times.

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QTimer>

#include <array>

namespace quelbor::desk {

class MoodBackdrop : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor base READ base WRITE setBase NOTIFY changed)
    Q_PROPERTY(QColor light1 READ light1 WRITE setLight1 NOTIFY changed)
    Q_PROPERTY(QColor light2 READ light2 WRITE setLight2 NOTIFY changed)
    Q_PROPERTY(QColor light3 READ light3 WRITE setLight3 NOTIFY changed)
    // Seconds since the backdrop's start; the lights' places follow it.
    Q_PROPERTY(qreal drift READ drift WRITE setDrift NOTIFY changed)
    // How many times smaller than the item the texture is painted.
    Q_PROPERTY(int reduction READ reduction CONSTANT)
    // Whether the lights drift now (motion allowed, the application active,
    // the backdrop seen), and the time the drift counts from (ms since the
    // epoch): at rest the backdrop sets the drift from these itself.
    Q_PROPERTY(bool drifting READ drifting WRITE setDrifting NOTIFY driftingChanged)
    Q_PROPERTY(double started READ started WRITE setStarted NOTIFY driftingChanged)
    // The step clock rests: the view's drift timer stands meanwhile.
    Q_PROPERTY(bool resting READ resting NOTIFY restingChanged)
public:
    explicit MoodBackdrop(QQuickItem* parent = nullptr);

    static constexpr int textureReduction = 8;

    QColor base() const { return _base; }
    void setBase(const QColor& c);
    QColor light1() const { return _lights[0]; }
    void setLight1(const QColor& c) { setLight(0, c); }
    QColor light2() const { return _lights[1]; }
    void setLight2(const QColor& c) { setLight(1, c); }
    QColor light3() const { return _lights[2]; }
    void setLight3(const QColor& c) { setLight(2, c); }
    qreal drift() const { return _drift; }
    void setDrift(qreal seconds);
    int reduction() const { return textureReduction; }
    bool drifting() const { return _drifting; }
    void setDrifting(bool on);
    double started() const { return _started; }
    void setStarted(double msSinceEpoch);
    bool resting() const { return _resting; }
    // When the backdrop next looks at the drift while resting, in ms from
    // now, or -1 when it does not (read by tests).
    int sleepsFor() const { return _sleep.isActive() ? _sleep.remainingTime() : -1; }
    // The longest a light can take to move far enough to change a pixel by
    // a step, from where it was painted, in ms (the time to sleep at rest).
    qint64 untilAStep() const;

    // Where light i (0..2) stands for a drift value, as fractions of the
    // width and height, and its radius as a fraction of the larger side.
    struct Place {
        QPointF centre;
        qreal radius;
    };
    static Place placeOf(int light, qreal drift);
    // How many times the picture has been painted (read by tests).
    int paintCount() const { return _paints; }

    void paint(QPainter* painter) override;

signals:
    void changed();
    void driftingChanged();
    void restingChanged();

protected:
    void geometryChange(const QRectF& next, const QRectF& old) override;

private:
    void setLight(int i, const QColor& c);
    // The lights' centres in the item's pixels for the current drift.
    using Centres = std::array<QPointF, 3>;
    Centres centres() const;
    // Whether the lights stand far enough from where they were painted to
    // change a pixel by a step.
    bool movedAStep() const;
    // Pixels light i moves at most before it changes a pixel by a step, and
    // its fastest speed in pixels per second.
    qreal stepOf(int i) const;
    qreal fastestOf(int i) const;
    void followClock(bool resting);
    void sleep();
    void wakeToDrift();
    void paintPicture(QPainter* p) const;

    QColor _base = Qt::black;
    std::array<QColor, 3> _lights{Qt::transparent, Qt::transparent, Qt::transparent};
    qreal _drift = 0;
    Centres _painted{};
    bool _paintedOnce = false;
    int _paints = 0;
    bool _repaintAsked = false;
    bool _drifting = false, _resting = false;
    double _started = 0;
    QTimer _sleep;
    QImage _picture;
};

} // namespace quelbor::desk
