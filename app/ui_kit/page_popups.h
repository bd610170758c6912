#pragma once
// Pop-ups (dialogs, sheets, menus, tooltips) belong to the page that declared
// them. A pop-up shows in the window's overlay, away from its page, so hiding
// or leaving the page does not hide it: the page's owner asks
// `PagePopups.closeUnder(page)` when the page stops being shown, and every
// open pop-up declared anywhere under it closes (its buttons then act no more).

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace quelbor::kit {

class PagePopups : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(PagePopups)
    QML_SINGLETON
public:
    using QObject::QObject;
    // Closes the open pop-ups declared under `root` (itself included); returns how many.
    Q_INVOKABLE static int closeUnder(QQuickItem* root);
};

} // namespace quelbor::kit
