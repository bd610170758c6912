#pragma once
// The current call stack as text lines, for crash reports.

#include <QStringList>

namespace quelbor {

QStringList captureStackTrace(int skip = 1);

} // namespace quelbor
