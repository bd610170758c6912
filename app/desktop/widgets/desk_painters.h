#pragma once
// The painted layers of the desktop kit: the pointer glow of a card, the
// progress ring and the live chart. Each repaints only when an input changes
// (the chart also while its reveal runs).

#include "app/ui_kit/step_clock.h"

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QQuickPaintedItem>

namespace quelbor::desk {

// Replaces `field` by `value` when they differ; true when it did (the caller
// then notifies and repaints).
template <typename T> bool replaced(T& field, const T& value) {
    if (field == value)
        return false;
    field = value;
    return true;
}

// The soft light that follows the pointer over a card: a 220 px radial fade of
// `color` around `position`, clipped to the card's rounded shape. Internal to
// DeskCard.
class Reveal : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QPointF position READ position WRITE setPosition NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)
public:
    explicit Reveal(QQuickItem* parent = nullptr);
    static constexpr qreal reach = 220;
    QPointF position() const { return _position; }
    void setPosition(QPointF p);
    QColor color() const { return _color; }
    void setColor(const QColor& c);
    qreal radius() const { return _radius; }
    void setRadius(qreal r);
    void paint(QPainter* painter) override;
signals:
    void changed();

private:
    QPointF _position;
    QColor _color = Qt::transparent;
    qreal _radius = 0;
};

// The ring of a ProgressRing: track and the arc of `value` (already eased by
// its owner), from the top, clockwise, coloured by a sweep of `colors`.
class RingPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal value READ value WRITE setValue NOTIFY changed)
    Q_PROPERTY(QVariantList colors READ colors WRITE setColors NOTIFY changed)
    Q_PROPERTY(qreal stroke READ stroke WRITE setStroke NOTIFY changed)
    Q_PROPERTY(QColor trackColor READ trackColor WRITE setTrackColor NOTIFY changed)
public:
    explicit RingPainter(QQuickItem* parent = nullptr);
    qreal value() const { return _value; }
    void setValue(qreal v);
    QVariantList colors() const;
    void setColors(const QVariantList& colors);
    qreal stroke() const { return _stroke; }
    void setStroke(qreal s);
    QColor trackColor() const { return _track; }
    void setTrackColor(const QColor& c);
    void paint(QPainter* painter) override;
signals:
    void changed();

private:
    qreal _value = 0, _stroke = 10;
    QList<QColor> _colors;
    QColor _track = Qt::transparent;
};

// The geometry of the live chart, pure so that tests reach it.
struct ChartGeometry {
    // The largest sample of every series, at least 1.
    static qreal peakOf(const QList<QList<qreal>>& series);
    // The points of one series of at least 2 samples at reveal `t`; empty otherwise.
    static QList<QPointF> points(const QList<qreal>& samples, QSizeF size, int window, qreal peak, qreal t);
    // The smooth curve through the points (Catmull-Rom as cubic Béziers).
    static QPainterPath curve(const QList<QPointF>& points);
};

// The live chart: the grid, then each series' area, line and newest dot. A new
// reveal runs whenever the series' values change (`revealDuration` 0 shows the
// new state at once), stepped on the window's step clock; unseen it ends at
// once.
class ChartPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // A list of pairs [colour, [values…]] or objects {color, values}, oldest sample first.
    Q_PROPERTY(QVariantList series READ series WRITE setSeries NOTIFY seriesChanged)
    Q_PROPERTY(int window READ window WRITE setWindow NOTIFY changed)
    Q_PROPERTY(QColor gridColor READ gridColor WRITE setGridColor NOTIFY changed)
    Q_PROPERTY(int revealDuration READ revealDuration WRITE setRevealDuration NOTIFY changed)
    Q_PROPERTY(qreal reveal READ reveal NOTIFY revealChanged)
    // How many reveals started (tests see whether equal data replays it).
    Q_PROPERTY(int reveals READ reveals NOTIFY revealChanged)
public:
    explicit ChartPainter(QQuickItem* parent = nullptr);
    QVariantList series() const { return _input; }
    void setSeries(const QVariantList& series);
    int window() const { return _window; }
    void setWindow(int w);
    QColor gridColor() const { return _grid; }
    void setGridColor(const QColor& c);
    int revealDuration() const { return _duration; }
    void setRevealDuration(int ms);
    qreal reveal() const { return _t; }
    int reveals() const { return _reveals; }

    // The points of series `index` as painted now (empty when it is skipped).
    Q_INVOKABLE QVariantList pointsOf(int index) const;
    void paint(QPainter* painter) override;

signals:
    void seriesChanged();
    void changed();
    void revealChanged();

private:
    struct Series {
        QColor color;
        QList<qreal> values;
    };
    QVariantList _input;
    QList<Series> _series;
    size_t _key = 0;
    bool _hasKey = false;
    int _window = 60, _duration = 700, _reveals = 0;
    qreal _t = 1;
    QColor _grid = Qt::transparent;
    kit::StepTween _tween;
};

} // namespace quelbor::desk
