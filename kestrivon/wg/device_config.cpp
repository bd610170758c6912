// The device's configuration interface: the text of "key=value" lines that
// sets and reads its private key, listening port and peer, and the endpoint
// text they carry.
#include "kestrivon/wg/device.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace kestrivon::wg {

namespace {

// The whole text must be the number: from_chars has to stop exactly at the end, so "51820x" is
// refused, and so are an empty value, a sign or a leading space. With a max of 65535, "65535"
// passes and "65536" does not.
std::optional<std::uint64_t> number(std::string_view v, std::uint64_t max) {
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (ec != std::errc() || end != v.data() + v.size() || v.empty() || n > max)
        return std::nullopt;
    return n;
}

Error bad(std::string_view key) {
    return Error("kestrivon: bad value for " + std::string(key));
}

// Writes the form that parseEndpoint reads. An IPv6 address gets brackets, since its own colons
// could not be told from the one before the port.
std::string endpointText(const Endpoint& ep) {
    auto a = ep.address();
    if (a.is_v6())
        return "[" + a.to_string() + "]:" + std::to_string(ep.port());
    return a.to_string() + ":" + std::to_string(ep.port());
}

} // namespace

std::optional<Endpoint> parseEndpoint(std::string_view text) {
    auto ap = ParseAddrPort(text);
    if (!ap)
        return std::nullopt;
    Addr a = ap->addr.unmap(); // a mapped address is sent over IPv4
    asio::ip::address addr;
    if (a.is4()) {
        asio::ip::address_v4::bytes_type b;
        std::copy_n(a.bytes.begin(), 4, b.begin());
        addr = asio::ip::address_v4(b);
    } else {
        asio::ip::address_v6::bytes_type b;
        std::copy_n(a.bytes.begin(), 16, b.begin());
        addr = asio::ip::address_v6(b);
    }
    return Endpoint(addr, ap->port);
}

