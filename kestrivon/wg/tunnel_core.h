#pragma once
// The tunnel protocol for one peer, without any I/O: datagrams and inner
// packets go in, datagrams and inner packets come out through a sink, and the
// owner calls tick() at nextDeadline(). Not thread-safe: the owner serialises
// calls.
//
// Handshake: Noise IKpsk2 (no preshared key) over X25519, ChaCha20-Poly1305
// and BLAKE2s, with mac1 on every handshake message, mac2 and cookie replies
// under load. Transport: current, previous and next keypairs, 64-bit counters
// with a sliding replay window, padding, keepalives, staged packets.
//
// The class is implemented along the protocol's seams: tunnel_core.cpp (the
// front), tunnel_handshake.cpp, tunnel_cookie.cpp (mac1, mac2, load),
// tunnel_transport.cpp (keypairs, transport, replay) and tunnel_timers.cpp.
#include <asio/ip/udp.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "kestrivon/wg/allowed_ips.h"
#include "kestrivon/wg/clock.h"
#include "kestrivon/wg/crypto.h"
#include "kestrivon/wg/replay_window.h"

namespace kestrivon::wg {

using Endpoint = asio::ip::udp::endpoint;

namespace proto {
using namespace std::chrono_literals;
inline constexpr Nanos rekeyAfterTime = 120s;
inline constexpr Nanos rejectAfterTime = 180s;
inline constexpr Nanos rekeyAttemptTime = 90s;
inline constexpr Nanos rekeyTimeout = 5s;
inline constexpr Nanos rekeyTimeoutJitterMax = 333ms;
inline constexpr Nanos keepaliveTimeout = 10s;
inline constexpr Nanos cookieRefreshTime = 120s;
inline constexpr Nanos handshakeInitiationRate = 20ms;
inline constexpr std::uint64_t rekeyAfterMessages = std::uint64_t{1} << 60;
inline constexpr std::uint64_t rejectAfterMessages = ReplayWindow::limit;
inline constexpr int maxHandshakeAttempts = rekeyAttemptTime / rekeyTimeout; // 18
inline constexpr std::size_t maxStaged = 128;

inline constexpr std::uint8_t typeInitiation = 1;
inline constexpr std::uint8_t typeResponse = 2;
inline constexpr std::uint8_t typeCookieReply = 3;
inline constexpr std::uint8_t typeTransport = 4;
inline constexpr std::size_t initiationSize = 148;
inline constexpr std::size_t responseSize = 92;
inline constexpr std::size_t cookieReplySize = 64;
inline constexpr std::size_t transportHeaderSize = 16;
inline constexpr std::size_t transportMinSize = transportHeaderSize + 16;
} // namespace proto

// Called synchronously from inside the core's methods; must not call back into
// the same core.
class CoreSink {
public:
    virtual ~CoreSink() = default;
    virtual void sendDatagram(ByteView datagram, const Endpoint& to) = 0;
    // A decrypted inner packet from the peer, padding removed, source checked.
    virtual void deliver(ByteView packet) = 0;
    // Protocol errors worth a log line (never with key material).
    virtual void error(const std::string& /*message*/) {}
    // Progress of the handshake, for a verbose log.
    virtual void debug(const char* /*message*/) {}
};

// Why the core dropped an inner packet or a datagram.
enum class DropReason : std::uint8_t {
    notRunning,        // down, or without both keys
    notAllowed,        // an inner destination (out) or source (in) outside the allowed IPs
    noEndpoint,        // nowhere to send yet
    stagedOverflow,    // the oldest staged packet gave way to a new one
    handshakeGaveUp,   // staged while the handshake failed for good
    malformed,         // a datagram of no known type or size, or not an IP packet inside
    badMac,            // mac1 wrong (or mac2 missing under load: a cookie reply went back)
    badHandshake,      // a handshake message that does not decrypt, or from a stranger
    staleInitiation,   // a replayed or too frequent initiation
    unexpectedMessage, // a response or cookie reply to no pending initiation
    unknownSession,    // a transport message for no keypair of ours
    expiredSession,    // a transport message on a keypair past its age
    replayed,          // a transport counter already seen or too old
    badAuthentication, // a transport message that does not decrypt
    count
};

struct CoreStats {
    Nanos lastHandshakeWall{0}; // since the Unix epoch; 0 when none
    std::uint64_t txBytes = 0;
    std::uint64_t rxBytes = 0;
    std::array<std::uint64_t, std::size_t(DropReason::count)> drops{};

    std::uint64_t dropped(DropReason r) const { return drops[std::size_t(r)]; }
};

class TunnelCore {
public:
    TunnelCore(const Clock& clock, CoreSink& sink);
    ~TunnelCore();
    TunnelCore(const TunnelCore&) = delete;
    TunnelCore& operator=(const TunnelCore&) = delete;

    // Configuration. Changing either key drops every session.
    void setPrivateKey(const Key& priv);
    void clearPrivateKey();
    void setPeer(const Bytes32& publicKey);
    void removePeer();
    void setEndpoint(const Endpoint& ep);
    // 0 switches it off; a new non-zero interval sends a keepalive at once when up.
    void setPersistentKeepalive(std::uint16_t seconds);
    AllowedIps& allowedIps() { return _allowed; }
    void setMtu(std::size_t mtu) { _mtu = mtu; }
    // Handshake messages a second above which we answer with cookie replies.
    void setLoadThreshold(int perSecond) { _loadThreshold = perSecond; }
    // Up: timers run and packets flow. Down drops every session.
    void setUp(bool up);

