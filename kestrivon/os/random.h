#pragma once
// The system's cryptographic random source, checked: callers get false when
// the system cannot give randomness and report it, instead of aborting.

#include <cstdint>
#include <span>

namespace kestrivon {

// Fills `out` from getrandom (BCryptGenRandom on Windows); false on failure.
bool randomBytes(std::span<std::uint8_t> out);

} // namespace kestrivon
