/*
 * Turns the caller's options into a running tunnel. Dial supplies a shared clock and dialWith does
 * the work: it checks both keys, creates a device, gives it the private key, brings it up, has its
 * sockets protected and only then adds the peer. The finished device passes to a WgLink, which
 * closes it on destruction. The link learns its handshake time by parsing the device's
 * configuration text.
 */
#include "kestrivon/wg/wg_link.h"

#include <charconv>
#include <cstdio>
#include <mutex>
#include <string>

#include "kestrivon/keys.h"
#include "kestrivon/protocol.h"

namespace kestrivon {

Result<std::unique_ptr<Link>> Dial(const LinkOptions& options) {
    // Static because the device goes on using the clock after this call returns, and dialWith
    // gives the link no clock of its own.
    static const wg::SystemClock systemClock;
    auto r = wg::dialWith(options, systemClock);
    if (!r)
        return r.error();
    return std::unique_ptr<Link>(std::move(*r));
}

namespace wg {

namespace {

// Without a log function from the caller: the helper's form on standard
// output, one whole line per write.
void defaultLog(std::string_view msg) {
    // Keeps the write and flush of one thread together; the line is built before the lock is
    // taken.
    static std::mutex mu;
    const std::string line = errorLogLine(msg) + "\n";
    std::lock_guard lock(mu);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

} // namespace

WgLink::WgLink(std::unique_ptr<Device> dev, std::unique_ptr<Clock> ownClock)
    : _ownClock(std::move(ownClock))
    , _dev(std::move(dev)) {}

// Also runs after an explicit Close, so the device's close must accept a second call.
WgLink::~WgLink() {
    Close();
}

std::int64_t WgLink::LastHandshake() {
    return lastHandshakeFrom(_dev->ipcGet()); // a text without the private key
}

void WgLink::Close() {
    _dev->close();
}

std::int64_t lastHandshakeFrom(std::string_view text) {
    constexpr std::string_view key = "last_handshake_time_sec=";
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto nl = text.find('\n', pos);
        auto line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        if (line.substr(0, key.size()) == key) {
            std::int64_t v = 0;
            auto num = line.substr(key.size());
            auto [end, ec] = std::from_chars(num.data(), num.data() + num.size(), v);
            // The number must fill the rest of the line: "17" gives 17, while "17x", an empty
            // value or an overflow gives 0 and ends the search.
            return ec == std::errc() && end == num.data() + num.size() ? v : 0;
        }
        if (nl == std::string_view::npos)
            break;
        pos = nl + 1;
    }
    return 0;
}

Result<std::unique_ptr<WgLink>> dialWith(const LinkOptions& o, const Clock& clock) {
    if (!o.config || !o.tun)
        return Error("kestrivon: the tunnel needs a configuration and a device");
    auto priv = keyHex(o.privateKey);
    if (!priv)
        return priv.error();
    auto edge = keyHex(o.config->Edge.PublicKey);
    if (!edge)
        return edge.error();
    Device::LogFunc err = o.log ? Device::LogFunc(o.log) : Device::LogFunc(defaultLog);
    Device::LogFunc verbose = o.verbose ? err : Device::LogFunc();
    auto dev = std::make_unique<Device>(*o.tun, clock, err, verbose);
    // From here on a failure must go through this, so that the device is closed before the error
    // is returned.
    auto fail = [&](Error e) -> Result<std::unique_ptr<WgLink>> {
        dev->close();
        return e;
    };

    SecretText text("private_key=");
    text.append(priv->view());
    text.append("\n");
    priv->clear();
    if (o.listenPort > 0)
        text.append("listen_port=" + std::to_string(o.listenPort) + "\n");
    Error e = dev->ipcSet(text.view());
    // Cleared before the error is looked at, so the key text is wiped on the failure path too.
    text.clear();
    if (e)
        return fail(e);
    if (auto ue = dev->up())
        return fail(ue);

    if (o.protect) {
        // Protection comes before the peer is set: until then the device has no endpoint to send
        // to from an unprotected socket.
        auto handles = dev->sockets();
        if (handles.empty())
            return fail(Error("kestrivon: no socket to protect"));
        for (auto h : handles)
            if (!o.protect(h))
                return fail(Error("kestrivon: the platform refused to protect a socket"));
    }

    // Zero or a negative value means 25 seconds, and 70000 is cut to 65535.
    std::int64_t keepalive = o.config->Edge.Keepalive > 0 ? o.config->Edge.Keepalive : 25;
    if (keepalive > 65535)
        keepalive = 65535;
    std::string peer = "public_key=" + std::string(edge->view()) + "\nendpoint=" + o.config->Edge.Endpoint +
                       "\nallowed_ip=0.0.0.0/0\npersistent_keepalive_interval=" + std::to_string(keepalive) +
                       "\n";
    if (auto pe = dev->ipcSet(peer))
        return fail(pe);
    return std::make_unique<WgLink>(std::move(dev), nullptr);
}

} // namespace wg
} // namespace kestrivon
