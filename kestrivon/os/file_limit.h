#pragma once
// The process's limit of open files (descriptors) as the direct path sizes
// its caps by it. Windows has no such limit for sockets.

#include <cstdint>

namespace kestrivon {

inline constexpr std::uint64_t noFileLimit = ~std::uint64_t(0);

// Raises the soft limit to the hard one (once, at start) and returns the
// limit then in force.
std::uint64_t raiseFileLimit();
// The soft limit now; noFileLimit when there is none.
std::uint64_t fileLimit();
// Descriptors open now (0 when they cannot be counted).
std::uint64_t filesInUse();

} // namespace kestrivon
