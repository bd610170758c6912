#include "app/ui_kit/painted_contents.h"

#include <QQuickPaintedItem>

namespace quelbor::kit {
namespace {

// Marks what this helper took, so that restore() gives back only that.
constexpr const char* releasedMark = "_paintedContentsReleased";

template <class F> int eachPainted(QQuickItem* item, const F& f) {
    int n = 0;
    if (auto* painted = qobject_cast<QQuickPaintedItem*>(item))
        n += f(painted) ? 1 : 0;
    for (QQuickItem* child : item->childItems())
        n += eachPainted(child, f);
    return n;
}

} // namespace

int PaintedContents::release(QQuickItem* root) {
    if (!root)
        return 0;
    return eachPainted(root, [](QQuickPaintedItem* item) {
        if (!(item->flags() & QQuickItem::ItemHasContents))
            return false;
        // Marked dirty first: an item without contents loses its node at the next sync.
        item->update();
        item->setFlag(QQuickItem::ItemHasContents, false);
        item->setProperty(releasedMark, true);
        return true;
    });
}

int PaintedContents::restore(QQuickItem* root) {
    if (!root)
        return 0;
    return eachPainted(root, [](QQuickPaintedItem* item) {
        if (!released(item))
            return false;
        item->setProperty(releasedMark, QVariant());
        item->setFlag(QQuickItem::ItemHasContents, true);
        item->update();
        return true;
    });
}

bool PaintedContents::released(const QQuickItem* item) {
    return item && item->property(releasedMark).toBool();
}

} // namespace quelbor::kit
