#include "app/platform/computer_name.h"

#include <QString>

#include <windows.h>

namespace quelbor {

std::optional<QString> computerName() {
    wchar_t buf[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(buf, &size))
        return std::nullopt;
    return QString::fromWCharArray(buf, static_cast<int>(size));
}

} // namespace quelbor
