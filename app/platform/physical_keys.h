#pragma once
// Keys by their physical position, as keyboard usage codes (HID usage page 7),
// so shortcuts work under any layout. The key event's native scan code is a
// set-1 scan code on Windows (0x100 marks an extended key) and an X11 key code
// (evdev code + 8) elsewhere; the offscreen platform gives none, so tests build
// their key events here with the scan code of the key they mean.

#include <QKeyEvent>

#include <memory>

namespace quelbor::keys {

// 0 when the scan code names no key of the table.
int usageOfScanCode(quint32 nativeScanCode);
int usageOf(const QKeyEvent& event);

// The native scan code of a usage on this platform; 0 for an unknown usage.
quint32 scanCodeOfUsage(int usage);

// A key event for `usage` as the platform would deliver it; `text` is what the
// active layout types (a Persian letter for the K position, say).
std::unique_ptr<QKeyEvent> physicalKeyEvent(QEvent::Type type, int usage, Qt::KeyboardModifiers modifiers,
                                            Qt::Key key = Qt::Key_unknown, const QString& text = {},
                                            bool autoRepeat = false);

} // namespace quelbor::keys
