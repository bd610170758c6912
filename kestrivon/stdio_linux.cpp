/*
 * Reads standard input straight from descriptor 0, retrying a read that a signal cut short before
 * any byte arrived.
 */
#include "kestrivon/stdio.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kestrivon {

void prepareStdio() {}

Result<std::size_t> readStdin(char* buf, std::size_t n) {
    for (;;) {
        ssize_t r = ::read(0, buf, n);
        if (r >= 0)
            return std::size_t(r);
        if (errno != EINTR)
            return Error(std::strerror(errno));
    }
}

} // namespace kestrivon
