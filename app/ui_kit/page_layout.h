#pragma once
// The marker by which the desktop shell widens list pages: a QPageLayout above
// a page gives its maximum width and side spacing, and the look of a page in
// the shell: what it paints behind its content (transparent by default, so
// the shell's backdrop shows), its app bar's title style (none: the kit's), and
// the scroll bar and tooltip the shell draws. QPageLayout.maybeOf (attached,
// on any item) is the nearest one above that item, or null; it is looked up when
// the item gets its parent and not again when a layout is replaced.

#include <QColor>
#include <QQmlComponent>
#include <QQuickItem>
#include <QVariant>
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
    Q_PROPERTY(QColor pageBackground MEMBER _pageBackground NOTIFY lookChanged)
    Q_PROPERTY(QVariant titleStyle MEMBER _titleStyle NOTIFY lookChanged)
    // The shell's own scroll bar and tooltip for the kit's pages (null: the kit's).
    Q_PROPERTY(QQmlComponent* scrollBar MEMBER _scrollBar NOTIFY lookChanged)
    Q_PROPERTY(QQmlComponent* toolTip MEMBER _toolTip NOTIFY lookChanged)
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
    void lookChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void fillChildren();
    qreal _maxWidth = 860;
    qreal _gutter = 36;
    QColor _pageBackground = Qt::transparent;
    QVariant _titleStyle;
    QQmlComponent* _scrollBar = nullptr;
    QQmlComponent* _toolTip = nullptr;
};

} // namespace quelbor::kit
