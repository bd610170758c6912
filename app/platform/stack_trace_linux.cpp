#include "app/platform/stack_trace.h"

#include <execinfo.h>

#include <cstdlib>

namespace quelbor {

QStringList captureStackTrace(int skip) {
    void* frames[48];
    const int n = backtrace(frames, 48);
    QStringList lines;
    char** symbols = backtrace_symbols(frames, n);
    for (int i = skip; i < n; ++i)
        lines << (symbols ? QString::fromLocal8Bit(symbols[i]) : QString::asprintf("%p", frames[i]));
    std::free(symbols);
    return lines;
}

} // namespace quelbor
