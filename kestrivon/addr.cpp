#include "kestrivon/addr.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace kestrivon {

namespace {

// Digits only, without a sign or a leading zero ("0" itself is plain).
bool plainDecimal(std::string_view t) {
    if (t.empty() || (t.size() > 1 && t[0] == '0'))
        return false;
    return std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

const std::uint8_t mappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

bool parse4(std::string_view s, std::uint8_t out[4]) {
    int part = 0;
    std::size_t i = 0;
    while (part < 4) {
        if (i >= s.size() || s[i] < '0' || s[i] > '9')
            return false;
        unsigned v = 0;
        std::size_t start = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            v = v * 10 + unsigned(s[i] - '0');
            if (v > 255)
                return false;
            ++i;
        }
        if (i - start > 1 && s[start] == '0')
            return false; // no leading zeros
        out[part++] = std::uint8_t(v);
        if (part < 4) {
            if (i >= s.size() || s[i] != '.')
                return false;
            ++i;
        }
    }
    return i == s.size();
}

int hexVal(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool parse6(std::string_view s, std::uint8_t out[16]) {
    std::uint8_t b[16] = {};
    int n = 0;         // bytes written
    int ellipsis = -1; // byte index of "::"
    std::size_t i = 0;
    if (s.size() >= 2 && s[0] == ':' && s[1] == ':') {
        ellipsis = 0;
        i = 2;
        if (i == s.size()) {
            std::memset(out, 0, 16);
            return true;
        }
    }
    while (i < s.size()) {
        // one group: hex digits, or an embedded IPv4 tail
        std::size_t start = i;
        unsigned v = 0;
        int digits = 0;
        while (i < s.size() && hexVal(s[i]) >= 0) {
            v = v * 16 + unsigned(hexVal(s[i]));
            ++i;
            if (++digits > 4)
                return false;
        }
        if (digits == 0)
            return false;
        if (i < s.size() && s[i] == '.') {
            if (n > 12)
                return false;
            if (!parse4(s.substr(start), b + n))
                return false;
            n += 4;
            i = s.size();
            break;
        }
        if (n > 14)
            return false;
        b[n++] = std::uint8_t(v >> 8);
        b[n++] = std::uint8_t(v);
        if (i == s.size())
            break;
        if (s[i] != ':')
            return false;
        ++i;
        if (i < s.size() && s[i] == ':') {
            if (ellipsis >= 0)
                return false;
            ellipsis = n;
            ++i;
            if (i == s.size())
                break;
        } else if (i == s.size()) {
            return false; // trailing single colon
        }
    }
    if (ellipsis >= 0) {
        if (n == 16)
            return false;
        int tail = n - ellipsis;
        std::uint8_t r[16] = {};
        std::memcpy(r, b, std::size_t(ellipsis));
        std::memcpy(r + 16 - tail, b + ellipsis, std::size_t(tail));
        std::memcpy(out, r, 16);
        return true;
    }
    if (n != 16)
        return false;
    std::memcpy(out, b, 16);
    return true;
}

} // namespace

bool Addr::is4In6() const {
    return family == 6 && std::memcmp(bytes.data(), mappedPrefix, 12) == 0;
}

Addr Addr::unmap() const {
    if (!is4In6())
        return *this;
    return v4(bytes[12], bytes[13], bytes[14], bytes[15]);
}

bool Addr::isUnspecified() const {
    if (!valid())
        return false;
    for (auto b : raw())
        if (b)
            return false;
    return true;
}

bool Addr::isLoopback() const {
    if (is4())
        return bytes[0] == 127;
    if (!is6())
        return false;
    for (int i = 0; i < 15; ++i)
        if (bytes[std::size_t(i)])
            return false;
    return bytes[15] == 1;
}

bool Addr::isLinkLocal() const {
    if (is4())
        return bytes[0] == 169 && bytes[1] == 254;
    return is6() && bytes[0] == 0xfe && (bytes[1] & 0xc0) == 0x80;
}

bool Addr::isMulticast() const {
    if (is4())
        return (bytes[0] & 0xf0) == 0xe0;
    return is6() && bytes[0] == 0xff;
}

std::string Addr::text() const {
    char buf[64];
    if (is4()) {
        std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
        return buf;
    }
    if (!is6())
        return "invalid IP";
    if (is4In6()) {
        std::snprintf(buf, sizeof buf, "::ffff:%u.%u.%u.%u", bytes[12], bytes[13], bytes[14], bytes[15]);
        return buf;
    }
    // RFC 5952: longest run (of two or more) of zero groups becomes "::".
    unsigned g[8];
    for (int i = 0; i < 8; ++i)
        g[i] = unsigned(bytes[std::size_t(2 * i)]) << 8 | bytes[std::size_t(2 * i + 1)];
    int bestAt = -1, bestLen = 0;
    for (int i = 0; i < 8;) {
        if (g[i]) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && !g[j])
            ++j;
        if (j - i > bestLen && j - i >= 2)
            bestAt = i, bestLen = j - i;
        i = j;
    }
    std::string out;
    for (int i = 0; i < 8; ++i) {
        if (i == bestAt) {
            out += "::";
            i += bestLen - 1;
            continue;
        }
        if (!out.empty() && out.back() != ':')
            out += ':';
        std::snprintf(buf, sizeof buf, "%x", g[i]);
        out += buf;
    }
    return out;
}

