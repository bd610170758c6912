// mac1 and mac2 on handshake messages, cookie replies under load.
#include "kestrivon/wg/tunnel_core_parts.h"

#include <cstring>

namespace kestrivon::wg {

using namespace proto;
using namespace core;

namespace {

// Offsets of mac1 in the two handshake messages; mac2 follows 16 bytes later.
std::size_t mac1Offset(std::size_t size) {
    // Both messages end in two 16-byte macs. The size must be at least 32, or the subtraction
    // wraps.
    return size - 32;
}

} // namespace

// Has to run last, once the rest of the message is final: mac1 covers all bytes before it, and
// mac2 covers mac1 as well. Keeps mac1 and the sender index, which onCookieReply needs to match
// and open an answer.
void TunnelCore::writeMacs(std::uint8_t* msg, std::size_t size) {
    std::size_t off = mac1Offset(size);
    Bytes16 m1 = mac(_mac1KeyPeer, ByteView(msg, off));
    std::memcpy(msg + off, m1.data(), 16);
    _lastMac1 = m1;
    _haveLastMac1 = true;
    _lastMac1Index = le32(msg + 4);
    // Without a cookie, or with one that has aged out, mac2 is sent as zeros.
    if (_cookieAt && now() - *_cookieAt < cookieRefreshTime) {
        Bytes16 m2 = mac(_cookie, ByteView(msg, off + 16));
        std::memcpy(msg + off + 16, m2.data(), 16);
    } else {
        std::memset(msg + off + 16, 0, 16);
    }
}

// Counts the call it answers, so call it once per message. The count restarts when a second has
// passed; with a threshold of 2, the third call in a window returns true.
bool TunnelCore::underLoad() {
    Nanos t = now();
    if (t - _loadWindowStart >= std::chrono::seconds(1)) {
        _loadWindowStart = t;
        _loadCount = 0;
    }
    ++_loadCount;
    return _loadCount > _loadThreshold;
}

// The cookie is a mac over the sender's address and port, so nothing is stored per sender: the
// same endpoint gets the same value until the secret is renewed.
Bytes16 TunnelCore::cookieFor(const Endpoint& from) {
    if (!_cookieSecretAt || now() - *_cookieSecretAt >= cookieRefreshTime) {
        if (!randomBytes(_cookieSecret.b))
            _sink.error("no system randomness for a cookie");
        _cookieSecretAt = now();
    }
    // Room for 16 address bytes and 2 port bytes, high byte first: 51820 is written as 0xCA 0x6C.
    std::uint8_t buf[18];
    std::size_t n = 0;
    auto a = from.address();
    if (a.is_v4()) {
        auto b = a.to_v4().to_bytes();
        std::memcpy(buf, b.data(), 4);
        n = 4;
    } else {
        auto b = a.to_v6().to_bytes();
        std::memcpy(buf, b.data(), 16);
        n = 16;
    }
    buf[n++] = static_cast<std::uint8_t>(from.port() >> 8);
    buf[n++] = static_cast<std::uint8_t>(from.port());
    return mac(_cookieSecret, ByteView(buf, n));
}

// True lets the handshake go on. On false the message has been counted as dropped and any answer
// already sent, so the caller only has to stop. Messages with a wrong mac1 fail before underLoad
// and do not add to the load.
bool TunnelCore::checkMacs(ByteView msg, const Endpoint& from, std::uint32_t senderIndex) {
    std::size_t off = mac1Offset(msg.size());
    Bytes16 m1 = mac(_mac1KeyOurs, msg.first(off));
    if (!equalConst(m1, msg.subspan(off, 16))) {
        drop(DropReason::badMac);
        return false;
    }
    if (!underLoad())
        return true;
    Bytes16 cookie = cookieFor(from);
    Bytes16 m2 = mac(cookie, msg.first(off + 16));
    if (equalConst(m2, msg.subspan(off + 16, 16)))
        return true;
    // Busy: ask the sender to prove its address before we spend a DH on it.
    drop(DropReason::badMac);
    // Layout: type, three zero bytes that receiveDatagram insists on, the sender's index at 4, the
    // nonce at 8 and the sealed cookie at 32. Sealing with the message's mac1 as extra input ties
    // the reply to that one message.
    std::array<std::uint8_t, cookieReplySize> reply{};
    reply[0] = typeCookieReply;
    putLe32(&reply[4], senderIndex);
    if (!randomBytes(std::span(&reply[8], 24)))
        return false;
    xseal(_cookieKeyOurs, ByteView(&reply[8], 24), cookie, msg.subspan(off, 16), &reply[32]);
    _sink.debug("under load: answering a handshake message with a cookie");
    _sink.sendDatagram(reply, from);
    return false;
}

void TunnelCore::onCookieReply(ByteView msg) {
    // Only an answer to the last handshake message sent is considered, and only while none has
    // been accepted for it.
    if (!_haveLastMac1 || le32(&msg[4]) != _lastMac1Index)
        return drop(DropReason::unexpectedMessage);
    // Opened into a local, so a reply that fails authentication leaves the stored cookie as it
    // was. It also leaves _haveLastMac1 set, so a genuine reply can still follow.
    Bytes16 cookie;
    if (!xopen(_cookieKeyPeer, msg.subspan(8, 24), msg.subspan(32, 32), _lastMac1, cookie.data()))
        return drop(DropReason::badAuthentication);
    _sink.debug("received cookie reply");
    _cookie = cookie;
    _cookieAt = now();
    _haveLastMac1 = false;
}

} // namespace kestrivon::wg
