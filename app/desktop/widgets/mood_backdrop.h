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

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QQuickPaintedItem>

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
    void paintPicture(QPainter* p) const;

    QColor _base = Qt::black;
    std::array<QColor, 3> _lights{Qt::transparent, Qt::transparent, Qt::transparent};
    qreal _drift = 0;
    Centres _painted{};
    bool _paintedOnce = false;
    int _paints = 0;
    QImage _picture;
};

} // namespace quelbor::desk
