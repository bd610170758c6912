#pragma once
// The direct path as the engine sees it: packets that the router sends
// directly are terminated in a userspace stack and re-opened as sockets of
// the helper on the default interface; replies come back as IP packets
// written to the adapter.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "kestrivon/addr.h"
#include "kestrivon/dial.h"
#include "kestrivon/error.h"
#include "kestrivon/link.h"

namespace kestrivon {

// Writes one IP packet to the adapter. Thread-safe; the bytes are only
// borrowed for the call.
using WriteFunc = std::function<void(std::span<const std::uint8_t> packet)>;

// Given every DNS answer that a relayed port-53 flow receives, before it is
// passed on. Thread-safe (relay threads).
using DnsFunc = std::function<void(std::span<const std::uint8_t> answer)>;

// Answers one DNS query locally; an empty answer is dropped.
using ResolveFunc = std::function<std::vector<std::uint8_t>(std::span<const std::uint8_t> query)>;

class DirectPath {
public:
    virtual ~DirectPath() = default;

    // Hands one packet (borrowed for the call) to the stack or to echo
    // handling. Called only on the adapter reader thread; must not wait on the
    // network.
    virtual void Inject(std::span<const std::uint8_t> packet) = 0;

    // Ends every relay, closes the stack and waits for every task of the path.
    // After return write, dial and onDNS are no longer called. Called once.
    virtual void Close() = 0;
};

struct DirectOptions {
    int mtu = 1420;
    WriteFunc write;            // required
    DialFunc dial;              // empty: plainDial
    DnsFunc onDNS;              // may be empty
    ProtectFunc protect;        // may be empty
    std::vector<Addr> resolver; // local resolver addresses (IPv4-mapped taken as IPv4)
    ResolveFunc resolve;        // may be empty: nothing is answered locally
};

// Makes a direct path; errors begin "kestrivon: direct: ".
using DirectMaker = std::function<Result<std::unique_ptr<DirectPath>>(DirectOptions options)>;

// The direct path over the userspace stack (kestrivon/direct).
Result<std::unique_ptr<DirectPath>> NewDirect(DirectOptions options);

} // namespace kestrivon