std::size_t AddrHash::operator()(const Addr& a) const noexcept {
    std::uint64_t h = 1469598103934665603ull ^ a.family;
    for (auto b : a.raw())
        h = (h ^ b) * 1099511628211ull;
    return std::size_t(h);
}

Prefix Prefix::masked() const {
    if (!valid())
        return *this;
    Prefix p = *this;
    int len = addr.bitLen() / 8;
    for (int i = 0; i < len; ++i) {
        int keep = bits - i * 8;
        std::uint8_t m = keep >= 8 ? 0xff : keep <= 0 ? 0 : std::uint8_t(0xff << (8 - keep));
        p.addr.bytes[std::size_t(i)] &= m;
    }
    return p;
}

bool Prefix::contains(const Addr& a) const {
    if (!valid() || a.family != addr.family)
        return false;
    int full = bits / 8, rest = bits % 8;
    if (std::memcmp(a.bytes.data(), addr.bytes.data(), std::size_t(full)) != 0)
        return false;
    if (!rest)
        return true;
    std::uint8_t m = std::uint8_t(0xff << (8 - rest));
    return (a.bytes[std::size_t(full)] & m) == (addr.bytes[std::size_t(full)] & m);
}

std::string Prefix::text() const {
    return addr.text() + "/" + std::to_string(bits);
}

std::string AddrPort::text() const {
    if (addr.is6())
        return "[" + addr.text() + "]:" + std::to_string(port);
    return addr.text() + ":" + std::to_string(port);
}

Result<Addr> ParseAddr(std::string_view text) {
    Addr a;
    if (text.empty())
        return Error("ParseAddr: empty string");
    if (text.find(':') != std::string_view::npos) {
        if (text.find('%') != std::string_view::npos)
            return Error("ParseAddr: zones are not allowed");
        if (!parse6(text, a.bytes.data()))
            return Error("ParseAddr: not an IPv6 address");
        a.family = 6;
        return a;
    }
    if (!parse4(text, a.bytes.data()))
        return Error("ParseAddr: not an IPv4 address");
    a.family = 4;
    return a;
}

Result<Prefix> ParsePrefix(std::string_view text) {
    auto slash = text.rfind('/');
    if (slash == std::string_view::npos)
        return Error("ParsePrefix: no '/'");
    auto a = ParseAddr(text.substr(0, slash));
    if (!a)
        return Error("ParsePrefix: " + a.error().text().substr(sizeof("ParseAddr: ") - 1));
    auto bitsText = text.substr(slash + 1);
    if (!plainDecimal(bitsText))
        return Error("ParsePrefix: bad bits after slash");
    int bits = 0;
    auto [p, ec] = std::from_chars(bitsText.data(), bitsText.data() + bitsText.size(), bits);
    if (ec != std::errc())
        return Error("ParsePrefix: bad bits after slash");
    if (bits < 0 || bits > a->bitLen())
        return Error("ParsePrefix: prefix length out of range");
    return Prefix{*a, bits};
}

Result<AddrPort> ParseAddrPort(std::string_view text) {
    auto colon = text.rfind(':');
    if (colon == std::string_view::npos)
        return Error("not an ip:port");
    auto host = text.substr(0, colon);
    auto portText = text.substr(colon + 1);
    bool bracketed = host.size() >= 2 && host.front() == '[' && host.back() == ']';
    if (bracketed)
        host = host.substr(1, host.size() - 2);
    unsigned port = 0;
    if (!plainDecimal(portText))
        return Error("invalid port after host");
    auto [p, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (ec != std::errc() || port == 0 || port > 65535)
        return Error("invalid port after host");
    auto a = ParseAddr(host);
    if (!a)
        return a.error();
    if (a->is6() && !bracketed)
        return Error("IPv6 address without brackets");
    if (a->is4() && bracketed)
        return Error("IPv4 address in brackets");
    return AddrPort{*a, std::uint16_t(port)};
}

} // namespace kestrivon
