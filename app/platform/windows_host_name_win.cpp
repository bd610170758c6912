#include "app/platform/windows_host_name.h"

#include <windows.h>

#include <vector>

namespace quelbor {

std::optional<std::wstring> physicalDnsHostName() {
    DWORD size = 0;
    GetComputerNameExW(ComputerNamePhysicalDnsHostname, nullptr, &size);
    if (size == 0)
        return std::nullopt;
    std::vector<wchar_t> buffer(size);
    if (!GetComputerNameExW(ComputerNamePhysicalDnsHostname, buffer.data(), &size) || size == 0)
        return std::nullopt;
    return std::wstring(buffer.data(), size);
}

} // namespace quelbor
