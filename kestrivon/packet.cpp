/*
 * Reads the version, protocol, addresses and, where present, the ports of one IPv4 or IPv6 packet
 * into a view over the caller's bytes. Every read follows a length check. A packet cut off after
 * its IP header still parses, with ports and payload left at 0.
 */
#include "kestrivon/packet.h"

namespace kestrivon {

namespace {
// Network order: bytes 0x0d 0x96 give 3478.
std::uint16_t be16(const std::uint8_t* p) {
    return std::uint16_t(p[0] << 8 | p[1]);
}
} // namespace

Result<Packet> Parse(std::span<const std::uint8_t> b) {
    if (b.empty())
        return Error("kestrivon: short packet");
    Packet p;
    p.raw = b;
    p.Len = b.size();
    int version = b[0] >> 4;
    if (version == 4) {
        // The low nibble counts 4-byte words: 0x45 gives 20 bytes, 0x4f gives 60.
        std::size_t hl = std::size_t(b[0] & 0x0f) * 4;
        if (b.size() < 20 || hl < 20 || hl > b.size())
            return Error("kestrivon: short packet");
        p.Proto = b[9];
        p.Src = Addr::fromBytes(b.subspan(12, 4));
        p.Dst = Addr::fromBytes(b.subspan(16, 4));
        // The low 13 bits are the fragment offset. Only the fragment at offset 0 carries the
        // ports; later ones hold payload bytes there.
        bool fragment = (be16(&b[6]) & 0x1fff) != 0;
        if (!fragment && (p.Proto == protoTcp || p.Proto == protoUdp) && b.size() >= hl + 4) {
            p.SrcPort = be16(&b[hl]);
            p.DstPort = be16(&b[hl + 2]);
            if (p.Proto == protoUdp && b.size() >= hl + 8)
                p.payload = hl + 8;
        }
        return p;
    }
    if (version == 6) {
        if (b.size() < 40)
            return Error("kestrivon: short packet");
        p.Proto = b[6];
        p.Src = Addr::fromBytes(b.subspan(8, 16));
        p.Dst = Addr::fromBytes(b.subspan(24, 16));
        if ((p.Proto == protoTcp || p.Proto == protoUdp) && b.size() >= 44) {
            p.SrcPort = be16(&b[40]);
            p.DstPort = be16(&b[42]);
            if (p.Proto == protoUdp && b.size() >= 48)
                p.payload = 48;
        }
        return p;
    }
    return Error("kestrivon: not IP");
}

} // namespace kestrivon
