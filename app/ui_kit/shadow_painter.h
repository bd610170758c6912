#pragma once
// The one shadow of the kit: a blurred rounded rectangle, painted into a cached
// image (Qt's own blur does not run on the software renderer). Place it behind
// the surface with the same geometry; it draws outside its own box by the
// shadow's offset and blur, so it sizes itself larger than `width` x `height`
// through negative margins (see KitShadow.qml).

#include "app/ui_kit/app_theme.h"

#include <QImage>
#include <QQuickPaintedItem>

namespace quelbor::kit {

class ShadowPainter : public QQuickPaintedItem {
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

    void paint(QPainter* painter) override;

    // A blurred rounded rectangle of the given surface size, `margin` pixels of
    // room on each side; cached by its parameters.
    static QImage blurredRect(QSize surface, qreal radius, qreal blur, QColor color, int margin);

signals:
    void shadowsChanged();
    void cornerRadiusChanged();

private:
    QList<BoxShadow> _shadows;
    qreal _radius = 0;
};

} // namespace quelbor::kit
