/*
 * Maps TCP and UDP flows to ports on the stack's own address and rewrites packets in place in both
 * directions. Each packet is first parsed into a PacketView, whose length checks the later
 * fixed-offset reads depend on. Two maps, flow to port and port to flow, change together under one
 * mutex, and two small fragment tables let fragments without ports find the flow of their first
 * one. A flow has to be added before toStack() accepts its packets. resetFor() stands apart: it
 * keeps no state and builds a TCP reset from the segment alone.
 */
#include "kestrivon/direct/translator.h"

#include <cstdio>
#include <cstring>

#include "kestrivon/direct/checksum.h"

namespace kestrivon {

std::optional<PacketView> PacketView::of(std::span<const std::uint8_t> p) {
    if (p.empty())
        return std::nullopt;
    PacketView v;
    v.version = p[0] >> 4;
    if (v.version == 4) {
        if (p.size() < 20)
            return std::nullopt;
        // The low four bits count 32-bit words: 0x45 gives 5 * 4 = 20 bytes, the smallest legal
        // header.
        std::size_t ihl = std::size_t(p[0] & 0x0f) * 4;
        if (ihl < 20 || ihl > p.size())
            return std::nullopt;
        v.proto = p[9];
        v.src = Addr::fromBytes({&p[12], 4});
        v.dst = Addr::fromBytes({&p[16], 4});
        // The top three bits are flags and the low 13 the offset, so 0x2000 reads as more
        // fragments at offset 0: a first fragment, which has ports.
        std::uint16_t ff = load16(&p[6]);
        std::uint16_t offset = ff & 0x1fff;
        v.more = ff & 0x2000;
        v.fragment = v.more || offset != 0;
        v.fragId = load16(&p[4]);
        v.l4 = ihl;
        v.hasPorts = offset == 0;
    } else if (v.version == 6) {
        if (p.size() < 40)
            return std::nullopt;
        v.proto = p[6];
        v.src = Addr::fromBytes({&p[8], 16});
        v.dst = Addr::fromBytes({&p[24], 16});
        v.l4 = 40;
        v.hasPorts = true;
        if (v.proto == 44) {
            if (p.size() < 48)
                return std::nullopt;
            v.proto = p[40];
            // Laid out unlike IPv4: the offset is in the top 13 bits and the more flag in bit 0.
            std::uint16_t om = load16(&p[42]);
            v.more = om & 1;
            v.fragment = true;
            v.fragId = load32(&p[44]);
            v.l4 = 48;
            v.hasPorts = (om >> 3) == 0;
        }
    } else {
        return std::nullopt;
    }
    if (v.proto != protoTcp && v.proto != protoUdp)
        return std::nullopt;
    if (v.hasPorts) {
        // The full minimum header is required, not just the ports, since rewrite() later touches
        // the checksum at byte 16 (TCP) or 6 (UDP) with no check of its own.
        std::size_t need = v.proto == protoTcp ? 20 : 8;
        if (p.size() < v.l4 + need)
            return std::nullopt;
    }
    return v;
}

FlowTuple PacketView::tuple(std::span<const std::uint8_t> p) const {
    return FlowTuple{proto, src, load16(&p[l4]), dst, load16(&p[l4 + 2])};
}

Translator::Translator(Addr stack4, Addr stack6)
    : _stack4(stack4)
    , _stack6(stack6) {
    _cursor.fill(firstPort);
}

std::optional<std::uint16_t> Translator::lookup(const FlowTuple& flow) const {
    std::lock_guard lock(_mu);
    auto it = _byFlow.find(flow);
    if (it == _byFlow.end())
        return std::nullopt;
    return it->second;
}

std::optional<std::uint16_t> Translator::add(const FlowTuple& flow, std::uint64_t owner) {
    std::lock_guard lock(_mu);
    // A known flow keeps its port and its first owner; the owner passed now is ignored.
    if (auto it = _byFlow.find(flow); it != _byFlow.end())
        return it->second;
    // The cursor moves past each port it tries, so a freed port comes up again only after the
    // protocol's cursor has wrapped: once 1024 is given out, the next search starts at 1025. The
    // 64512 tries cover the range once.
    std::uint16_t& cursor = _cursor[flow.proto];
    constexpr unsigned span = 65536 - firstPort;
    for (unsigned i = 0; i < span; ++i) {
        std::uint16_t port = cursor;
        cursor = cursor == 65535 ? firstPort : std::uint16_t(cursor + 1);
        std::uint32_t key = std::uint32_t(flow.proto) << 16 | port;
        if (_byPort.count(key))
            continue;
        _byPort.emplace(key, Entry{flow, owner});
        _byFlow.emplace(flow, port);
        return port;
    }
    return std::nullopt;
}

void Translator::remove(std::uint8_t proto, std::uint16_t mapped) {
    std::lock_guard lock(_mu);
    auto it = _byPort.find(std::uint32_t(proto) << 16 | mapped);
    if (it == _byPort.end())
        return;
    // Goes first, because the flow it needs lives in the entry erased next.
    _byFlow.erase(it->second.flow);
    _byPort.erase(it);
}

std::size_t Translator::size() const {
    std::lock_guard lock(_mu);
    return _byPort.size();
}

// Swaps one address, and the port if given, adjusting checksums from the old and new bytes alone.
// That also suits a first fragment, whose transport checksum covers data that isn't in this
// packet.
void Translator::rewrite(std::span<std::uint8_t> p, const PacketView& v, bool source, const Addr& addr,
                         std::optional<std::uint16_t> port) {
    std::size_t alen = v.version == 4 ? 4 : 16;
    std::size_t aoff = v.version == 4 ? (source ? 12 : 16) : (source ? 8 : 24);
    std::uint8_t before[18], after[18];
    std::memcpy(before, &p[aoff], alen);
    std::memcpy(after, addr.bytes.data(), alen);
    std::size_t n = alen;
    if (v.version == 4) {
        store16(&p[10], checksumAdjust(load16(&p[10]), {before, alen}, {after, alen}));
    }
    std::memcpy(&p[aoff], addr.bytes.data(), alen);
    if (!v.hasPorts)
        return; // a later fragment: its datagram's checksum sits in the first
    std::uint8_t* l4 = &p[v.l4];
    std::size_t poff = source ? 0 : 2;
    if (port) {
        std::memcpy(before + n, l4 + poff, 2);
        store16(after + n, *port);
        store16(l4 + poff, *port);
        n += 2;
    }
    std::uint8_t* sum = l4 + (v.proto == protoTcp ? 16 : 6);
    std::uint16_t field = load16(sum);
    if (v.proto == protoUdp && field == 0) {
        if (v.version == 4)
            return; // IPv4 UDP without a checksum stays without one
    }
    std::uint16_t adjusted = checksumAdjust(field, {before, n}, {after, n});
    // Zero would mean "no checksum" in UDP; 0xffff is the same value in one's complement
    // arithmetic.
    if (v.proto == protoUdp && adjusted == 0)
        adjusted = 0xffff;
    store16(sum, adjusted);
}

bool Translator::toStack(std::span<std::uint8_t> p) {
    auto v = PacketView::of(p);
    if (!v)
        return false;
    const Addr& stack = stackAddr(v->version == 4 ? 4 : 6);
    std::lock_guard lock(_mu);
    if (!v->hasPorts) {
        FragKey fk{v->src, v->dst, v->fragId, v->proto};
        auto it = _fragsIn.find(fk);
        // The flow may have been removed since its first fragment passed, so the record alone
        // isn't enough.
        if (it == _fragsIn.end() || !_byFlow.count(it->second))
            return false;
        if (!v->more)
            _fragsIn.erase(it);
        rewrite(p, *v, false, stack, std::nullopt);
        return true;
    }
    FlowTuple flow = v->tuple(p);
    auto it = _byFlow.find(flow);
    if (it == _byFlow.end())
        return false;
    if (v->fragment && v->more) {
        // Bounds the records left behind when a last fragment never comes. The lowest key goes,
        // not the oldest.
        if (_fragsIn.size() >= 256)
            _fragsIn.erase(_fragsIn.begin());
        // v was taken before the rewrite, so the key holds the real destination, as the following
        // fragments will.
        _fragsIn[FragKey{v->src, v->dst, v->fragId, v->proto}] = flow;
    }
    rewrite(p, *v, false, stack, it->second);
    return true;
}

std::optional<std::uint64_t> Translator::fromStack(std::span<std::uint8_t> p) {
    auto v = PacketView::of(p);
    if (!v)
        return std::nullopt;
    // Held to the end: flow below refers into _byPort, where remove() could erase it.
    std::lock_guard lock(_mu);
    std::uint32_t key;
    if (v->hasPorts) {
        key = std::uint32_t(v->proto) << 16 | load16(&p[v->l4]);
    } else {
        auto it = _fragsOut.find(FragKey{v->src, v->dst, v->fragId, v->proto});
        if (it == _fragsOut.end())
            return std::nullopt;
        key = it->second;
        if (!v->more)
            _fragsOut.erase(it);
    }
    auto it = _byPort.find(key);
    if (it == _byPort.end())
        return std::nullopt;
    const FlowTuple& flow = it->second.flow;
    // A matching mapped port isn't enough: the packet must also run from the stack's address to
    // the application's own address and, checked below, its port.
    if (v->dst != flow.src || v->src != stackAddr(flow.src.family))
        return std::nullopt;
    if (v->hasPorts) {
        if (load16(&p[v->l4 + 2]) != flow.srcPort)
            return std::nullopt;
        if (v->fragment && v->more) {
            if (_fragsOut.size() >= 256)
                _fragsOut.erase(_fragsOut.begin());
            _fragsOut[FragKey{v->src, v->dst, v->fragId, v->proto}] = key;
        }
        rewrite(p, *v, true, flow.dst, flow.dstPort);
    } else {
        rewrite(p, *v, true, flow.dst, std::nullopt);
    }
    return it->second.owner;
}

std::optional<std::vector<std::uint8_t>> resetFor(std::span<const std::uint8_t> syn) {
    auto v = PacketView::of(syn);
    if (!v || v->proto != protoTcp || !v->hasPorts || v->fragment)
        return std::nullopt;
    const std::uint8_t* t = &syn[v->l4];
    std::size_t doff = std::size_t(t[12] >> 4) * 4;
    std::size_t total = v->version == 4 ? load16(&syn[2]) : 40 + load16(&syn[4]);
    // Guards the unsigned subtraction below. The length comes from the IP header, so trailing
    // bytes in the buffer aren't counted as payload.
    if (total > syn.size() || total < v->l4 + doff || doff < 20)
        return std::nullopt;
    std::uint8_t flags = t[13];
    if (flags & 0x04)
        return std::nullopt; // never answer a reset
    // Acknowledges all the segment occupied, modulo 2^32; SYN and FIN each take one number.
    // Sequence 100 with a SYN and 10 bytes gives 111.
    std::uint32_t ack = load32(t + 4) + std::uint32_t(total - v->l4 - doff);
    if (flags & 0x02)
        ack += 1; // SYN
    if (flags & 0x01)
        ack += 1; // FIN
    bool hasAck = flags & 0x10;
    std::size_t hl = v->version == 4 ? 20 : 40;
    std::vector<std::uint8_t> r(hl + 20, 0);
    std::uint8_t* h = r.data();
    if (v->version == 4) {
        h[0] = 0x45;
        store16(h + 2, std::uint16_t(r.size()));
        h[8] = 64;
        h[9] = protoTcp;
        std::memcpy(h + 12, v->dst.bytes.data(), 4);
        std::memcpy(h + 16, v->src.bytes.data(), 4);
        store16(h + 10, checksum({h, 20}));
    } else {
        h[0] = 0x60;
        store16(h + 4, 20);
        h[6] = protoTcp;
        h[7] = 64;
        std::memcpy(h + 8, v->dst.bytes.data(), 16);
        std::memcpy(h + 24, v->src.bytes.data(), 16);
    }
    std::uint8_t* o = h + hl;
    std::memcpy(o, t + 2, 2); // our source port: the SYN's destination port
    std::memcpy(o + 2, t, 2);
    o[12] = 5 << 4;
    if (hasAck) { // RFC 793: the reset takes its sequence number from the segment's ACK
        store32(o + 4, load32(t + 8));
        o[13] = 0x04;
    } else { // sequence 0, acknowledging what the segment occupied
        store32(o + 8, ack);
        o[13] = 0x14;
    }
    // Pseudo header: source, destination, protocol, length.
    std::uint32_t sum = checksumSum({h + (v->version == 4 ? 12 : 8), v->version == 4 ? 8u : 32u});
    // Zero bytes add nothing to the sum, so these four serve IPv6 too, whose pseudo header has
    // wider length and padding fields.
    std::uint8_t tail[4] = {0, protoTcp, 0, 20};
    sum = checksumSum({tail, 4}, sum);
    sum = checksumSum({o, 20}, sum);
    store16(o + 16, std::uint16_t(~sum & 0xffff));
    return r;
}

} // namespace kestrivon
