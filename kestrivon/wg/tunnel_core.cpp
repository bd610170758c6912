// The tunnel core's front: configuration, and where packets and datagrams enter.
#include "kestrivon/wg/tunnel_core_parts.h"

#include <algorithm>

namespace kestrivon::wg {

using namespace proto;
using namespace core;

TunnelCore::TunnelCore(const Clock& clock, CoreSink& sink)
    : _clock(clock)
    , _sink(sink) {
    cryptoInit();
}

TunnelCore::~TunnelCore() {
    dropSessions();
}

// Forgets what was negotiated or queued under the present keys, including timers and the cookie.
// The keys, peer, endpoint, allowed addresses and statistics stay.
void TunnelCore::dropSessions() {
    _hs.reset();
    _current.reset();
    _previous.reset();
    _next.reset();
    _staged.clear();
    for (auto& t : _timers)
        t.reset();
    _attempts = 0;
    _needAnotherKeepalive = false;
    _lastHandshakeSent.reset();
    _haveLastMac1 = false;
    _cookieAt.reset();
    _cookie.fill(0);
}

// Must follow every change of the private key or the peer. _staticOk starts out false and turns
// true only if both keys are present and dh succeeds, so ready() never relies on a stale shared
// secret.
void TunnelCore::recomputeStatic() {
    _staticOk = false;
    _staticShared.clear();
    if (_hasPrivate) {
        _mac1KeyOurs = hash({sv(labelMac1), _public});
        _cookieKeyOurs = hash({sv(labelCookie), _public});
    }
    if (_hasPeer) {
        // Keyed by the receiver's public key: the peer's for macs we write, our own for macs we
        // check. The labels keep the mac1 and cookie keys different.
        _mac1KeyPeer = hash({sv(labelMac1), _peer});
        _cookieKeyPeer = hash({sv(labelCookie), _peer});
    }
    if (_hasPrivate && _hasPeer) {
        // On failure the peer stays configured, but ready() is false and packets are dropped in
        // both directions.
        _staticOk = dh(_staticShared, _private, _peer);
        if (!_staticOk)
            _sink.error("the peer's public key is not usable");
    }
}

void TunnelCore::setPrivateKey(const Key& priv) {
    Key clamped = clampedPrivate(priv);
    // Compared after clamping, so inputs that differ only in clamped bits count as the same key
    // and the sessions survive.
    if (_hasPrivate && equalConst(clamped, _private))
        return;
    _private = clamped;
    _public = publicOf(_private);
    _hasPrivate = true;
    dropSessions();
    // A peer whose key is our own would be talking to itself.
    if (_hasPeer && equalConst(_peer, _public))
        removePeer();
    recomputeStatic();
}

void TunnelCore::clearPrivateKey() {
    _private.clear();
    _hasPrivate = false;
    _public.fill(0);
    dropSessions();
    recomputeStatic();
}

void TunnelCore::setPeer(const Bytes32& pub) {
    if (_hasPeer && equalConst(pub, _peer))
        return;
    _peer = pub;
    _hasPeer = true;
    // The timestamp, the time of the last initiation and the statistics belong to the former peer
    // and must not carry over.
    _lastTimestamp.fill(0);
    _lastInitiationConsumed.reset();
    _stats = {};
    dropSessions();
    recomputeStatic();
}

// Clears the peer's settings along with its key, so a peer added later does not inherit them.
void TunnelCore::removePeer() {
    _hasPeer = false;
    _peer.fill(0);
    _endpoint.reset();
    _persistentKeepalive = 0;
    _allowed.clear();
    _stats = {};
    dropSessions();
    recomputeStatic();
}

void TunnelCore::setEndpoint(const Endpoint& ep) {
    _endpoint = ep;
}

void TunnelCore::setPersistentKeepalive(std::uint16_t seconds) {
    // Worked out before the old value is overwritten. Going from 0 to 25 sends a keepalive at
    // once, 25 to 25 sends none, and 25 to 0 disarms the timer.
    bool fresh = seconds != 0 && seconds != _persistentKeepalive;
    _persistentKeepalive = seconds;
    if (seconds == 0)
        disarm(TimerId::persistentKeepalive);
    if (fresh && _up && ready())
        sendKeepalive();
}

void TunnelCore::setUp(bool up) {
    if (up == _up)
        return;
    _up = up;
    if (!up) {
        dropSessions();
        return;
    }
    // With a persistent keepalive set, coming up sends one straight away instead of waiting for
    // inner traffic.
    if (_persistentKeepalive != 0 && ready())
        sendKeepalive();
}

std::optional<Bytes32> TunnelCore::publicKey() const {
    if (!_hasPrivate)
        return std::nullopt;
    return _public;
}

std::optional<Bytes32> TunnelCore::peer() const {
    if (!_hasPeer)
        return std::nullopt;
    return _peer;
}

// The gate for traffic: sendPacket and receiveDatagram drop everything while this is false.
bool TunnelCore::ready() const {
    return _hasPrivate && _hasPeer && _staticOk;
}

bool TunnelCore::handshakeInProgress() const {
    return _hs && _hs->state == Handshake::State::initiationSent;
}

void TunnelCore::forceSendCounterForTest(std::uint64_t c) {
    if (_current)
        _current->sendCounter = c;
}

// Draws random values until one is nonzero and not used by the three keypairs or the handshake, so
// an index stands for one of them at most. Zero is returned only when randomness fails, so callers
// can tell it from a real index.
std::uint32_t TunnelCore::newIndex() {
    for (;;) {
        std::uint32_t v = 0;
        if (!randomBytes({reinterpret_cast<std::uint8_t*>(&v), sizeof v}))
            return 0;
        auto used = [&](const Keypair* k) { return k && k->localIndex == v; };
        if (v == 0 || used(_current.get()) || used(_previous.get()) || used(_next.get()) ||
            (_hs && _hs->localIndex == v))
            continue;
        return v;
    }
}

void TunnelCore::sendPacket(ByteView packet) {
    if (packet.empty())
        return;
    if (!_up || !ready())
        return drop(DropReason::notRunning);
    if (!_allowed.allowsDestination(packet))
        return drop(DropReason::notAllowed);
    Keypair* kp = _current.get();
    // The queue must be empty as well, or this packet would overtake the ones still waiting.
    if (_staged.empty() && kp && validForSending(*kp)) {
        // The common case: a live session and nothing queued before this packet.
        sendTransport(*kp, packet);
        keepFresh(*kp);
        return;
    }
    // At the limit the oldest packet gives way, so the newest ones are kept.
    if (_staged.size() >= maxStaged) {
        _staged.pop_front();
        drop(DropReason::stagedOverflow);
    }
    // Copied, because the view does not own its bytes and the packet may wait for a handshake.
    _staged.emplace_back(packet.begin(), packet.end());
    sendStaged();
}

void TunnelCore::receiveDatagram(ByteView d, const Endpoint& from) {
    if (!_up || !ready())
        return drop(DropReason::notRunning);
    // The size test comes first so that the four header bytes can be read. A type byte is followed
    // by three zeros.
    if (d.size() < 4 || d[1] || d[2] || d[3])
        return drop(DropReason::malformed);
    _stats.rxBytes += d.size();
    // Handshake and cookie messages must have their exact size, which lets handlers such as
    // onCookieReply read fixed offsets without checks of their own. Transport messages vary in
    // length and have only a minimum. A known type with a wrong size ends as malformed.
    if (d[0] == typeInitiation && d.size() == initiationSize)
        onInitiation(d, from);
    else if (d[0] == typeResponse && d.size() == responseSize)
        onResponse(d, from);
    else if (d[0] == typeCookieReply && d.size() == cookieReplySize)
        onCookieReply(d);
    else if (d[0] == typeTransport && d.size() >= transportMinSize)
        onTransport(d, from);
    else
        drop(DropReason::malformed);
}

} // namespace kestrivon::wg
