#include "app/platform/computer_name.h"
#include "app/platform/windows_host_name.h"

#include <QString>

namespace quelbor {

std::optional<QString> computerName() {
    const auto name = physicalDnsHostName();
    if (!name)
        return std::nullopt;
    return QString::fromStdWString(*name);
}

} // namespace quelbor
