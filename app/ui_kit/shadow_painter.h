#pragma once
// The one shadow of the kit: a blurred rounded rectangle. Qt's own blur does
// not run on the software renderer, so the blur is our own: one small image
// per shadow, blurred once and cached, laid out as a nine-patch of scene-graph
// nodes (corners as they are, edges stretched), so that a shadow costs the same
// whatever the height of its card. Place it behind the surface with the same
// geometry; it draws outside its own box by the shadow's offset and blur, so it
// sizes itself larger than `width` x `height` through negative margins (see QShadow.qml).

#include "app/ui_kit/app_theme.h"

#include <QImage>
#include <QQuickItem>

namespace quelbor::kit {

class ShadowPainter : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // boxShadow values; an empty list draws nothing.
    Q_PROPERTY(QVariantList shadows READ shadows WRITE setShadows NOTIFY shadowsChanged)
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY cornerRadiusChanged)
    // How far the shadow reaches beyond the surface on each side.
    Q_PROPERTY(qreal extent READ extent NOTIFY shadowsChanged)

public:
    explicit ShadowPainter(QQuickItem* parent = nullptr);

    QVariantList shadows() const;
    void setShadows(const QVariantList& shadows);
    qreal cornerRadius() const { return _radius; }
    void setCornerRadius(qreal r);
    qreal extent() const;

    // A blurred rounded rectangle of the given surface size, `margin` pixels of
    // room on each side; cached by its parameters.
    static QImage blurredRect(QSize surface, qreal radius, qreal blur, QColor color, int margin);

    // The surface a shadow of `surface` is blurred at: each side cut to the
    // least that still holds the corners and one line of the straight edge
    // that the blur no longer changes, so the middle line can be stretched.
    static QSize patchSurface(QSize surface, qreal radius, int margin);
    // The pieces that lay a blurred patch of `patch` pixels over a shadow of
    // `full` pixels: (source rectangle in the patch, target rectangle from the
    // shadow's corner). Corners as they are, the middle lines stretched.
    static QList<QPair<QRect, QRectF>> patchPieces(QSize patch, QSize full);

signals:
    void shadowsChanged();
    void cornerRadiusChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

private:
    QList<BoxShadow> _shadows;
    qreal _radius = 0;
};

} // namespace quelbor::kit
