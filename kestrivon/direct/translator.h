#pragma once
// The thin address translation in front of the userspace stack. The stack
// only accepts packets for its own interface address, so every new flow the
// direct path terminates gets a mapped port on that address: packets of the
// application are rewritten to (stack address, mapped port) on the way in and
// the stack's replies back to the flow's real destination on the way out, with
// the checksums fixed incrementally. Thread-safe.

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "kestrivon/addr.h"
#include "kestrivon/packet.h"

namespace kestrivon {

// One direction of a TCP or UDP flow as the application sent it.
struct FlowTuple {
    std::uint8_t proto = 0;
    Addr src;
    std::uint16_t srcPort = 0;
    Addr dst;
    std::uint16_t dstPort = 0;

    friend bool operator==(const FlowTuple&, const FlowTuple&) = default;
    friend auto operator<=>(const FlowTuple&, const FlowTuple&) = default;
};

// Where the transport header of an IPv4/IPv6 packet sits. IPv6 packets are
// read through at most one fragment header right after the fixed header.
struct PacketView {
    std::uint8_t version = 0;
    std::uint8_t proto = 0;
    std::size_t l4 = 0;    // offset of the transport header (first fragment only)
    bool hasPorts = false; // a whole datagram or its first fragment, with ports
    bool fragment = false; // one fragment of a larger datagram
    bool more = false;     // more fragments follow
    std::uint32_t fragId = 0;
    Addr src, dst;

    static std::optional<PacketView> of(std::span<const std::uint8_t> packet);
    FlowTuple tuple(std::span<const std::uint8_t> packet) const; // hasPorts only
};

class Translator {
public:
    static constexpr std::uint16_t firstPort = 1024;

    Translator(Addr stack4, Addr stack6);

    const Addr& stack4() const { return _stack4; }
    const Addr& stack6() const { return _stack6; }
    const Addr& stackAddr(std::uint8_t family) const { return family == 4 ? _stack4 : _stack6; }

    // The mapped port of a known flow.
    std::optional<std::uint16_t> lookup(const FlowTuple& flow) const;
    // Maps a new flow to a free port (round robin, so a port is not reused at
    // once); nullopt when every port of the protocol is taken. owner is
    // returned by fromStack for the flow's packets.
    std::optional<std::uint16_t> add(const FlowTuple& flow, std::uint64_t owner);
    void remove(std::uint8_t proto, std::uint16_t mapped);
    std::size_t size() const;

    // Rewrites a packet of a known flow (or a later fragment of one) to the
    // stack's address and mapped port. False: not a known flow, leave it.
    bool toStack(std::span<std::uint8_t> packet);
    // Rewrites a stack packet back to its flow's real destination and returns
    // the flow's owner; nullopt when it belongs to no flow (drop it).
    std::optional<std::uint64_t> fromStack(std::span<std::uint8_t> packet);

private:
    struct Entry {
        FlowTuple flow;
        std::uint64_t owner = 0;
    };
    using FragKey = std::tuple<Addr, Addr, std::uint32_t, std::uint8_t>;

    static void rewrite(std::span<std::uint8_t> packet, const PacketView& v, bool source, const Addr& addr,
                        std::optional<std::uint16_t> port);

    Addr _stack4, _stack6;
    mutable std::mutex _mu;
    std::map<FlowTuple, std::uint16_t> _byFlow;
    std::unordered_map<std::uint32_t, Entry> _byPort; // proto << 16 | mapped
    std::array<std::uint16_t, 256> _cursor{};
    // Later fragments carry no ports: they follow the first one's flow.
    std::map<FragKey, FlowTuple> _fragsIn;
    std::map<FragKey, std::uint32_t> _fragsOut;
};

// A TCP reset answering a segment as the application sent it (a SYN, or a
// segment of a connection the path does not know): from its destination to
// its source, as RFC 793 builds it. Nothing for a reset.
std::optional<std::vector<std::uint8_t>> resetFor(std::span<const std::uint8_t> syn);

} // namespace kestrivon
