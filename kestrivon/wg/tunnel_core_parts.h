#pragma once
// What the tunnel core's files share: its session records and the byte
// helpers of the wire format. Only the core's own .cpp files include this.

#include <cstdint>
#include <string_view>

#include "kestrivon/wg/tunnel_core.h"

namespace kestrivon::wg::core {

inline constexpr std::string_view labelMac1 = "mac1----";
inline constexpr std::string_view labelCookie = "cookie--";

inline ByteView sv(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

inline void putLe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void putLe64(std::uint8_t* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
inline std::uint64_t le64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

} // namespace kestrivon::wg::core

namespace kestrivon::wg {

struct TunnelCore::Keypair {
    Key send, recv;
    std::uint64_t sendCounter = 0;
    ReplayWindow replay;
    std::uint32_t localIndex = 0, remoteIndex = 0;
    Nanos created{0};
    bool initiator = false;
};

// Our pending initiation (the responder side keeps no handshake state: it
// answers and derives the session at once).
struct TunnelCore::Handshake {
    enum class State { initiationSent } state = State::initiationSent;
    Bytes32 hash{};
    Key chainingKey;
    Key ephemeral;
    std::uint32_t localIndex = 0;
    ~Handshake() { wipe(hash.data(), hash.size()); }
};

} // namespace kestrivon::wg
