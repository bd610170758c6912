#include "app/platform/physical_keys.h"

#include <array>
#include <utility>

namespace quelbor::keys {
namespace {

// Set-1 scan codes of the main block, which are also the evdev codes there.
constexpr std::array<std::pair<quint32, int>, 44> mainBlock{{
    {0x1E, 0x04}, {0x30, 0x05}, {0x2E, 0x06}, {0x20, 0x07}, {0x12, 0x08}, {0x21, 0x09}, {0x22, 0x0A},
    {0x23, 0x0B}, {0x17, 0x0C}, {0x24, 0x0D}, {0x25, 0x0E}, {0x26, 0x0F}, {0x32, 0x10}, {0x31, 0x11},
    {0x18, 0x12}, {0x19, 0x13}, {0x10, 0x14}, {0x13, 0x15}, {0x1F, 0x16}, {0x14, 0x17}, {0x16, 0x18},
    {0x2F, 0x19}, {0x11, 0x1A}, {0x2D, 0x1B}, {0x15, 0x1C}, {0x2C, 0x1D}, // A … Z
    {0x02, 0x1E}, {0x03, 0x1F}, {0x04, 0x20}, {0x05, 0x21}, {0x06, 0x22}, {0x07, 0x23}, {0x08, 0x24},
    {0x09, 0x25}, {0x0A, 0x26}, {0x0B, 0x27}, // 1 … 0
    {0x1C, 0x28}, {0x01, 0x29}, {0x0E, 0x2A}, {0x0F, 0x2B}, {0x39, 0x2C}, {0x33, 0x36}, {0x34, 0x37},
    {0x35, 0x38}, // enter, escape, backspace, tab, space, comma, period, slash
}};

#if defined(Q_OS_WIN)
constexpr quint32 keypadEnterCode = 0x11C; // extended enter
constexpr quint32 offset = 0;
#else
constexpr quint32 keypadEnterCode = 96 + 8; // KEY_KPENTER as an X11 key code
constexpr quint32 offset = 8;
#endif
constexpr int keypadEnterUsage = 0x58;

} // namespace

int usageOfScanCode(quint32 code) {
    if (code == keypadEnterCode)
        return keypadEnterUsage;
    if (code < offset)
        return 0;
    for (const auto& [scan, usage] : mainBlock)
        if (scan + offset == code)
            return usage;
    return 0;
}

int usageOf(const QKeyEvent& event) {
    return usageOfScanCode(event.nativeScanCode());
}

quint32 scanCodeOfUsage(int usage) {
    if (usage == keypadEnterUsage)
        return keypadEnterCode;
    for (const auto& [scan, u] : mainBlock)
        if (u == usage)
            return scan + offset;
    return 0;
}

std::unique_ptr<QKeyEvent> physicalKeyEvent(QEvent::Type type, int usage, Qt::KeyboardModifiers modifiers,
                                            Qt::Key key, const QString& text, bool autoRepeat) {
    return std::make_unique<QKeyEvent>(type, key, modifiers, scanCodeOfUsage(usage), 0, 0, text, autoRepeat);
}

} // namespace quelbor::keys
