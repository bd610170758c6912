#include "kestrivon/direct/packet_test_support.h"

#include <cstring>

#include "kestrivon/direct/checksum.h"

namespace kestrivon::test {

Addr v6(std::uint16_t a, std::uint16_t b, std::uint16_t last) {
    Addr r;
    r.family = 6;
    store16(&r.bytes[0], a);
    store16(&r.bytes[2], b);
    store16(&r.bytes[14], last);
    return r;
}

namespace {
std::uint16_t l4Sum(std::span<const std::uint8_t> p, std::size_t l4, std::uint8_t proto) {
    std::uint8_t v = p[0] >> 4;
    std::uint32_t sum = v == 4 ? checksumSum(p.subspan(12, 8)) : checksumSum(p.subspan(8, 32));
    std::size_t len = p.size() - l4;
    std::uint8_t tail[4] = {0, proto, std::uint8_t(len >> 8), std::uint8_t(len)};
    sum = checksumSum({tail, 4}, sum);
    sum = checksumSum(p.subspan(l4), sum);
    return std::uint16_t(~sum & 0xffff);
}
} // namespace

std::vector<std::uint8_t> build(const PacketShape& s) {
    std::size_t hl = s.src.family == 4 ? 20 : 40;
    std::size_t tl = s.proto == protoTcp ? 20 + s.tcpOptions.size() : 8;
    std::vector<std::uint8_t> p(hl + tl + s.payload.size(), 0);
    std::uint8_t* h = p.data();
    if (s.src.family == 4) {
        h[0] = 0x45;
        store16(h + 2, std::uint16_t(p.size()));
        store16(h + 4, 0x1234);
        h[8] = 64;
        h[9] = s.proto;
        std::memcpy(h + 12, s.src.bytes.data(), 4);
        std::memcpy(h + 16, s.dst.bytes.data(), 4);
    } else {
        h[0] = 0x60;
        store16(h + 4, std::uint16_t(p.size() - 40));
        h[6] = s.proto;
        h[7] = 64;
        std::memcpy(h + 8, s.src.bytes.data(), 16);
        std::memcpy(h + 24, s.dst.bytes.data(), 16);
    }
    std::uint8_t* t = h + hl;
    store16(t, s.srcPort);
    store16(t + 2, s.dstPort);
    if (s.proto == protoTcp) {
        store32(t + 4, s.seq);
        store32(t + 8, s.ack);
        t[12] = std::uint8_t((tl / 4) << 4);
        t[13] = s.tcpFlags;
        store16(t + 14, 65535);
        if (!s.tcpOptions.empty())
            std::memcpy(t + 20, s.tcpOptions.data(), s.tcpOptions.size());
    } else {
        store16(t + 4, std::uint16_t(8 + s.payload.size()));
    }
    if (!s.payload.empty())
        std::memcpy(t + tl, s.payload.data(), s.payload.size());
    if (s.src.family == 4)
        store16(h + 10, checksum({h, 20}));
    if (!(s.proto == protoUdp && s.udpNoChecksum)) {
        std::uint16_t c = l4Sum(p, hl, s.proto);
        if (s.proto == protoUdp && c == 0)
            c = 0xffff;
        store16(t + (s.proto == protoTcp ? 16 : 6), c);
    }
    return p;
}

bool checksumsValid(std::span<const std::uint8_t> p) {
    std::vector<std::uint8_t> c(p.begin(), p.end());
    std::size_t hl = 40;
    std::uint8_t proto = c[6];
    if ((c[0] >> 4) == 4) {
        hl = std::size_t(c[0] & 0x0f) * 4;
        proto = c[9];
        std::uint16_t stored = load16(&c[10]);
        store16(&c[10], 0);
        if (checksum({c.data(), hl}) != stored)
            return false;
        store16(&c[10], stored);
    }
    std::size_t off = hl + (proto == protoTcp ? 16 : 6);
    std::uint16_t stored = load16(&c[off]);
    if (proto == protoUdp && stored == 0 && (c[0] >> 4) == 4)
        return true;
    store16(&c[off], 0);
    std::uint16_t want = l4Sum(c, hl, proto);
    if (proto == protoUdp && want == 0)
        want = 0xffff;
    return want == stored;
}

} // namespace kestrivon::test
