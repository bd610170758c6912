#include "kestrivon/wg/tunnel_core.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace kestrivon::wg {

using namespace proto;

namespace {

constexpr std::string_view construction = "Noise_IKpsk2_25519_ChaChaPoly_BLAKE2s";
constexpr std::string_view identifier = "WireGuard v1 zx2c4 Jason@zx2c4.com";
constexpr std::string_view labelMac1 = "mac1----";
constexpr std::string_view labelCookie = "cookie--";

ByteView sv(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

void putLe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void putLe64(std::uint8_t* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
std::uint64_t le64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

struct Initial {
    Bytes32 chainingKey;
    Bytes32 hash;
};
const Initial& initial() {
    static const Initial v = [] {
        Initial i;
        i.chainingKey = hash({sv(construction)});
        i.hash = hash({i.chainingKey, sv(identifier)});
        return i;
    }();
    return v;
}

void mixHash(Bytes32& h, ByteView data) {
    h = hash({h, data});
}

void kdf1(Key& ck, ByteView input) {
    Key out[1];
    kdf(ck, input, out);
    ck = out[0];
}
void kdf2(Key& ck, Key& k, ByteView input) {
    Key out[2];
    kdf(ck, input, out);
    ck = out[0];
    k = out[1];
}

// Offsets of mac1 in the two handshake messages; mac2 follows 16 bytes later.
std::size_t mac1Offset(std::size_t size) {
    return size - 32;
}

} // namespace

std::array<std::uint8_t, 12> tai64n(Nanos wall) {
    constexpr std::uint64_t base = 0x400000000000000aULL; // TAI64 label of the Unix epoch
    auto ns = wall.count() < 0 ? 0 : static_cast<std::uint64_t>(wall.count());
    std::uint64_t secs = base + ns / 1000000000ULL;
    std::uint32_t nanos = static_cast<std::uint32_t>(ns % 1000000000ULL) & ~std::uint32_t((1u << 24) - 1);
    std::array<std::uint8_t, 12> t;
    for (int i = 0; i < 8; ++i)
        t[i] = static_cast<std::uint8_t>(secs >> (56 - 8 * i));
    for (int i = 0; i < 4; ++i)
        t[8 + i] = static_cast<std::uint8_t>(nanos >> (24 - 8 * i));
    return t;
}

struct TunnelCore::Keypair {
    Key send, recv;
    std::uint64_t sendCounter = 0;
    ReplayWindow replay;
    std::uint32_t localIndex = 0, remoteIndex = 0;
    Nanos created{0};
    bool initiator = false;
};

// Our pending initiation (the responder side keeps no handshake state: it
// answers and derives the session at once).
struct TunnelCore::Handshake {
    enum class State { initiationSent } state = State::initiationSent;
    Bytes32 hash{};
    Key chainingKey;
    Key ephemeral;
    std::uint32_t localIndex = 0;
    ~Handshake() { wipe(hash.data(), hash.size()); }
};

TunnelCore::TunnelCore(const Clock& clock, CoreSink& sink)
    : _clock(clock)
    , _sink(sink) {
    cryptoInit();
}

TunnelCore::~TunnelCore() {
    dropSessions();
}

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

void TunnelCore::recomputeStatic() {
    _staticOk = false;
    _staticShared.clear();
    if (_hasPrivate) {
        _mac1KeyOurs = hash({sv(labelMac1), _public});
        _cookieKeyOurs = hash({sv(labelCookie), _public});
    }
    if (_hasPeer) {
        _mac1KeyPeer = hash({sv(labelMac1), _peer});
        _cookieKeyPeer = hash({sv(labelCookie), _peer});
    }
    if (_hasPrivate && _hasPeer) {
        _staticOk = dh(_staticShared, _private, _peer);
        if (!_staticOk)
            _sink.error("the peer's public key is not usable");
    }
}

void TunnelCore::setPrivateKey(const Key& priv) {
    Key clamped = clampedPrivate(priv);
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
    _lastTimestamp.fill(0);
    _lastInitiationConsumed.reset();
    _stats = {};
    dropSessions();
    recomputeStatic();
}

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

Nanos TunnelCore::jitter() {
    std::uint32_t r = 0;
    randomBytes({reinterpret_cast<std::uint8_t*>(&r), sizeof r});
    return Nanos(r % static_cast<std::uint32_t>(rekeyTimeoutJitterMax.count() + 1));
}

// ---- sending ----

bool TunnelCore::validForSending(const Keypair& kp) const {
    return now() - kp.created < rejectAfterTime && kp.sendCounter < rejectAfterMessages;
}

void TunnelCore::sendPacket(ByteView packet) {
    if (packet.empty())
        return;
    if (!_up || !ready())
        return drop(DropReason::notRunning);
    if (!_allowed.allowsDestination(packet))
        return drop(DropReason::notAllowed);
    Keypair* kp = _current.get();
    if (_staged.empty() && kp && validForSending(*kp)) {
        // The common case: a live session and nothing queued before this packet.
        sendTransport(*kp, packet);
        keepFresh(*kp);
        return;
    }
    if (_staged.size() >= maxStaged) {
        _staged.pop_front();
        drop(DropReason::stagedOverflow);
    }
    _staged.emplace_back(packet.begin(), packet.end());
    sendStaged();
}

void TunnelCore::sendKeepalive() {
    if (_staged.empty())
        _staged.emplace_back();
    sendStaged();
}

void TunnelCore::sendStaged() {
    if (_staged.empty())
        return;
    Keypair* kp = _current.get();
    if (!kp || !validForSending(*kp)) {
        sendInitiation(false);
        return;
    }
    while (!_staged.empty()) {
        if (kp->sendCounter >= rejectAfterMessages)
            break;
        auto pkt = std::move(_staged.front());
        _staged.pop_front();
        sendTransport(*kp, pkt);
    }
    keepFresh(*kp);
}

void TunnelCore::keepFresh(const Keypair& kp) {
    // Rekey by message count, or by age when we started the session.
    if (kp.sendCounter >= rekeyAfterMessages || (kp.initiator && now() - kp.created >= rekeyAfterTime))
        sendInitiation(false);
}

void TunnelCore::sendTransport(Keypair& kp, ByteView plain) {
    if (!_endpoint)
        return drop(DropReason::noEndpoint);
    std::size_t padded = plain.size();
    if (padded % 16)
        padded += 16 - padded % 16;
    padded = std::min(padded, std::max(_mtu, plain.size()));
    // One buffer reused for every message: the sink copies or sends at once.
    auto& msg = _sendBuf;
    msg.assign(transportHeaderSize + padded + 16, 0);
    msg[0] = typeTransport;
    putLe32(&msg[4], kp.remoteIndex);
    std::uint64_t counter = kp.sendCounter++;
    putLe64(&msg[8], counter);
    // Pad in place inside the message buffer, then encrypt over it.
    std::uint8_t* body = msg.data() + transportHeaderSize;
    if (!plain.empty())
        std::memcpy(body, plain.data(), plain.size());
    seal(kp.send, counter, ByteView(body, padded), {}, body);
    _stats.txBytes += msg.size();
    _sink.sendDatagram(msg, *_endpoint);
    if (!plain.empty())
        dataSent();
    anyAuthenticatedTraversal();
    anyAuthenticatedSent();
}

void TunnelCore::writeMacs(std::uint8_t* msg, std::size_t size) {
    std::size_t off = mac1Offset(size);
    Bytes16 m1 = mac(_mac1KeyPeer, ByteView(msg, off));
    std::memcpy(msg + off, m1.data(), 16);
    _lastMac1 = m1;
    _haveLastMac1 = true;
    _lastMac1Index = le32(msg + 4);
    if (_cookieAt && now() - *_cookieAt < cookieRefreshTime) {
        Bytes16 m2 = mac(_cookie, ByteView(msg, off + 16));
        std::memcpy(msg + off + 16, m2.data(), 16);
    } else {
        std::memset(msg + off + 16, 0, 16);
    }
}

void TunnelCore::sendInitiation(bool retry) {
    if (!_up || !ready())
        return;
    if (!retry) {
        if (_lastHandshakeSent && now() - *_lastHandshakeSent < rekeyTimeout)
            return;
        _attempts = 0;
    }
    _lastHandshakeSent = now();
    // Armed even without an endpoint, so the attempt is retried once one is known.
    arm(TimerId::retransmit, now() + rekeyTimeout + jitter());
    if (!_endpoint)
        return;

    auto hs = std::make_unique<Handshake>();
    if (!generatePrivate(hs->ephemeral)) {
        _sink.error("no system randomness for a handshake");
        return;
    }
    hs->localIndex = newIndex();
    if (hs->localIndex == 0) {
        _sink.error("no system randomness for a handshake");
        return;
    }
    std::array<std::uint8_t, initiationSize> msg{};
    msg[0] = typeInitiation;
    putLe32(&msg[4], hs->localIndex);
    Bytes32 ePub = publicOf(hs->ephemeral);
    std::memcpy(&msg[8], ePub.data(), 32);

    hs->chainingKey.b = initial().chainingKey;
    hs->hash = initial().hash;
    mixHash(hs->hash, _peer);
    kdf1(hs->chainingKey, ePub);
    mixHash(hs->hash, ePub);
    Key k, shared;
    if (!dh(shared, hs->ephemeral, _peer))
        return;
    kdf2(hs->chainingKey, k, shared);
    seal(k, 0, _public, hs->hash, &msg[40]);
    mixHash(hs->hash, ByteView(&msg[40], 48));
    kdf2(hs->chainingKey, k, _staticShared);
    auto ts = tai64n(_clock.wallNow());
    seal(k, 0, ts, hs->hash, &msg[88]);
    mixHash(hs->hash, ByteView(&msg[88], 28));
    hs->state = Handshake::State::initiationSent;
    _hs = std::move(hs);

    writeMacs(msg.data(), msg.size());
    _sink.debug(retry ? "sending handshake initiation again" : "sending handshake initiation");
    _sink.sendDatagram(msg, *_endpoint);
    _stats.txBytes += msg.size();
    anyAuthenticatedTraversal();
    anyAuthenticatedSent();
}

// ---- receiving ----

bool TunnelCore::underLoad() {
    Nanos t = now();
    if (t - _loadWindowStart >= std::chrono::seconds(1)) {
        _loadWindowStart = t;
        _loadCount = 0;
    }
    ++_loadCount;
    return _loadCount > _loadThreshold;
}

Bytes16 TunnelCore::cookieFor(const Endpoint& from) {
    if (!_cookieSecretAt || now() - *_cookieSecretAt >= cookieRefreshTime) {
        if (!randomBytes(_cookieSecret.b))
            _sink.error("no system randomness for a cookie");
        _cookieSecretAt = now();
    }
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

void TunnelCore::receiveDatagram(ByteView d, const Endpoint& from) {
    if (!_up || !ready())
        return drop(DropReason::notRunning);
    if (d.size() < 4 || d[1] || d[2] || d[3])
        return drop(DropReason::malformed);
    _stats.rxBytes += d.size();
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

void TunnelCore::onInitiation(ByteView msg, const Endpoint& from) {
    std::uint32_t sender = le32(&msg[4]);
    if (!checkMacs(msg, from, sender))
        return;

    Key ck;
    ck.b = initial().chainingKey;
    Bytes32 h = initial().hash;
    mixHash(h, _public);
    ByteView ePub = msg.subspan(8, 32);
    kdf1(ck, ePub);
    mixHash(h, ePub);
    Key k, shared;
    if (!dh(shared, _private, ePub))
        return drop(DropReason::badHandshake);
    kdf2(ck, k, shared);
    Bytes32 peerStatic;
    if (!open(k, 0, msg.subspan(40, 48), h, peerStatic.data()))
        return drop(DropReason::badHandshake);
    if (!equalConst(peerStatic, _peer))
        return drop(DropReason::badHandshake); // a stranger
    mixHash(h, msg.subspan(40, 48));
    kdf2(ck, k, _staticShared);
    std::array<std::uint8_t, 12> ts;
    if (!open(k, 0, msg.subspan(88, 28), h, ts.data()))
        return drop(DropReason::badHandshake);
    mixHash(h, msg.subspan(88, 28));

    // Replays and floods: the timestamp must move forward, and not too often.
    if (std::memcmp(ts.data(), _lastTimestamp.data(), 12) <= 0)
        return drop(DropReason::staleInitiation);
    if (_lastInitiationConsumed && now() - *_lastInitiationConsumed < handshakeInitiationRate)
        return drop(DropReason::staleInitiation);
    _lastTimestamp = ts;
    _lastInitiationConsumed = now();

    // Answer.
    auto hs = std::make_unique<Handshake>();
    if (!generatePrivate(hs->ephemeral)) {
        _sink.error("no system randomness for a handshake");
        return;
    }
    hs->localIndex = newIndex();
    if (hs->localIndex == 0)
        return;
    std::array<std::uint8_t, responseSize> out{};
    out[0] = typeResponse;
    putLe32(&out[4], hs->localIndex);
    putLe32(&out[8], sender);
    Bytes32 eR = publicOf(hs->ephemeral);
    std::memcpy(&out[12], eR.data(), 32);
    kdf1(ck, eR);
    mixHash(h, eR);
    if (!dh(shared, hs->ephemeral, ePub))
        return;
    kdf1(ck, shared);
    if (!dh(shared, hs->ephemeral, _peer))
        return;
    kdf1(ck, shared);
    Key zeroPsk, t3[3];
    kdf(ck, zeroPsk, t3);
    ck = t3[0];
    mixHash(h, t3[1]);
    seal(t3[2], 0, {}, h, &out[44]);
    mixHash(h, ByteView(&out[44], 16));

    auto kp = std::make_unique<Keypair>();
    Key t2[2];
    kdf(ck, {}, t2);
    kp->recv = t2[0];
    kp->send = t2[1];
    kp->localIndex = hs->localIndex;
    kp->remoteIndex = sender;
    kp->created = now();
    kp->initiator = false;
    // Our own initiation, if one is pending, stays: when both sides started at
    // once, each completes and the sessions cross over harmlessly.
    hs.reset();
    _endpoint = from;

    writeMacs(out.data(), out.size());
    _sink.debug("received handshake initiation, sending response");
    _sink.sendDatagram(out, from);
    _stats.txBytes += out.size();
    // A response counts as a handshake sent: staged packets wait for the
    // initiator's confirmation instead of starting a crossing initiation.
    _lastHandshakeSent = now();
    sessionDerived(std::move(kp), false);
    anyAuthenticatedReceived();
    anyAuthenticatedTraversal();
    anyAuthenticatedSent();
    wipe(h.data(), h.size());
    wipe(peerStatic.data(), peerStatic.size());
}

void TunnelCore::onResponse(ByteView msg, const Endpoint& from) {
    std::uint32_t sender = le32(&msg[4]);
    std::uint32_t receiver = le32(&msg[8]);
    if (!_hs || _hs->state != Handshake::State::initiationSent || _hs->localIndex != receiver)
        return drop(DropReason::unexpectedMessage);
    if (!checkMacs(msg, from, sender))
        return;

    Key ck = _hs->chainingKey;
    Bytes32 h = _hs->hash;
    ByteView eR = msg.subspan(12, 32);
    kdf1(ck, eR);
    mixHash(h, eR);
    Key shared;
    if (!dh(shared, _hs->ephemeral, eR))
        return drop(DropReason::badHandshake);
    kdf1(ck, shared);
    if (!dh(shared, _private, eR))
        return drop(DropReason::badHandshake);
    kdf1(ck, shared);
    Key zeroPsk, t3[3];
    kdf(ck, zeroPsk, t3);
    ck = t3[0];
    mixHash(h, t3[1]);
    std::uint8_t nothing[1];
    if (!open(t3[2], 0, msg.subspan(44, 16), h, nothing))
        return drop(DropReason::badHandshake);
    mixHash(h, msg.subspan(44, 16));

    auto kp = std::make_unique<Keypair>();
    Key t2[2];
    kdf(ck, {}, t2);
    kp->send = t2[0];
    kp->recv = t2[1];
    kp->localIndex = _hs->localIndex;
    kp->remoteIndex = sender;
    kp->created = now();
    kp->initiator = true;
    _hs.reset();
    _endpoint = from;
    wipe(h.data(), h.size());

    _sink.debug("received handshake response");
    sessionDerived(std::move(kp), true);
    handshakeComplete();
    anyAuthenticatedReceived();
    anyAuthenticatedTraversal();
    // Confirm the session to the responder: data if we have some, else a keepalive.
    sendKeepalive();
}

void TunnelCore::onCookieReply(ByteView msg) {
    if (!_haveLastMac1 || le32(&msg[4]) != _lastMac1Index)
        return drop(DropReason::unexpectedMessage);
    Bytes16 cookie;
    if (!xopen(_cookieKeyPeer, msg.subspan(8, 24), msg.subspan(32, 32), _lastMac1, cookie.data()))
        return drop(DropReason::badAuthentication);
    _sink.debug("received cookie reply");
    _cookie = cookie;
    _cookieAt = now();
    _haveLastMac1 = false;
}

void TunnelCore::onTransport(ByteView msg, const Endpoint& from) {
    std::uint32_t receiver = le32(&msg[4]);
    std::uint64_t counter = le64(&msg[8]);
    Keypair* kp = nullptr;
    for (Keypair* k : {_current.get(), _next.get(), _previous.get()})
        if (k && k->localIndex == receiver)
            kp = k;
    if (!kp)
        return drop(DropReason::unknownSession);
    if (now() - kp->created >= rejectAfterTime)
        return drop(DropReason::expiredSession);
    if (!kp->replay.check(counter))
        return drop(DropReason::replayed);
    ByteView sealed = msg.subspan(transportHeaderSize);
    auto& plain = _recvBuf;
    plain.resize(sealed.size() - 16);
    if (!open(kp->recv, counter, sealed, {}, plain.data()))
        return drop(DropReason::badAuthentication);
    if (!kp->replay.accept(counter))
        return drop(DropReason::replayed);

    _endpoint = from; // roaming: answer where the peer is now
    bool confirmed = kp == _next.get();
    if (confirmed) {
        // The initiator used the session we answered: it becomes current.
        _previous = std::move(_current);
        _current = std::move(_next);
        handshakeComplete();
    }
    // We started this session and it is nearly too old: rekey before it dies.
    bool rekey = kp == _current.get() && kp->initiator &&
                 now() - kp->created >= rejectAfterTime - keepaliveTimeout - rekeyTimeout;
    anyAuthenticatedTraversal();
    anyAuthenticatedReceived();
    if (!plain.empty()) { // else a keepalive
        dataReceived();
        deliverInner(plain);
    }
    // Sending last: the inner packet above is out of the receive buffer by now.
    if (confirmed)
        sendStaged();
    if (rekey)
        sendInitiation(false);
}

void TunnelCore::deliverInner(ByteView plain) {
    std::size_t len = 0;
    int version = plain[0] >> 4;
    if (version == 4 && plain.size() >= 20) {
        len = std::size_t(plain[2]) << 8 | plain[3];
    } else if (version == 6 && plain.size() >= 40) {
        len = (std::size_t(plain[4]) << 8 | plain[5]) + 40;
    } else {
        return drop(DropReason::malformed);
    }
    if (len > plain.size() || len < 20)
        return drop(DropReason::malformed);
    ByteView packet(plain.data(), len);
    if (!_allowed.allowsSource(packet))
        return drop(DropReason::notAllowed);
    _sink.deliver(packet);
}

// ---- sessions and timers ----

void TunnelCore::sessionDerived(std::unique_ptr<Keypair> kp, bool initiator) {
    if (initiator) {
        if (_next) {
            _previous = std::move(_next);
            _current.reset();
        } else {
            _previous = std::move(_current);
        }
        _current = std::move(kp);
    } else {
        _next = std::move(kp);
    }
    arm(TimerId::zeroKeys, now() + 3 * rejectAfterTime);
}

void TunnelCore::handshakeComplete() {
    disarm(TimerId::retransmit);
    _attempts = 0;
    _stats.lastHandshakeWall = _clock.wallNow();
}

void TunnelCore::anyAuthenticatedReceived() {
    disarm(TimerId::newHandshake);
}

void TunnelCore::anyAuthenticatedSent() {
    disarm(TimerId::sendKeepalive);
}

void TunnelCore::anyAuthenticatedTraversal() {
    if (_persistentKeepalive)
        arm(TimerId::persistentKeepalive, now() + std::chrono::seconds(_persistentKeepalive));
}

void TunnelCore::dataSent() {
    if (!armed(TimerId::newHandshake))
        arm(TimerId::newHandshake, now() + keepaliveTimeout + rekeyTimeout + jitter());
}

void TunnelCore::dataReceived() {
    if (!armed(TimerId::sendKeepalive))
        arm(TimerId::sendKeepalive, now() + keepaliveTimeout);
    else
        _needAnotherKeepalive = true;
}

std::optional<Nanos> TunnelCore::nextDeadline() const {
    std::optional<Nanos> best;
    for (auto& t : _timers)
        if (t && (!best || *t < *best))
            best = t;
    return best;
}

void TunnelCore::tick() {
    // Fire in deadline order; a handler may arm timers again.
    for (int guard = 0; guard < 64; ++guard) {
        int due = -1;
        for (int i = 0; i < static_cast<int>(TimerId::count); ++i)
            if (_timers[i] && *_timers[i] <= now() && (due < 0 || *_timers[i] < *_timers[due]))
                due = i;
        if (due < 0)
            return;
        _timers[due].reset();
        fire(static_cast<TimerId>(due));
    }
}

void TunnelCore::fire(TimerId id) {
    switch (id) {
    case TimerId::retransmit:
        if (_attempts > maxHandshakeAttempts) {
            // Give up until new traffic asks again.
            _sink.debug("handshake did not complete after 90 seconds, giving up");
            drop(DropReason::handshakeGaveUp,
                 std::uint64_t(
                     std::count_if(_staged.begin(), _staged.end(), [](auto& p) { return !p.empty(); })));
            _staged.clear();
            _hs.reset();
            if (!armed(TimerId::zeroKeys))
                arm(TimerId::zeroKeys, now() + 3 * rejectAfterTime);
            return;
        }
        ++_attempts;
        sendInitiation(true);
        break;
    case TimerId::sendKeepalive:
        sendKeepalive();
        if (_needAnotherKeepalive) {
            _needAnotherKeepalive = false;
            arm(TimerId::sendKeepalive, now() + keepaliveTimeout);
        }
        break;
    case TimerId::newHandshake:
        // We sent data and heard nothing back: the session may be dead.
        sendInitiation(false);
        break;
    case TimerId::zeroKeys: {
        // Long without a handshake: forget every session key.
        _sink.debug("no handshake for 540 seconds, session keys wiped");
        _hs.reset();
        _current.reset();
        _previous.reset();
        _next.reset();
        break;
    }
    case TimerId::persistentKeepalive:
        if (_persistentKeepalive)
            sendKeepalive();
        break;
    case TimerId::count:
        break;
    }
}

} // namespace kestrivon::wg
