#pragma once
// Whether what an item shows can be seen: the item is visible (its page or
// branch is staged) and its window is shown, neither minimised nor hidden to
// the tray. Everything that only moves or repaints what is seen (looping
// animations, ticking timers, the power orb) runs while it holds, so an
// unseen window costs nothing:
//   RotationAnimation on rotation { loops: Animation.Infinite; running: Seen.seen }
// Endless motion that need not move at every frame steps on the window's step
// clock instead (StepMotion, step_clock.h), which asks Seen itself.
// Attached to an item, or to an animation or timer inside one (it then
// follows the nearest item among its parents). Main thread only.

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>

class QQuickItem;
class QQuickWindow;

namespace quelbor::kit {

class Seen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Seen is an attached property")
    QML_ATTACHED(quelbor::kit::Seen)
    Q_PROPERTY(bool seen READ seen NOTIFY seenChanged)
public:
    explicit Seen(QObject* owner);
    static Seen* qmlAttachedProperties(QObject* owner);
    // The attached object of an item, made when asked first.
    static Seen* of(QQuickItem* item);

    bool seen() const { return _seen; }

signals:
    void seenChanged();

private:
    void watchWindow(QQuickWindow* window);
    void update();

    QPointer<QQuickItem> _item;
    QMetaObject::Connection _windowWatch;
    bool _seen = false;
};

} // namespace quelbor::kit
