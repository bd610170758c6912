// The handshake (Noise IKpsk2 without a preshared key): initiation and response.
#include "kestrivon/wg/tunnel_core_parts.h"

#include <cstring>

namespace kestrivon::wg {

using namespace proto;
using namespace core;

namespace {

// Both strings go into the starting hash, so a change to a single byte makes every handshake with
// a peer that keeps the old text fail to decrypt.
constexpr std::string_view construction = "Noise_IKpsk2_25519_ChaChaPoly_BLAKE2s";
constexpr std::string_view identifier = "WireGuard v1 zx2c4 Jason@zx2c4.com";

struct Initial {
    Bytes32 chainingKey;
    Bytes32 hash;
};
// Computed once, on first use. It depends on constants alone, so every handshake can start from
// the same copy.
const Initial& initial() {
    static const Initial v = [] {
        Initial i;
        i.chainingKey = hash({sv(construction)});
        i.hash = hash({i.chainingKey, sv(identifier)});
        return i;
    }();
    return v;
}

// Both sides must mix the same fields in the same order. The hash is the associated data of each
// seal, so any difference shows up as a failed open.
void mixHash(Bytes32& h, ByteView data) {
    h = hash({h, data});
}

// The outputs go to a separate array, so the chaining key is not overwritten while it still keys
// the derivation.
void kdf1(Key& ck, ByteView input) {
    Key out[1];
    kdf(ck, input, out);
    ck = out[0];
}
// Each call yields a fresh k, which is why every handshake seal can use nonce 0.
void kdf2(Key& ck, Key& k, ByteView input) {
    Key out[2];
    kdf(ck, input, out);
    ck = out[0];
    k = out[1];
}

} // namespace

// Seconds and nanoseconds are written big-endian, so memcmp orders labels by time. For 1s + 20ms
// the seconds are base + 1 and the 20,000,000 ns are masked to 16,777,216, written 01 00 00 00.
// Two times within one step of about 16.8ms give equal labels. Times before the epoch count as the
// epoch.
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

// Starts a fresh attempt or, with retry, repeats one: a retry skips the five-second limit and
// leaves _attempts as it is. The pending handshake is replaced only once the new message is
// complete, so an early return keeps the old one.
void TunnelCore::sendInitiation(bool retry) {
    if (!_up || !ready())
        return;
    if (!retry) {
        if (_lastHandshakeSent && now() - *_lastHandshakeSent < rekeyTimeout)
            return;
        _attempts = 0;
    }
    // Set before anything can fail, so a failed try also counts towards the limit and the armed
    // timer brings the next one.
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
    // Zero is how newIndex() reports failure, so it is never used as a session index.
    if (hs->localIndex == 0) {
        _sink.error("no system randomness for a handshake");
        return;
    }
    // Layout: type at 0, our index at 4, ephemeral at 8, sealed static key at 40 (32 + 16 tag),
    // sealed timestamp at 88 (12 + 16), then two 16-byte macs from 116 to 148.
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
    // A late response to the previous initiation now carries an index that no longer matches, and
    // onResponse drops it.
    _hs = std::move(hs);

    // Must come after every other field is written, since the macs cover the message before them.
    writeMacs(msg.data(), msg.size());
    _sink.debug(retry ? "sending handshake initiation again" : "sending handshake initiation");
    _sink.sendDatagram(msg, *_endpoint);
    _stats.txBytes += msg.size();
    anyAuthenticatedTraversal();
    anyAuthenticatedSent();
}

// Repeats the sender's steps with the matching private keys, then answers and derives the session
// in one go. It reads fixed offsets, so msg must already have the initiation's size. The macs are
// checked first because they cost far less than the key exchanges.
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
    // The sender mixed in the same static-static secret, computed from its side; the cached value
    // saves a key exchange here.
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
    // Stored only after the message has decrypted and passed both checks, so a refused one cannot
    // push the timestamp forward and shut out the real peer.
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
    // Layout: type at 0, our index at 4, the initiator's index at 8, ephemeral at 12, a sealed
    // empty payload at 44 (only its 16-byte tag), then the macs from 60 to 92.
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
    // The empty payload's tag shows the initiator that we reached the same keys.
    seal(t3[2], 0, {}, h, &out[44]);
    mixHash(h, ByteView(&out[44], 16));

    auto kp = std::make_unique<Keypair>();
    Key t2[2];
    kdf(ck, {}, t2);
    // The first key carries initiator to responder. onResponse assigns the pair the other way
    // round, so one side's send is the other's recv.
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

// Finishes the handshake that sendInitiation left in _hs. The index is compared first, so a
// response to nothing pending costs no mac or key exchange.
void TunnelCore::onResponse(ByteView msg, const Endpoint& from) {
    std::uint32_t sender = le32(&msg[4]);
    std::uint32_t receiver = le32(&msg[8]);
    if (!_hs || _hs->state != Handshake::State::initiationSent || _hs->localIndex != receiver)
        return drop(DropReason::unexpectedMessage);
    if (!checkMacs(msg, from, sender))
        return;

    // Works on copies, so a response that fails to decrypt leaves _hs intact and the genuine one
    // can still complete it.
    Key ck = _hs->chainingKey;
    Bytes32 h = _hs->hash;
    ByteView eR = msg.subspan(12, 32);
    kdf1(ck, eR);
    mixHash(h, eR);
    Key shared;
    if (!dh(shared, _hs->ephemeral, eR))
        return drop(DropReason::badHandshake);
    kdf1(ck, shared);
    // Our static key with their ephemeral, matching the responder's ephemeral with our static. The
    // order of the two exchanges must be the same on both sides.
    if (!dh(shared, _private, eR))
        return drop(DropReason::badHandshake);
    kdf1(ck, shared);
    Key zeroPsk, t3[3];
    kdf(ck, zeroPsk, t3);
    ck = t3[0];
    mixHash(h, t3[1]);
    // The payload is empty; this only gives open() somewhere to point.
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
    // The index lives on in the keypair. A duplicate of this response now finds no pending
    // handshake and is dropped as unexpected.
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

} // namespace kestrivon::wg
