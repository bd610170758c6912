#pragma once
// The tunnel to the service's edge as the engine sees it. Packets never pass
// through this interface: they go in by ChanTUN::Send and come out through
// ChanTUN's deliver function; the link only owns the WireGuard device that
// reads and writes that ChanTUN.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "kestrivon/chan_tun.h"
#include "kestrivon/config.h"
#include "kestrivon/error.h"
#include "kestrivon/os/dial.h"

namespace kestrivon {

class Link {
public:
    virtual ~Link() = default;

    // Unix seconds of the last completed handshake, 0 when none or when it
    // cannot be read. Thread-safe: called by the engine's watch task and the
    // status loop while packets flow.
    virtual std::int64_t LastHandshake() = 0;

    // Closes the WireGuard device: stops its threads and sockets. After return
    // it no longer touches the ChanTUN (no Read, Write or deliver). Called
    // once, by the engine's Close, before the ChanTUN is closed; the
    // destructor may assume it ran.
    virtual void Close() = 0;
};

// Called on a socket of the tunnel's UDP bind; false refuses it.
using ProtectFunc = std::function<bool(SocketHandle)>;

struct LinkOptions {
    const Config* config = nullptr; // edge endpoint, public key, keepalive; outlives the call
    std::string_view privateKey;    // standard base64; Dial zeroes every copy it makes
    ChanTUN* tun = nullptr;         // the device; outlives the link
    int listenPort = 0;             // 0: none
    bool verbose = false;           // error level otherwise
    ProtectFunc protect;            // may be empty: sockets are not protected
    // Writes one log message of the WireGuard device; the caller prefixes
    // "ERROR: kestrivon: " and the local time. Thread-safe.
    std::function<void(std::string_view message)> log;
};

// Makes a link: checks both keys ("kestrivon: bad key"), creates the
// WireGuard device over options.tun and applies the text configuration.
// Errors are returned, never thrown.
using LinkDial = std::function<Result<std::unique_ptr<Link>>(const LinkOptions& options)>;

// The WireGuard link (kestrivon/wg).
Result<std::unique_ptr<Link>> Dial(const LinkOptions& options);

} // namespace kestrivon
