#include "app/platform/system_folder.h"

#include <windows.h>

namespace quelbor {

QString systemFolder() {
    wchar_t buffer[MAX_PATH + 1];
    UINT n = GetSystemDirectoryW(buffer, MAX_PATH + 1);
    QString folder;
    if (n > MAX_PATH) { // the buffer was too small: n is the size it needs
        std::wstring longer(n, L'\0');
        n = GetSystemDirectoryW(longer.data(), n);
        folder = QString::fromWCharArray(longer.data(), n);
    } else if (n > 0) {
        folder = QString::fromWCharArray(buffer, static_cast<int>(n));
    }
    if (folder.isEmpty())
        folder = QStringLiteral("C:\\Windows\\System32");
    while (folder.endsWith(QLatin1Char('\\')))
        folder.chop(1);
    return folder;
}

} // namespace quelbor
