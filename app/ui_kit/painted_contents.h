#pragma once
// A painted item's picture is a pixmap of its size that the scene graph keeps
// (with the software renderer a second copy beside it), also while the item
// is hidden; a shadow keeps a pixmap copy of its blur. The owner of a part of the window that stops being
// shown (a branch of the desktop shell) asks `PaintedContents.release(part)`: every painted item under it
// gives its picture back at the next frame. Before the part shows again, `restore(part)` has them paint
// afresh.

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace quelbor::kit {

class PaintedContents : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(PaintedContents)
    QML_SINGLETON
public:
    using QObject::QObject;
    // How many painted items and shadows under `root` (itself included) let go of their picture.
    Q_INVOKABLE static int release(QQuickItem* root);
    // How many of those released under `root` paint again.
    Q_INVOKABLE static int restore(QQuickItem* root);
    static bool released(const QQuickItem* item);
};

} // namespace quelbor::kit
