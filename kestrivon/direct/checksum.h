#pragma once
// The Internet checksum (RFC 1071) and its incremental update (RFC 1624), for
// the packets the direct path builds or rewrites.

#include <cstddef>
#include <cstdint>
#include <span>

namespace kestrivon {

// The one's-complement sum of the bytes as 16-bit big-endian words, an odd
// last byte padded with zero, folded to 16 bits (not complemented).
std::uint32_t checksumSum(std::span<const std::uint8_t> bytes, std::uint32_t initial = 0);

// The Internet checksum of the bytes: the complement of checksumSum.
std::uint16_t checksum(std::span<const std::uint8_t> bytes);

// Updates a checksum field (as stored, big-endian value) for a change of the
// covered 16-bit words from `before` to `after` (both of even, equal length):
// HC' = ~(~HC + ~m + m').
std::uint16_t checksumAdjust(std::uint16_t field, std::span<const std::uint8_t> before,
                             std::span<const std::uint8_t> after);

inline std::uint16_t load16(const std::uint8_t* p) {
    return std::uint16_t(p[0] << 8 | p[1]);
}
inline void store16(std::uint8_t* p, std::uint16_t v) {
    p[0] = std::uint8_t(v >> 8);
    p[1] = std::uint8_t(v);
}
inline std::uint32_t load32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
inline void store32(std::uint8_t* p, std::uint32_t v) {
    store16(p, std::uint16_t(v >> 16));
    store16(p + 2, std::uint16_t(v));
}

} // namespace kestrivon
