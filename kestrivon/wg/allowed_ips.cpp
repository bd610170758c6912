#include "kestrivon/wg/allowed_ips.h"

#include <asio/ip/address.hpp>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace kestrivon::wg {

std::optional<Prefix> Prefix::parse(std::string_view text) {
    auto slash = text.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    std::string host(text.substr(0, slash));
    auto bitsText = text.substr(slash + 1);
    int bits = -1;
    auto [end, ec] = std::from_chars(bitsText.data(), bitsText.data() + bitsText.size(), bits);
    if (ec != std::errc() || end != bitsText.data() + bitsText.size() || bitsText.empty())
        return std::nullopt;
    Prefix p;
    asio::error_code aec;
    auto addr = asio::ip::make_address(host, aec);
    if (aec)
        return std::nullopt;
    if (addr.is_v4()) {
        if (bits < 0 || bits > 32)
            return std::nullopt;
        auto b = addr.to_v4().to_bytes();
        std::copy(b.begin(), b.end(), p.addr.begin());
    } else {
        if (bits < 0 || bits > 128)
            return std::nullopt;
        auto b = addr.to_v6().to_bytes();
        std::copy(b.begin(), b.end(), p.addr.begin());
        p.v6 = true;
    }
    p.bits = bits;
    // Keep only the network part.
    int len = p.v6 ? 16 : 4;
    for (int i = 0; i < len; ++i) {
        int keep = bits - i * 8;
        if (keep >= 8)
            continue;
        p.addr[i] &= keep <= 0 ? 0 : static_cast<std::uint8_t>(0xff << (8 - keep));
    }
    return p;
}

bool Prefix::contains(bool isV6, const std::uint8_t* a) const {
    if (isV6 != v6)
        return false;
    int full = bits / 8, rest = bits % 8;
    if (std::memcmp(addr.data(), a, full) != 0)
        return false;
    if (rest == 0)
        return true;
    std::uint8_t m = static_cast<std::uint8_t>(0xff << (8 - rest));
    return (a[full] & m) == addr[full];
}

std::string Prefix::str() const {
    std::string host;
    if (v6) {
        asio::ip::address_v6::bytes_type b;
        std::copy(addr.begin(), addr.end(), b.begin());
        host = asio::ip::address_v6(b).to_string();
    } else {
        asio::ip::address_v4::bytes_type b;
        std::copy(addr.begin(), addr.begin() + 4, b.begin());
        host = asio::ip::address_v4(b).to_string();
    }
    return host + "/" + std::to_string(bits);
}

void AllowedIps::add(const Prefix& p) {
    for (auto& q : _list)
        if (q == p)
            return;
    _list.push_back(p);
}

bool AllowedIps::allows(std::span<const std::uint8_t> pk, bool source) const {
    if (pk.empty())
        return false;
    int version = pk[0] >> 4;
    const std::uint8_t* a = nullptr;
    bool v6 = false;
    if (version == 4 && pk.size() >= 20) {
        a = pk.data() + (source ? 12 : 16);
    } else if (version == 6 && pk.size() >= 40) {
        a = pk.data() + (source ? 8 : 24);
        v6 = true;
    } else {
        return false;
    }
    for (auto& p : _list)
        if (p.contains(v6, a))
            return true;
    return false;
}

bool AllowedIps::allowsSource(std::span<const std::uint8_t> packet) const {
    return allows(packet, true);
}
bool AllowedIps::allowsDestination(std::span<const std::uint8_t> packet) const {
    return allows(packet, false);
}

} // namespace kestrivon::wg
