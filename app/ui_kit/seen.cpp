/*
 * Keeps one flag, worked out afresh whenever the nearest item's visibility or window changes or
 * that window's visibility does, and signals only when the result differs.
 */
#include "app/ui_kit/seen.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace quelbor::kit {

namespace {

QQuickItem* nearestItem(QObject* o) {
    // The search starts at the object itself, so an item follows its own visibility.
    for (; o; o = o->parent())
        if (auto* item = qobject_cast<QQuickItem*>(o))
            return item;
    return nullptr;
}

} // namespace

Seen::Seen(QObject* owner)
    : QObject(owner)
    , _item(nearestItem(owner)) {
    if (_item) {
        connect(_item, &QQuickItem::visibleChanged, this, &Seen::update);
        connect(_item, &QQuickItem::windowChanged, this, [this](QQuickWindow* w) {
            watchWindow(w);
            update();
        });
        watchWindow(_item->window());
    }
    update();
}

Seen* Seen::qmlAttachedProperties(QObject* owner) {
    return new Seen(owner);
}

Seen* Seen::of(QQuickItem* item) {
    return qobject_cast<Seen*>(qmlAttachedPropertiesObject<Seen>(item, true));
}

void Seen::watchWindow(QQuickWindow* window) {
    // Without this, an item moved to another window would still react to the one it left.
    disconnect(_windowWatch);
    if (window)
        _windowWatch = connect(window, &QWindow::visibilityChanged, this, &Seen::update);
}

void Seen::update() {
    // With no item, a destroyed item or no window, the flag is false.
    const QQuickWindow* w = _item ? _item->window() : nullptr;
    const bool seen = _item && _item->isVisible() && w && w->visibility() != QWindow::Hidden &&
                      w->visibility() != QWindow::Minimized;
    if (seen == _seen)
        return;
    _seen = seen;
    emit seenChanged();
}

} // namespace quelbor::kit
