#pragma once
// A page stack (StackView) holds back every press while a page comes in or
// goes out. When the page coming in lies on top, it takes the pointer at once
// (a click on a page that is still opening acts), and the pages going out
// take none: each is covered by a catcher until the move ends. A page that
// goes back over the one coming in keeps the stack's own hold.

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace quelbor::kit {

class StackInput : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(StackInput)
    QML_SINGLETON
public:
    using QObject::QObject;
    // Called when the stack starts or ends a move (its busy flag), with the
    // page it shows at the end.
    Q_INVOKABLE static void moving(QQuickItem* stack, QQuickItem* entering, bool busy);
};

} // namespace quelbor::kit
