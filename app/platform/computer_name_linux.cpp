#include "app/platform/computer_name.h"

#include <unistd.h>

#include <climits>

namespace quelbor {

std::optional<QString> computerName() {
    char buf[HOST_NAME_MAX + 1] = {};
    if (gethostname(buf, sizeof buf - 1) != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(buf);
}

} // namespace quelbor