// Works through the text line by line with _mu held throughout. Device keys come first; a
// public_key line opens the peer section, where the keys further down apply. Setting err ends the
// loop at its next test, but nothing is rolled back: lines applied before the bad one stay in
// force.
Error Device::ipcSet(std::string_view text) {
    std::lock_guard lock(_mu);
    if (_closed)
        return Error("kestrivon: device closed");
    bool inPeer = false;
    bool replacePeers = false;
    std::optional<Bytes32> pendingPeer;
    Error err;
    std::size_t pos = 0;
    while (pos < text.size() && !err) {
        auto nl = text.find('\n', pos);
        // The last line needs no newline. For "a=1\nb=2" the first pass finds the newline at 3 and
        // moves pos to 4; the second finds none, takes the rest and sets pos to the size, which
        // ends the loop.
        auto line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        if (line.empty())
            continue;
        // Splits at the first '=', so any later one belongs to the value.
        auto eq = line.find('=');
        if (eq == std::string_view::npos) {
            err = Error("kestrivon: configuration line without '='");
            break;
        }
        auto key = line.substr(0, eq);
        auto value = line.substr(eq + 1);
        // Inside a peer section these keys are not looked at and end as unknown keys, so device
        // settings have to come before public_key.
        if (!inPeer) {
            if (key == "private_key") {
                Bytes32 k;
                if (!fromHex(value, k)) {
                    err = bad(key);
                } else if (isZero(k)) {
                    _core.clearPrivateKey();
                } else {
                    Key priv;
                    priv.b = k;
                    _core.setPrivateKey(priv);
                }
                // Reached from all three branches, so the local copy of the key is cleared even
                // when its text was refused.
                wipe(k.data(), k.size());
                continue;
            }
            if (key == "listen_port") {
                auto p = number(value, 65535);
                if (!p) {
                    err = bad(key);
                } else if (*p != _listenPort) {
                    _listenPort = static_cast<std::uint16_t>(*p);
                    if (_up) {
                        closeSockets();
                        err = bind(_listenPort);
                    }
                }
                continue;
            }
            // Checked to fit 32 bits and then ignored: no mark is stored or set on a socket here.
            if (key == "fwmark") {
                if (!number(value, 0xffffffff))
                    err = bad(key);
                continue;
            }
            if (key == "replace_peers") {
                if (value != "true")
                    err = bad(key);
                replacePeers = true;
                continue;
            }
        }
        if (key == "public_key") {
            Bytes32 pub;
            if (!fromHex(value, pub)) {
                err = bad(key);
                continue;
            }
            inPeer = true;
            auto current = _core.peer();
            // Naming the current peer again is fine. A different key is refused unless
            // replace_peers came earlier in the same text.
            if (current && !equalConst(*current, pub) && !replacePeers) {
                err = Error("kestrivon: this device has room for one peer only");
                continue;
            }
            // For an unchanged key setPeer returns at once, so applying the same configuration
            // again keeps the running session.
            _core.setPeer(pub);
            pendingPeer = pub;
            continue;
        }
        if (!inPeer) {
            err = Error("kestrivon: unknown configuration key " + std::string(key));
            continue;
        }
        if (key == "remove") {
            if (value != "true")
                err = bad(key);
            else
                _core.removePeer();
            // The section ends with its peer: a line such as endpoint right after remove is an
            // unknown key until another public_key arrives.
            inPeer = false;
        } else if (key == "update_only") {
            if (value != "true")
                err = bad(key);
        } else if (key == "endpoint") {
            auto ep = parseEndpoint(value);
            if (!ep)
                err = bad(key);
            else
                _core.setEndpoint(*ep);
        } else if (key == "persistent_keepalive_interval") {
            // Zero is valid and turns the keepalive off; the upper bound makes the cast to 16 bits
            // lossless.
            auto n = number(value, 65535);
            if (!n)
                err = bad(key);
            else
                _core.setPersistentKeepalive(static_cast<std::uint16_t>(*n));
        } else if (key == "replace_allowed_ips") {
            // Acts at its place in the text: allowed_ip lines above it are wiped out, those below
            // it fill the emptied list.
            if (value != "true")
                err = bad(key);
            else
                _core.allowedIps().clear();
        } else if (key == "allowed_ip") {
            auto p = ParsePrefix(value);
            if (!p)
                err = bad(key);
            else
                _core.allowedIps().add(*p);
        } else if (key == "preshared_key") {
            // This device speaks the handshake without a preshared key.
            Bytes32 psk;
            if (!fromHex(value, psk) || !isZero(psk))
                err = bad(key);
            wipe(psk.data(), psk.size());
        } else if (key == "protocol_version") {
            if (value != "1")
                err = bad(key);
        } else {
            err = Error("kestrivon: unknown configuration key " + std::string(key));
        }
    }
    // Called after an error as well, because the lines before the bad one may already have changed
    // the core.
    changed();
    return err;
}

// Holds _mu for the whole text, so the values belong to one moment. Without a peer only the
// listen_port line is written.
std::string Device::ipcGet() {
    std::lock_guard lock(_mu);
    // The private key is left out: nothing reads it back, and the text then
    // holds no secret.
    std::string out;
    // Called with _mu held, and std::mutex is not recursive, so port() must not lock it.
    out += "listen_port=" + std::to_string(port()) + "\n";
    if (auto peer = _core.peer()) {
        auto st = _core.stats();
        // Splits one duration into whole seconds and the remainder: 1500000000 ns becomes 1 and
        // 500000000.
        auto secs = std::chrono::duration_cast<std::chrono::seconds>(st.lastHandshakeWall);
        auto nsec = (st.lastHandshakeWall - secs).count();
        out += "public_key=" + toHex(*peer) + "\n";
        if (auto ep = _core.endpoint())
            out += "endpoint=" + endpointText(*ep) + "\n";
        // This line and the next three only report state. ipcSet knows none of these keys, so the
        // text cannot be fed back to it unchanged.
        out += "last_handshake_time_sec=" + std::to_string(secs.count()) + "\n";
        out += "last_handshake_time_nsec=" + std::to_string(nsec) + "\n";
        out += "tx_bytes=" + std::to_string(st.txBytes) + "\n";
        out += "rx_bytes=" + std::to_string(st.rxBytes) + "\n";
        out += "persistent_keepalive_interval=" + std::to_string(_core.persistentKeepalive()) + "\n";
        for (auto& p : _core.allowedIps().list())
            out += "allowed_ip=" + p.text() + "\n";
        out += "protocol_version=1\n";
    }
    return out;
}

} // namespace kestrivon::wg
