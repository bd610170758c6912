/*
 * Parses raw IPv4 packets into echo requests, builds whole reply packets and counts pings in one
 * atomic for the process. The parsed request views the caller's packet, which must outlive it.
 * Each successful takePingSlot needs one givePingSlot, or the slot stays taken.
 */
#include "kestrivon/direct/echo.h"

#include <cstring>

#include "kestrivon/direct/checksum.h"

namespace kestrivon {

namespace {
std::atomic<int> gPings{0};
}

std::optional<EchoRequest> echoRequest(std::span<const std::uint8_t> p) {
    if (p.size() < 20 || p[0] >> 4 != 4 || p[9] != 1)
        return std::nullopt;
    std::size_t ihl = std::size_t(p[0] & 0x0f) * 4;
    std::size_t total = load16(&p[2]);
    // With an ihl of 24 the total must be at least 32, to hold the ICMP header.
    if (ihl < 20 || total > p.size() || total < ihl + 8)
        return std::nullopt;
    // The mask leaves out don't-fragment: 0x4000 passes, 0x2000 does not.
    if ((load16(&p[6]) & 0x3fff) != 0)
        return std::nullopt; // more-fragments or an offset
    if (p[ihl] != 8 || p[ihl + 1] != 0)
        return std::nullopt;
    return EchoRequest{Addr::fromBytes({&p[12], 4}), Addr::fromBytes({&p[16], 4}),
                       p.subspan(ihl, total - ihl)};
}

std::vector<std::uint8_t> echoReply(const Addr& src, const Addr& dst, std::uint16_t id, std::uint16_t seq,
                                    std::uint8_t ttl, std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> r(28 + payload.size(), 0);
    std::uint8_t* h = r.data();
    h[0] = 0x45;
    store16(h + 2, std::uint16_t(r.size()));
    h[8] = ttl;
    h[9] = 1;
    std::memcpy(h + 12, dst.bytes.data(), 4);
    std::memcpy(h + 16, src.bytes.data(), 4);
    // Computed while the checksum field is still zero.
    store16(h + 10, checksum({h, 20}));
    std::uint8_t* m = h + 20;
    store16(m + 4, id);
    store16(m + 6, seq);
    if (!payload.empty())
        std::memcpy(m + 8, payload.data(), payload.size());
    store16(m + 2, checksum({m, 8 + payload.size()}));
    return r;
}

bool takePingSlot() {
    // Adding before comparing keeps two callers from both getting the last slot.
    if (gPings.fetch_add(1) + 1 > maxPings) {
        gPings.fetch_sub(1);
        return false;
    }
    return true;
}

void givePingSlot() {
    gPings.fetch_sub(1);
}

int pingsInProgress() {
    return gPings.load();
}

} // namespace kestrivon
