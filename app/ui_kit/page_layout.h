#pragma once
// The marker by which the desktop shell widens list pages: a QPageLayout above
// a page gives its maximum width and side spacing. QPageLayout.maybeOf (attached,
// on any item) is the nearest one above that item, or null; it is looked up when
// the item gets its parent and not again when a layout is replaced.

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace quelbor::kit {

class PageLayout;

class PageLayoutAttached : public QObject {
    Q_OBJECT
    Q_PROPERTY(quelbor::kit::PageLayout* maybeOf READ maybeOf NOTIFY maybeOfChanged)
public:
    explicit PageLayoutAttached(QObject* attachee);
    PageLayout* maybeOf() const { return _layout; }
signals:
    void maybeOfChanged();

private:
    void lookUp();
    QQuickItem* _item;
    PageLayout* _layout = nullptr;
};

class PageLayout : public QQuickItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(QPageLayout)
    QML_ATTACHED(quelbor::kit::PageLayoutAttached)
    Q_PROPERTY(qreal maxWidth MEMBER _maxWidth NOTIFY maxWidthChanged)
    Q_PROPERTY(qreal gutter MEMBER _gutter NOTIFY gutterChanged)
public:
    explicit PageLayout(QQuickItem* parent = nullptr);
    static PageLayoutAttached* qmlAttachedProperties(QObject* object) {
        return new PageLayoutAttached(object);
    }
    static PageLayout* nearest(const QQuickItem* item);
    qreal maxWidth() const { return _maxWidth; }
    qreal gutter() const { return _gutter; }

signals:
    void maxWidthChanged();
    void gutterChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void fillChildren();
    qreal _maxWidth = 860;
    qreal _gutter = 36;
};

} // namespace quelbor::kit
