#pragma once
// Qt Quick (6.4) never reports a Quick item as disabled to assistive
// technology: its accessible state is built from the Accessible attached
// properties alone, which have no such state, whatever the item's `enabled`.
// A control that is shown but cannot be used for a while (the connect orb
// while the connection stops) declares a QML property of its own
//
//     readonly property bool accessibleUnavailable: !active
//
// and is spoken for by the interface here: the role, name, description,
// checked and focus state of its Accessible properties, plus the disabled
// state while the property is true (or the item is not enabled), with a
// state-change event each time that flips. Its press and toggle actions
// reach the item's Accessible.onPressAction / onToggleAction.
//
// Only leaf controls declare it (buttons, check boxes, radio buttons): as in
// Qt's own interface for them, they list no children.

#include <QAccessible>

class QObject;
class QString;

namespace quelbor::kit {

// Installed once for the whole process by installKit; later calls do nothing.
void installUnavailableAccessible();

// The factory itself (tests call queryAccessibleInterface instead).
QAccessibleInterface* unavailableAccessibleFactory(const QString& className, QObject* object);

} // namespace quelbor::kit
