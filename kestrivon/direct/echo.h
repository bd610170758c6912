#pragma once
// ICMP echo requests that take the direct path: recognising them, building
// the reply, and the process-wide limit on requests in progress.

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kestrivon/direct.h"
#include "kestrivon/direct/translator.h"

namespace kestrivon {

struct EchoRequest {
    Addr src, dst;
    std::span<const std::uint8_t> icmp; // the ICMP message, header to total length
};

// An IPv4 echo request (type 8, code 0, unfragmented, lengths consistent), or
// nullopt.
std::optional<EchoRequest> echoRequest(std::span<const std::uint8_t> packet);

// The IPv4 echo reply to a request from src to dst: from dst to src, the
// given TTL, identifier, sequence number and payload, both checksums set.
std::vector<std::uint8_t> echoReply(const Addr& src, const Addr& dst, std::uint16_t id, std::uint16_t seq,
                                    std::uint8_t ttl, std::span<const std::uint8_t> payload);

// Echo requests in progress in this process, at most maxPings.
inline constexpr int maxPings = 64;
// Takes one slot; false (nothing taken) when all are in use.
bool takePingSlot();
void givePingSlot();
int pingsInProgress();

} // namespace kestrivon
