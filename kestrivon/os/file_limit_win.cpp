#include "kestrivon/os/file_limit.h"

namespace kestrivon {

// Sockets are kernel handles on Windows, bounded by memory rather than by a
// per-process table.
std::uint64_t raiseFileLimit() {
    return noFileLimit;
}

std::uint64_t fileLimit() {
    return noFileLimit;
}

std::uint64_t filesInUse() {
    return 0;
}

} // namespace kestrivon
