#include "app/ui_kit/painted_contents.h"

#include "app/ui_kit/shadow_painter.h"

#include <QQuickPaintedItem>

namespace quelbor::kit {
namespace {

// Marks what this helper took, so that restore() gives back only that.
constexpr const char* releasedMark = "_paintedContentsReleased";

// Painted items, and the kit's shadows: their texture is a pixmap copy of the
// shared blur, one for each shadow.
bool holdsAPicture(QQuickItem* item) {
    return qobject_cast<QQuickPaintedItem*>(item) || qobject_cast<ShadowPainter*>(item);
}

template <class F> int eachPainted(QQuickItem* item, const F& f) {
    int n = 0;
    if (holdsAPicture(item))
        n += f(item) ? 1 : 0;
    for (QQuickItem* child : item->childItems())
        n += eachPainted(child, f);
    return n;
}

} // namespace

int PaintedContents::release(QQuickItem* root) {
    if (!root)
        return 0;
    return eachPainted(root, [](QQuickItem* item) {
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
    return eachPainted(root, [](QQuickItem* item) {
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
