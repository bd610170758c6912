/*
 * Scrolls the views around a control so that it can be seen when Tab moves the focus to it.
 * revealFocusOnTab puts one event filter on the window; after a Tab press the filter waits for the
 * focus to move and passes the new item to revealItem. That walks up the parents and has showIn
 * adjust each visible flickable, one axis at a time, by the position spanToShow works out.
 */
#include "app/ui_kit/focus_reveal.h"

#include <QKeyEvent>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>

namespace quelbor::kit {

namespace {

constexpr qreal margin = 16;

// The new start of a visible span [at, at + size) over content [low, high]
// that shows [from, to], or `at` when it already does.
qreal spanToShow(qreal at, qreal size, qreal from, qreal to, qreal low, qreal high) {
    // With a view of 400 at 0 and an item from 500 to 540, the new start is 540 + 16 - 400 = 156.
    qreal next = at;
    if (to - from + 2 * margin > size || from - margin < at)
        next = from - margin; // taller than the view: its start is shown
    else if (to + margin > at + size)
        next = to + margin - size;
    // Content shorter than the view would put the upper bound below low, which std::clamp doesn't
    // allow, so the bound is raised to low.
    return std::clamp(next, low, std::max(low, high - size));
}

void showIn(QQuickItem* flick, QQuickItem* item) {
    auto* content = qvariant_cast<QQuickItem*>(flick->property("contentItem"));
    if (!content)
        return;
    // Measured in the content's coordinates, the same ones contentX and contentY use, so the
    // result can be compared with them directly.
    const QRectF r = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
    const auto real = [flick](const char* name) { return flick->property(name).toReal(); };
    const qreal y = spanToShow(real("contentY"), flick->height(), r.top(), r.bottom(),
                               real("originY") - real("topMargin"),
                               real("originY") + real("contentHeight") + real("bottomMargin"));
    if (y != real("contentY"))
        flick->setProperty("contentY", y);
    const qreal x = spanToShow(real("contentX"), flick->width(), r.left(), r.right(),
                               real("originX") - real("leftMargin"),
                               real("originX") + real("contentWidth") + real("rightMargin"));
    if (x != real("contentX"))
        flick->setProperty("contentX", x);
}

class TabReveal : public QObject {
public:
    explicit TabReveal(QQuickWindow* window)
        : QObject(window)
        , _window(window) {
        setObjectName(QStringLiteral("tabReveal"));
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != _window || event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Tab && key != Qt::Key_Backtab)
            return false;
        // After the key has moved the focus.
        QTimer::singleShot(0, this, [this, before = QPointer<QQuickItem>(_window->activeFocusItem())] {
            // The earlier item is held by a QPointer because it may be destroyed before this runs.
            // If the focus didn't move, nothing scrolls.
            QQuickItem* now = _window ? _window->activeFocusItem() : nullptr;
            if (now && now != before)
                revealItem(now);
        });
        // The key is only observed and goes on to move the focus as usual.
        return false;
    }

private:
    QPointer<QQuickWindow> _window;
};

} // namespace

void revealItem(QQuickItem* item) {
    if (!item)
        return;
    // Each view is measured after the ones inside it have moved, so an outer view works with the
    // item's new place.
    for (QQuickItem* p = item->parentItem(); p; p = p->parentItem())
        if (p->inherits("QQuickFlickable") && p->isVisible())
            showIn(p, item);
}

void revealFocusOnTab(QQuickWindow* window) {
    // The filter is a named direct child of the window, so a second call finds it and adds no
    // other, and it is deleted with the window.
    if (!window || window->findChild<QObject*>(QStringLiteral("tabReveal"), Qt::FindDirectChildrenOnly))
        return;
    window->installEventFilter(new TabReveal(window));
}

} // namespace quelbor::kit
