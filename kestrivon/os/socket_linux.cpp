/*
 * Closes and hands over socket descriptors; reset leaves noSocket behind, so repeating it does not
 * close a descriptor twice.
 */
#include "kestrivon/os/dial.h"

#include <unistd.h>

namespace kestrivon {

Socket& Socket::operator=(Socket&& o) noexcept {
    if (this != &o) {
        reset();
        _h = o.release();
    }
    return *this;
}

void Socket::reset() {
    if (_h != noSocket)
        ::close(_h);
    _h = noSocket;
}

} // namespace kestrivon
