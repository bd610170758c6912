#include "app/platform/stack_trace.h"

#include <QStringList>

#include <windows.h>

namespace quelbor {

// Addresses only: symbol names need the debug help library and the program's
// symbol files, which are not shipped.
QStringList captureStackTrace(int skip) {
    void* frames[48];
    const USHORT n = CaptureStackBackTrace(static_cast<DWORD>(skip), 48, frames, nullptr);
    QStringList lines;
    for (USHORT i = 0; i < n; ++i)
        lines << QString::asprintf("#%u %p", static_cast<unsigned>(i), frames[i]);
    return lines;
}

} // namespace quelbor
