#pragma once
// One soft light of the mood backdrop, painted once into a small texture that
// the scene graph scales over `area`: a radial fade around the area's centre,
// `centre` up to `from` of `radius`, then to `edge` at `radius`, and `edge`
// beyond. Moving or scaling it costs no repaint; only a change of its
// colours or its shape repaints its small texture.

#include <QColor>
#include <QQuickPaintedItem>
#include <QSizeF>

namespace quelbor::desk {

class GlowLayer : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QSizeF area READ area WRITE setArea NOTIFY changed)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)
    Q_PROPERTY(qreal from READ from WRITE setFrom NOTIFY changed)
    Q_PROPERTY(QColor centre READ centre WRITE setCentre NOTIFY changed)
    Q_PROPERTY(QColor edge READ edge WRITE setEdge NOTIFY changed)
    // The edge of the texture, in pixels.
    Q_PROPERTY(int resolution READ resolution CONSTANT)
public:
    explicit GlowLayer(QQuickItem* parent = nullptr);

    static constexpr int texture = 256;

    QSizeF area() const { return _area; }
    void setArea(QSizeF a);
    qreal radius() const { return _radius; }
    void setRadius(qreal r);
    qreal from() const { return _from; }
    void setFrom(qreal f);
    QColor centre() const { return _centre; }
    void setCentre(const QColor& c);
    QColor edge() const { return _edge; }
    void setEdge(const QColor& c);
    int resolution() const { return texture; }

    void paint(QPainter* painter) override;

signals:
    void changed();

private:
    QSizeF _area{texture, texture};
    qreal _radius = texture / 2.0;
    qreal _from = 0;
    QColor _centre = Qt::transparent;
    QColor _edge = Qt::transparent;
};

} // namespace quelbor::desk
