#pragma once
// The direct path over the userspace stack. NewDirect (kestrivon/direct.h) is
// the entry; this header holds what tests and the benchmark reach besides.

#include <cstdint>
#include <span>
#include <string>

#include "kestrivon/addr.h"
#include "kestrivon/direct.h"
#include "kestrivon/direct/echo.h"
#include "kestrivon/os/file_limit.h"

namespace kestrivon {

// The destination text of a flow: the address, a colon and the port; an IPv6
// address in brackets.
std::string target(std::uint16_t port, const Addr& address);

inline constexpr int maxTcpAttempts = 2048; // connection attempts in progress
inline constexpr int maxUdpRelays = 1024;   // UDP flows relayed at once
// Descriptors left to the rest of the helper (adapter, tunnel, pipes, echo)
// when the caps are sized by the open-file limit.
inline constexpr std::uint64_t fileReserve = 128;

// The caps of a path: each flow holds one descriptor, so together they stay
// within the open-file limit (less what is in use and the reserve). UDP
// relays never take the last quarter of the flows (at least one): a burst of
// datagrams leaves room for new TCP connections.
struct DirectLimits {
    int tcpAttempts = maxTcpAttempts;
    int udpRelays = maxUdpRelays;
    int flows = 0; // TCP attempts, TCP relays and UDP relays together

    friend bool operator==(const DirectLimits&, const DirectLimits&) = default;
};
// fileLimit: noFileLimit when there is none.
DirectLimits directLimitsFor(std::uint64_t fileLimit, std::uint64_t inUse);
// Packets handed in by Inject and not yet taken by the path's loop; past it
// they are dropped (TCP retransmits).
inline constexpr std::size_t inboundQueue = 4096;

// The platform's echo operation: on Windows (and in this tree) it always fails
// with "kestrivon: ping not carried here".
EchoResult platformEcho(const DialContext& ctx, const Addr& destination, std::uint16_t seq,
                        std::span<const std::uint8_t> payload, const ProtectFunc& protect);

// What a path holds right now, for tests and the benchmark.
struct DirectCounts {
    int tcpAttempts = 0;
    int tcpRelays = 0;
    int udpRelays = 0;

    friend bool operator==(const DirectCounts&, const DirectCounts&) = default;
};
DirectCounts directCounts(const DirectPath& path);
DirectLimits directLimits(const DirectPath& path);

} // namespace kestrivon
