#pragma once
// A parsed view of one IP packet: enough of the headers to decide its way.

#include <cstdint>
#include <span>

#include "kestrivon/addr.h"
#include "kestrivon/error.h"

namespace kestrivon {

using Proto = std::uint8_t;
inline constexpr Proto protoTcp = 6;
inline constexpr Proto protoUdp = 17;
inline constexpr Proto protoIcmp = 1;

struct Packet {
    Addr Src;
    Addr Dst;
    std::uint8_t Proto = 0;    // IP protocol number (first next header for IPv6)
    std::uint16_t SrcPort = 0; // 0 when not read (fragments, other protocols)
    std::uint16_t DstPort = 0;
    std::size_t Len = 0;               // bytes as received
    std::size_t payload = 0;           // offset of the UDP payload; 0 when not set
    std::span<const std::uint8_t> raw; // not copied: valid while the caller's buffer is

    std::span<const std::uint8_t> Payload() const {
        return payload && payload <= raw.size() ? raw.subspan(payload) : std::span<const std::uint8_t>{};
    }
};

// Errors: "kestrivon: short packet", "kestrivon: not IP". Extension headers
// of IPv6 are not followed.
Result<Packet> Parse(std::span<const std::uint8_t> bytes);

} // namespace kestrivon
