#pragma once
// Keeps the control reached by Tab (or Shift+Tab) in view: every scrolling
// view around it is moved, innermost first, so that the control and a small
// margin around it are shown. Focus given by a click or by code moves nothing.

class QQuickItem;
class QQuickWindow;

namespace quelbor::kit {

// From now on, for this window (undone when the window goes away).
void revealFocusOnTab(QQuickWindow* window);

// Scrolls the views around `item` to show it; for tests and callers that move
// the focus themselves.
void revealItem(QQuickItem* item);

} // namespace quelbor::kit
