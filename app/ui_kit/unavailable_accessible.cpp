/*
 * Gives a Quick item that declares an accessibleUnavailable property an accessibility interface
 * that can report it as disabled. The factory answers only for items with that property and leaves
 * the others to the factories asked after it. The interface keeps no copy of the item's data:
 * queries read the item and its Accessible attached object afresh. A watch created along with it,
 * but owned by the item, sends the change events. Both use the same test of availability, so the
 * events follow the state that is reported.
 */
#include "app/ui_kit/unavailable_accessible.h"

#include <QAccessibleObject>
#include <QMetaProperty>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

namespace quelbor::kit {

// Named, not anonymous: the kit's sources are compiled in batches.
namespace unavailable_detail {

constexpr char marker[] = "accessibleUnavailable";

// The item's Accessible attached object (made when QML set any of its properties).
QObject* attachedOf(const QQuickItem* item) {
    // The attached type is private to Qt Quick, so it is found by class name among the item's
    // QObject children. Null means that none was made, which the callers have to allow for.
    for (QObject* o : item->children())
        if (o->inherits("QQuickAccessibleAttached"))
            return o;
    return nullptr;
}

bool hasMarker(const QObject* o) {
    // Only a property declared in the item's type counts: one added at run time with setProperty
    // is not in the meta-object and has no notify signal to watch.
    return o->metaObject()->indexOfProperty(marker) >= 0;
}

QAccessible::Role roleOf(const QObject* attached) {
    // toInt leaves ok false when there is no usable role, and a null object never gets that far,
    // so both end as NoRole.
    bool ok = false;
    const int r = attached ? attached->property("role").toInt(&ok) : 0;
    return ok ? static_cast<QAccessible::Role>(r) : QAccessible::NoRole;
}

bool unavailable(const QQuickItem* item) {
    return !item->isEnabled() || item->property(marker).toBool();
}

// Tells assistive technology each time the item becomes usable or not.
class UnavailableWatch : public QObject {
    Q_OBJECT
public:
    explicit UnavailableWatch(QQuickItem* item)
        : QObject(item)
        , _item(item)
        , _was(unavailable(item)) {
        // Either signal can change the combined answer, so both lead to changed(). The marker's
        // notify signal is known only at run time, hence the connection through meta-methods
        // below.
        connect(item, &QQuickItem::enabledChanged, this, &UnavailableWatch::changed);
        const QMetaObject* m = item->metaObject();
        const QMetaProperty p = m->property(m->indexOfProperty(marker));
        if (p.hasNotifySignal())
            connect(item, p.notifySignal(), this,
                    metaObject()->method(metaObject()->indexOfSlot("changed()")));
    }

public slots:
    void changed() {
        // With the marker already true, disabling the item leaves the answer true, so no event
        // goes out.
        if (!_item || unavailable(_item) == _was)
            return;
        _was = !_was;
        // The event's state names the bits that changed, not their new values: disabled is set in
        // both directions, and the listener reads state() for the value.
        QAccessible::State flipped;
        flipped.disabled = true;
        QAccessibleStateChangeEvent event(_item, flipped);
        QAccessible::updateAccessibility(&event);
    }

private:
    QPointer<QQuickItem> _item;
    bool _was;
};

class UnavailableAccessible : public QAccessibleObject, public QAccessibleActionInterface {
public:
    explicit UnavailableAccessible(QQuickItem* item)
        : QAccessibleObject(item) {
        new UnavailableWatch(item);
    }

    QQuickItem* item() const { return static_cast<QQuickItem*>(object()); }
    QObject* attached() const { return attachedOf(item()); }

    QWindow* window() const override { return item()->window(); }
    QRect rect() const override {
        const QQuickItem* i = item();
        if (!i->window() || !i->isVisible())
            return {};
        const QPoint at = i->window()->mapToGlobal(i->mapToScene(QPointF(0, 0)).toPoint());
        return {at, QSize(int(i->width()), int(i->height()))};
    }
    // The nearest ancestor that speaks, else the window.
    QAccessibleInterface* parent() const override {
        QQuickWindow* w = item()->window();
        QQuickItem* content = w ? w->contentItem() : nullptr;
        QQuickItem* p = item()->parentItem();
        // Layout items with no Accessible object are passed over, and reaching the content item
        // counts as reaching the window.
        while (p && p != content && !attachedOf(p))
            p = p->parentItem();
        if (!p || p == content)
            return w ? QAccessible::queryAccessibleInterface(w) : nullptr;
        return QAccessible::queryAccessibleInterface(p);
    }
    // A control speaks as one: its parts are not listed.
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        QObject* a = attached();
        if (!a)
            return {};
        if (t == QAccessible::Name)
            return a->property("name").toString();
        if (t == QAccessible::Description)
            return a->property("description").toString();
        return {};
    }
    QAccessible::Role role() const override { return roleOf(attached()); }
    QAccessible::State state() const override {
        QAccessible::State s;
        const QQuickItem* i = item();
        QObject* a = attached();
        if (a) {
            s.checkable = a->property("checkable").toBool();
            s.checked = a->property("checked").toBool();
            s.pressed = a->property("pressed").toBool();
            s.defaultButton = a->property("defaultButton").toBool();
            s.focusable = a->property("focusable").toBool();
        }
        if (!i->window() || !i->window()->isVisible() || !i->isVisible() || qFuzzyIsNull(i->opacity()))
            s.invisible = true;
        if (i->activeFocusOnTab())
            s.focusable = true;
        if (i->hasActiveFocus())
            s.focused = true;
        s.disabled = unavailable(i);
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        // The cast matters because the result is a void pointer: the action base does not lie at
        // the start of the object.
        if (t == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    QStringList actionNames() const override {
        QStringList names{pressAction()};
        if (state().checkable)
            names << toggleAction();
        return names;
    }
    // An unavailable control does not act.
    void doAction(const QString& name) override {
        // Checked at the moment of the call, as actionNames lists the actions of an unavailable
        // control too.
        QObject* a = attached();
        if (!a || unavailable(item()))
            return;
        if (name == pressAction())
            QMetaObject::invokeMethod(a, "pressAction");
        else if (name == toggleAction())
            QMetaObject::invokeMethod(a, "toggleAction");
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

} // namespace unavailable_detail

QAccessibleInterface* unavailableAccessibleFactory(const QString&, QObject* object) {
    namespace d = unavailable_detail;
    // Null hands the object on to the next factory, so unmarked items keep Qt Quick's own
    // interface.
    if (!object || !object->isQuickItemType() || !d::hasMarker(object))
        return nullptr;
    // Not by its role: the interface may be asked for while QML is still
    // setting the item's Accessible properties (the role comes later).
    return new d::UnavailableAccessible(static_cast<QQuickItem*>(object));
}

void installUnavailableAccessible() {
    // Factories installed last are asked first: this one comes after Qt Quick's own.
    static const bool installed = [] {
        QAccessible::installFactory(&unavailableAccessibleFactory);
        return true;
    }();
    (void)installed;
}

} // namespace quelbor::kit

#include "unavailable_accessible.moc"
