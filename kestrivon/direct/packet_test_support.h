#pragma once
// Builds and checks IP packets for the direct path's tests.

#include <cstdint>
#include <span>
#include <vector>

#include "kestrivon/direct/translator.h"

namespace kestrivon::test {

struct PacketShape {
    std::uint8_t proto = protoTcp;
    Addr src;
    std::uint16_t srcPort = 0;
    Addr dst;
    std::uint16_t dstPort = 0;
    std::vector<std::uint8_t> payload;
    std::uint8_t tcpFlags = 0x02; // SYN
    std::uint32_t seq = 1000;
    std::uint32_t ack = 0;
    // TCP options as sent, a multiple of four bytes.
    std::vector<std::uint8_t> tcpOptions;
    bool udpNoChecksum = false;
};

std::vector<std::uint8_t> build(const PacketShape& s);

// Recomputes the IPv4 header checksum and the transport checksum from scratch
// and tells whether the stored ones match (IPv4 UDP without checksum passes).
bool checksumsValid(std::span<const std::uint8_t> packet);

Addr v6(std::uint16_t a, std::uint16_t b, std::uint16_t last);

} // namespace kestrivon::test
