/*
 * Calls getrandom until the span is full, since one call may deliver fewer bytes than asked, and
 * repeats a call that a signal interrupted.
 */
#include <sys/random.h>

#include <cerrno>

#include "kestrivon/os/random.h"

namespace kestrivon {

bool randomBytes(std::span<std::uint8_t> out) {
    std::size_t got = 0;
    while (got < out.size()) {
        ssize_t n = getrandom(out.data() + got, out.size() - got, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace kestrivon
