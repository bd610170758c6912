#pragma once
// IP addresses and prefixes as plain values, with our own strict text parser
// (the helper's core stays free of socket headers).

#include <array>
#include <compare>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "kestrivon/error.h"

namespace kestrivon {

// An IPv4 or IPv6 address; a default-constructed one is invalid. An IPv4
// address and its IPv4-mapped IPv6 form are different values.
struct Addr {
    std::array<std::uint8_t, 16> bytes{}; // IPv4 uses the first four
    std::uint8_t family = 0;              // 0 invalid, 4 or 6

    static Addr v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
        Addr r;
        r.family = 4;
        r.bytes[0] = a, r.bytes[1] = b, r.bytes[2] = c, r.bytes[3] = d;
        return r;
    }
    static Addr fromBytes(std::span<const std::uint8_t> raw) { // 4 or 16 bytes
        Addr r;
        if (raw.size() == 4 || raw.size() == 16) {
            r.family = raw.size() == 4 ? 4 : 6;
            std::memcpy(r.bytes.data(), raw.data(), raw.size());
        }
        return r;
    }

    bool valid() const { return family != 0; }
    bool is4() const { return family == 4; }
    bool is6() const { return family == 6; }
    bool is4In6() const;
    Addr unmap() const; // an IPv4-mapped IPv6 address as IPv4, else itself
    int bitLen() const { return family == 4 ? 32 : family == 6 ? 128 : 0; }
    std::span<const std::uint8_t> raw() const {
        return {bytes.data(), std::size_t(family == 4 ? 4 : family == 6 ? 16 : 0)};
    }
    std::uint32_t v4Value() const { // host order, IPv4 only
        return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 |
               bytes[3];
    }

    bool isUnspecified() const;
    bool isLoopback() const;
    bool isLinkLocal() const; // unicast link-local (169.254/16, fe80::/10)
    bool isMulticast() const;

    std::string text() const;

    friend bool operator==(const Addr&, const Addr&) = default;
    friend auto operator<=>(const Addr&, const Addr&) = default;
};

struct AddrHash {
    std::size_t operator()(const Addr& a) const noexcept;
};

// An address with a prefix length (address/length).
struct Prefix {
    Addr addr;
    int bits = -1;

    bool valid() const { return addr.valid() && bits >= 0 && bits <= addr.bitLen(); }
    Prefix masked() const;
    bool contains(const Addr& a) const; // same family only
    std::string text() const;

    friend bool operator==(const Prefix&, const Prefix&) = default;
};

// A literal address and a port ("1.2.3.4:51820" or "[2001:db8::1]:51820").
struct AddrPort {
    Addr addr;
    std::uint16_t port = 0;
    std::string text() const;
};

Result<Addr> ParseAddr(std::string_view text);
Result<Prefix> ParsePrefix(std::string_view text);
Result<AddrPort> ParseAddrPort(std::string_view text);

} // namespace kestrivon
