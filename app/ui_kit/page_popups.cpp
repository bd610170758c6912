/*
 * Gathers the open pop-ups of an item tree before closing any, because handlers run by a close can
 * change the very lists being walked.
 */
#include "app/ui_kit/page_popups.h"

#include <QPointer>

namespace quelbor::kit {
namespace {

void collect(QQuickItem* item, QList<QPointer<QObject>>& open) {
    // A pop-up is a plain object among its declaring item's children.
    for (QObject* child : item->children()) {
        if (child->inherits("QQuickPopup") && child->property("visible").toBool())
            open << child;
    }
    for (QQuickItem* child : item->childItems())
        collect(child, open);
}

} // namespace

int PagePopups::closeUnder(QQuickItem* root) {
    if (!root)
        return 0;
    QList<QPointer<QObject>> open;
    collect(root, open);
    int closed = 0;
    // A pop-up deleted by an earlier close reads as null here and is left out of the count.
    for (const QPointer<QObject>& popup : open) {
        if (popup && QMetaObject::invokeMethod(popup, "close"))
            ++closed;
    }
    return closed;
}

} // namespace quelbor::kit
