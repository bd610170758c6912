/*
 * Keeps a duplicate-free list of masked prefixes and matches one address of a raw IP packet
 * against it; with an empty list every packet is refused.
 */
#include "kestrivon/wg/allowed_ips.h"

#include <algorithm>

namespace kestrivon::wg {

void AllowedIps::add(const Prefix& p) {
    if (!p.valid())
        return;
    Prefix masked = p.masked();
    if (std::find(_list.begin(), _list.end(), masked) == _list.end())
        _list.push_back(masked);
}

bool AllowedIps::allows(std::span<const std::uint8_t> pk, bool source) const {
    if (pk.empty())
        return false;
    // The high nibble of the first byte is the IP version: 0x45 gives 4. Source and destination
    // start at bytes 12 and 16 of an IPv4 header, 8 and 24 of an IPv6 one.
    int version = pk[0] >> 4;
    Addr a;
    if (version == 4 && pk.size() >= 20)
        a = Addr::fromBytes(pk.subspan(source ? 12 : 16, 4));
    else if (version == 6 && pk.size() >= 40)
        a = Addr::fromBytes(pk.subspan(source ? 8 : 24, 16));
    else
        return false;
    return std::any_of(_list.begin(), _list.end(), [&](const Prefix& p) { return p.contains(a); });
}

bool AllowedIps::allowsSource(std::span<const std::uint8_t> packet) const {
    return allows(packet, true);
}
bool AllowedIps::allowsDestination(std::span<const std::uint8_t> packet) const {
    return allows(packet, false);
}

} // namespace kestrivon::wg