    bool hasPrivateKey() const { return _hasPrivate; }
    std::optional<Bytes32> publicKey() const;
    std::optional<Bytes32> peer() const;
    std::optional<Endpoint> endpoint() const { return _endpoint; }
    std::uint16_t persistentKeepalive() const { return _persistentKeepalive; }
    std::size_t mtu() const { return _mtu; }
    CoreStats stats() const { return _stats; }

    // An inner packet for the peer.
    void sendPacket(ByteView packet);
    // A datagram that arrived on the UDP socket.
    void receiveDatagram(ByteView datagram, const Endpoint& from);
    // Runs every timer that is due.
    void tick();
    // When tick() next has work; nullopt when no timer is armed.
    std::optional<Nanos> nextDeadline() const;

    // Introspection for tests and the text configuration.
    bool hasCurrentKeypair() const { return _current != nullptr; }
    bool hasNextKeypair() const { return _next != nullptr; }
    bool hasPreviousKeypair() const { return _previous != nullptr; }
    bool handshakeInProgress() const;
    std::size_t stagedCount() const { return _staged.size(); }
    // Moves the current keypair's send counter (for the message-count limits).
    void forceSendCounterForTest(std::uint64_t c);

private:
    struct Keypair;
    struct Handshake;
    enum class TimerId { retransmit, sendKeepalive, newHandshake, zeroKeys, persistentKeepalive, count };

    void drop(DropReason r, std::uint64_t n = 1) { _stats.drops[std::size_t(r)] += n; }
    void dropSessions();
    void recomputeStatic();
    bool ready() const;
    Nanos now() const { return _clock.now(); }
    std::uint32_t newIndex();
    Nanos jitter();

    void sendInitiation(bool retry);
    void sendStaged();
    void sendKeepalive();
    void sendTransport(Keypair& kp, ByteView plain);
    bool validForSending(const Keypair& kp) const;
    void keepFresh(const Keypair& kp);
    void writeMacs(std::uint8_t* msg, std::size_t size);
    bool checkMacs(ByteView msg, const Endpoint& from, std::uint32_t senderIndex);
    bool underLoad();
    Bytes16 cookieFor(const Endpoint& from);

    void onInitiation(ByteView msg, const Endpoint& from);
    void onResponse(ByteView msg, const Endpoint& from);
    void onCookieReply(ByteView msg);
    void onTransport(ByteView msg, const Endpoint& from);
    void deliverInner(ByteView plain);
    void sessionDerived(std::unique_ptr<Keypair> kp, bool initiator);
    void handshakeComplete();
    void anyAuthenticatedReceived();
    void anyAuthenticatedSent();
    void anyAuthenticatedTraversal();
    void dataSent();
    void dataReceived();
    void fire(TimerId id);

    void arm(TimerId id, Nanos at) { _timers[static_cast<int>(id)] = at; }
    void disarm(TimerId id) { _timers[static_cast<int>(id)].reset(); }
    bool armed(TimerId id) const { return _timers[static_cast<int>(id)].has_value(); }

    const Clock& _clock;
    CoreSink& _sink;
    bool _up = false;

    bool _hasPrivate = false;
    Key _private;
    Bytes32 _public{};
    bool _hasPeer = false;
    Bytes32 _peer{};
    Key _staticShared; // DH(our static, peer static)
    bool _staticOk = false;
    Bytes32 _mac1KeyOurs{}, _cookieKeyOurs{}; // under our public key
    Bytes32 _mac1KeyPeer{}, _cookieKeyPeer{}; // under the peer's
    std::optional<Endpoint> _endpoint;
    std::uint16_t _persistentKeepalive = 0;
    AllowedIps _allowed;
    std::size_t _mtu = 1420;

    std::unique_ptr<Handshake> _hs;
    std::unique_ptr<Keypair> _current, _previous, _next;
    std::deque<std::vector<std::uint8_t>> _staged;

    std::optional<Nanos> _timers[static_cast<int>(TimerId::count)];
    int _attempts = 0;
    bool _needAnotherKeepalive = false;
    // An initiation or a response: either starts the rekey timeout.
    std::optional<Nanos> _lastHandshakeSent;

    // Cookies we received (as sender of handshake messages).
    Bytes16 _cookie{};
    std::optional<Nanos> _cookieAt;
    Bytes16 _lastMac1{};
    bool _haveLastMac1 = false;
    std::uint32_t _lastMac1Index = 0;
    // Cookies we hand out under load.
    Key _cookieSecret;
    std::optional<Nanos> _cookieSecretAt;
    int _loadThreshold = 64;
    Nanos _loadWindowStart{0};
    int _loadCount = 0;

    // Replay protection of initiations.
    std::array<std::uint8_t, 12> _lastTimestamp{};
    std::optional<Nanos> _lastInitiationConsumed;

    CoreStats _stats;
    std::vector<std::uint8_t> _sendBuf, _recvBuf;
};

// TAI64N label of a wall-clock time, nanoseconds rounded down so the label
// does not leak fine timing.
std::array<std::uint8_t, 12> tai64n(Nanos wall);

} // namespace kestrivon::wg
