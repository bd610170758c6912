/*
 * Finds the nearest PageLayout above an item and keeps a layout's children at its own size. The
 * attached object looks upward when created and whenever its item gets another parent, and signals
 * only if the answer changed. Children are sized when they are added and again when the layout's
 * geometry changes.
 */
#include "app/ui_kit/page_layout.h"

namespace quelbor::kit {

PageLayoutAttached::PageLayoutAttached(QObject* attachee)
    : QObject(attachee)
    , _item(qobject_cast<QQuickItem*>(attachee)) {
    if (_item) {
        connect(_item, &QQuickItem::parentChanged, this, &PageLayoutAttached::lookUp);
        lookUp();
    }
}

void PageLayoutAttached::lookUp() {
    PageLayout* found = PageLayout::nearest(_item);
    if (found == _layout)
        return;
    _layout = found;
    emit maybeOfChanged();
}

PageLayout::PageLayout(QQuickItem* parent)
    : QQuickItem(parent) {}

PageLayout* PageLayout::nearest(const QQuickItem* item) {
    // Starts at the parent, so a layout never finds itself.
    for (QQuickItem* p = item ? item->parentItem() : nullptr; p; p = p->parentItem()) {
        if (auto* layout = qobject_cast<PageLayout*>(p))
            return layout;
    }
    return nullptr;
}

// The pages below take the layout's whole box.
void PageLayout::fillChildren() {
    for (QQuickItem* child : childItems())
        child->setSize(size());
}

void PageLayout::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    fillChildren();
}

void PageLayout::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    // The change data is a union, so its item may be read only once the kind of change is known.
    if (change == ItemChildAddedChange && value.item)
        value.item->setSize(size());
}

} // namespace quelbor::kit
