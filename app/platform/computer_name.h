#pragma once
// The computer's name as the operating system reports it; none when it cannot be read.

#include <QString>

#include <optional>

namespace quelbor {

std::optional<QString> computerName();

} // namespace quelbor
