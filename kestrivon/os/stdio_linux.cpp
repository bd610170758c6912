/*
 * Reads descriptor 0 and writes descriptor 1 directly, repeating calls that a signal interrupts.
 */
#include "kestrivon/os/stdio.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kestrivon {

Result<std::size_t> readStdin(char* buf, std::size_t n) {
    for (;;) {
        ssize_t r = ::read(0, buf, n);
        if (r >= 0)
            return std::size_t(r);
        if (errno != EINTR)
            return Error(std::strerror(errno));
    }
}

bool writeStdout(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t w = ::write(1, bytes.data(), bytes.size());
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        // A pipe may accept part of the data: of 10 bytes with w = 4, the last 6 go into the next
        // round.
        bytes.remove_prefix(std::size_t(w));
    }
    return true;
}

} // namespace kestrivon
