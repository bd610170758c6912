#pragma once
// Reading DNS messages on the wire (RFC 1035 4.1), for the forwarder's checks
// and the UDP fit: bounds-checked, any byte string is safe to pass.

#include <QByteArray>

#include <optional>

namespace quelbor::dns_wire {

inline constexpr int headerSize = 12;
inline constexpr int maxNameLength = 255; // the root's byte included (RFC 1035 2.3.4)

// The big-endian 16-bit value at `at` (the caller checks the bounds).
inline quint16 u16(const QByteArray& m, int at) {
    return quint16((uchar(m[at]) << 8) | uchar(m[at + 1]));
}

// The offset just past the name at `at` (past its pointer when it has one),
// or nothing when it is no name: it runs past the end, uses a label type
// other than a length, is longer than 255 bytes, or holds a compression
// pointer where `pointers` is false. A pointer must point past the header and
// before itself, so every name ends.
std::optional<int> readName(const QByteArray& m, int at, bool pointers);

// Whether the names at `at` in `a` and at `bt` in `b`, both accepted by
// readName, are the same name: label by label, ASCII letters compared
// without regard to case (RFC 4343), pointers followed.
bool sameName(const QByteArray& a, int at, const QByteArray& b, int bt);

} // namespace quelbor::dns_wire
