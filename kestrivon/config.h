#pragma once
// The route configuration that the service hands out for a device and the
// application passes through unchanged (it may only replace "mtu").

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kestrivon/error.h"

namespace kestrivon {

// An inclusive span of UDP ports. JSON: a number n (n..n) or [lo, hi].
struct PortSpan {
    std::uint16_t Lo = 0;
    std::uint16_t Hi = 0;

    // Checks and stores one span: "port range %d-%d" unless 0 < lo <= hi <= 65535.
    Error set(std::int64_t lo, std::int64_t hi);

    friend bool operator==(const PortSpan&, const PortSpan&) = default;
};

struct EdgeConfig {
    std::string Endpoint;       // literal address and UDP port; IPv6 in brackets
    std::string PublicKey;      // standard base64 of 32 bytes
    std::int64_t Keepalive = 0; // seconds; 0 or less means 25
};

struct TLSSpec {
    std::vector<std::string> SNI; // not used by the helper
    std::vector<std::int64_t> Ports;
};

struct ProfileApps {
    std::vector<std::string> Android;
    std::vector<std::string> Windows;
};

struct Profile {
    std::string Key;
    std::string Name;
    std::vector<std::string> Domains; // lower case, no trailing dot after ParseConfig
    std::vector<std::string> Direct;  // "direct_domains", as written
    std::vector<std::string> Ranges;  // prefix texts; unparsable ones are skipped by users
    std::vector<std::int64_t> TCPPorts;
    std::vector<PortSpan> UDPPorts;
    TLSSpec TLS;
    ProfileApps Apps;
};

struct ProfileSet {
    std::int64_t Version = 0;
    std::vector<Profile> List; // "profiles", in priority order
};

struct Config {
    std::int64_t DeviceID = 0;
    std::string Address; // the adapter's prefix as written (address/length)
    int MTU = 0;         // 1420 when absent or 0; 1280..1420
    EdgeConfig Edge;
    bool Ready = false;
    bool Observe = false;
    ProfileSet Profiles;
};

// Decodes and checks one configuration; on success "mtu" is defaulted and the
// domain lists normalised. Failure texts are the JSON reader's message (its
// position, never a quote of the input), a port span text, or begin
// "kestrivon: ".
Result<Config> ParseConfig(std::string_view bytes);

// True when text is standard base64 (with padding) of exactly 32 bytes.
bool ValidKey(std::string_view text);

} // namespace kestrivon
