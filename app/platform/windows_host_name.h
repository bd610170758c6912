#pragma once
// The computer's full host name on Windows (GetComputerNameEx with the
// physical DNS host name), not the NetBIOS name cut to 15 characters.

#include <optional>
#include <string>

namespace quelbor {

std::optional<std::wstring> physicalDnsHostName();

} // namespace quelbor
