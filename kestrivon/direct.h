#pragma once
// The direct path as the engine sees it: packets that the router sends
// directly are terminated in a userspace stack and re-opened as sockets of
// the helper on the default interface; replies come back as IP packets
// written to the adapter.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "kestrivon/addr.h"
#include "kestrivon/error.h"
#include "kestrivon/link.h"
#include "kestrivon/os/dial.h"

namespace kestrivon {

// Writes one IP packet to the adapter. Thread-safe; the bytes are only
// borrowed for the call.
using WriteFunc = std::function<void(std::span<const std::uint8_t> packet)>;

// Given every DNS answer that a relayed port-53 flow receives, before it is
// passed on. Runs on the path's event loop: keep it short.
using DnsFunc = std::function<void(std::span<const std::uint8_t> answer)>;

// Answers one DNS query locally (on a worker thread: it may wait); an empty
// answer is dropped.
using ResolveFunc = std::function<std::vector<std::uint8_t>(std::span<const std::uint8_t> query)>;

class DirectPath {
public:
    virtual ~DirectPath() = default;

    // Hands one packet (borrowed for the call) to the stack's loop or to echo
    // handling. Called only on the adapter reader thread; never waits.
    virtual void Inject(std::span<const std::uint8_t> packet) = 0;

    // Ends every relay, closes the stack and waits for every task of the path.
    // After return write, dial and onDNS are no longer called. Called once,
    // never from one of those functions.
    virtual void Close() = 0;
};

// The path's time limits.
struct DirectTimeouts {
    std::chrono::milliseconds dial{10'000};     // outward dial, and the handshake towards the application
    std::chrono::milliseconds grace{30'000};    // the other direction after one has finished
    std::chrono::milliseconds dnsIdle{10'000};  // a UDP flow to port 53
    std::chrono::milliseconds udpIdle{120'000}; // any other UDP flow
    std::chrono::milliseconds answerIdle{10'000};

    friend bool operator==(const DirectTimeouts&, const DirectTimeouts&) = default;
};

// What an echo operation gives: the reply payload and its TTL, or an error text.
struct EchoResult {
    std::vector<std::uint8_t> payload;
    std::uint8_t ttl = 0;
    std::string error; // non-empty: no reply

    friend bool operator==(const EchoResult&, const EchoResult&) = default;
};

// An echo operation; it may wait (it runs on a worker thread of the path).
using EchoFunc = std::function<EchoResult(const DialContext& ctx, const Addr& destination, std::uint16_t seq,
                                          std::span<const std::uint8_t> payload, const ProtectFunc& protect)>;

// What a newly made DirectOptions starts with: the built-in limits and no
// echo function, unless a test put others in place. A path never reads these
// after NewDirect: it keeps the copy in its options.
DirectTimeouts defaultDirectTimeouts();
void setDirectTimeouts(const DirectTimeouts& t);
EchoFunc defaultEchoFunc();
void setEchoFunc(EchoFunc echo); // empty: the platform's echo

struct DirectOptions {
    int mtu = 1420;
    WriteFunc write;            // required
    DialFunc dial;              // empty: plainDial
    DnsFunc onDNS;              // may be empty
    ProtectFunc protect;        // may be empty
    std::vector<Addr> resolver; // local resolver addresses (IPv4-mapped taken as IPv4)
    ResolveFunc resolve;        // may be empty: nothing is answered locally
    DirectTimeouts timeouts = defaultDirectTimeouts();
    EchoFunc echo = defaultEchoFunc(); // empty: the platform's echo
};

// Makes a direct path; errors begin "kestrivon: direct: ".
using DirectMaker = std::function<Result<std::unique_ptr<DirectPath>>(DirectOptions options)>;

// The direct path over the userspace stack (kestrivon/direct).
Result<std::unique_ptr<DirectPath>> NewDirect(DirectOptions options);

} // namespace kestrivon
