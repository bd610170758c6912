#pragma once
// The direct path over the userspace stack. NewDirect (kestrivon/direct.h) is
// the entry; this header holds what tests and the benchmark reach besides.

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "kestrivon/addr.h"
#include "kestrivon/direct.h"
#include "kestrivon/direct/echo.h"

namespace kestrivon {

// The destination text of a flow: the address, a colon and the port; an IPv6
// address in brackets.
std::string target(std::uint16_t port, const Addr& address);

// The path's time limits, process-wide; tests shorten them.
struct DirectTimeouts {
    std::chrono::milliseconds dial{10'000};     // outward dial, and the handshake towards the application
    std::chrono::milliseconds grace{30'000};    // the other direction after one has finished
    std::chrono::milliseconds dnsIdle{10'000};  // a UDP flow to port 53
    std::chrono::milliseconds udpIdle{120'000}; // any other UDP flow
    std::chrono::milliseconds answerIdle{10'000};
};
void setDirectTimeouts(const DirectTimeouts& t);
DirectTimeouts directTimeouts();

inline constexpr int maxTcpAttempts = 2048; // connection attempts in progress
inline constexpr int maxUdpRelays = 1024;   // UDP flows relayed at once
inline constexpr std::size_t outboundQueue = 1024;

// The platform's echo operation: on Windows (and in this tree) it always fails
// with "kestrivon: ping not carried here". Tests may put another in place.
using EchoFunc = std::function<EchoResult(const DialContext& ctx, const Addr& destination, std::uint16_t seq,
                                          std::span<const std::uint8_t> payload, const ProtectFunc& protect)>;
EchoResult platformEcho(const DialContext& ctx, const Addr& destination, std::uint16_t seq,
                        std::span<const std::uint8_t> payload, const ProtectFunc& protect);
void setEchoFunc(EchoFunc echo); // empty: platformEcho

// What a path holds right now, for tests and the benchmark.
struct DirectCounts {
    int tcpAttempts = 0;
    int tcpRelays = 0;
    int udpRelays = 0;
};
DirectCounts directCounts(const DirectPath& path);

} // namespace kestrivon
