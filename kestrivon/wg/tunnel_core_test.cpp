/*
 * Drives two cores, A and B, against each other with a hand-moved clock and sinks that queue what
 * the cores send. A packet given to one core becomes datagrams in its sink, pump() carries them to
 * the other core, and the decrypted result lands in that core's delivered list. Time stands still
 * unless a test moves it, either through advance(), which ticks both cores but delivers nothing,
 * or by writing clock.t, which runs no timer. Most cases start from handshake(), which leaves both
 * sides with a current session and B's delivered list empty. The last test checks the timestamp
 * label alone.
 */
#include "kestrivon/wg/tunnel_core.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrivon::wg {
namespace {

using namespace std::chrono_literals;

class FakeClock final : public Clock {
public:
    Nanos t{1s};
    Nanos now() const override { return t; }
    // Derived from the same t, so handshake timestamps move only when a test moves the clock. A
    // second initiation from one core at an unchanged t would carry an equal timestamp and be
    // refused as stale.
    Nanos wallNow() const override { return 1'700'000'000s + t; }
};

// Owns a copy of the bytes: the view passed to sendDatagram can point at a buffer local to the
// sending method, which is gone once that method returns.
struct Sent {
    std::vector<std::uint8_t> bytes;
    Endpoint to;
};

// Only records and never calls into a core, as CoreSink demands; pump() does the delivery later,
// outside both cores.
struct Sink final : CoreSink {
    std::vector<Sent> out;
    std::vector<std::vector<std::uint8_t>> delivered;
    void sendDatagram(ByteView d, const Endpoint& to) override { out.push_back({{d.begin(), d.end()}, to}); }
    void deliver(ByteView p) override { delivered.emplace_back(p.begin(), p.end()); }
    // Counts by the type byte, and only among datagrams still queued: pump() empties out, so call
    // this before pumping or after a tick.
    int count(std::uint8_t type) const {
        int n = 0;
        for (auto& s : out)
            n += s.bytes[0] == type;
        return n;
    }
};

// An IPv4 packet of the given total length, padded with a pattern.
std::vector<std::uint8_t> ipv4(const char* src, const char* dst, std::size_t len = 60) {
    std::vector<std::uint8_t> p(len, 0x5a);
    // Version 4 with a header of five 32-bit words, 20 bytes. The addresses fill bytes 12 to 19,
    // so len must be at least 20. The length in bytes 2 and 3 is big-endian: 60 gives 0x00, 0x3c.
    p[0] = 0x45;
    p[2] = static_cast<std::uint8_t>(len >> 8);
    p[3] = static_cast<std::uint8_t>(len);
    p[9] = 17;
    auto s = asio::ip::make_address_v4(src).to_bytes();
    auto d = asio::ip::make_address_v4(dst).to_bytes();
    std::copy(s.begin(), s.end(), p.begin() + 12);
    std::copy(d.begin(), d.end(), p.begin() + 16);
    return p;
}

Key randomKey() {
    Key k;
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(generatePrivate(k));
    return k;
}

// Two cores wired back to back: A plays our device, B the edge.
class Pair : public ::testing::Test {
protected:
    // The clock and sinks come before the cores, which hold references to them: members are built
    // in this order and destroyed in reverse.
    FakeClock clock;
    Sink sinkA, sinkB;
    TunnelCore a{clock, sinkA}, b{clock, sinkB};
    Endpoint epA{asio::ip::make_address("192.0.2.1"), 51000};
    Endpoint epB{asio::ip::make_address("192.0.2.2"), 51820};

    void SetUp() override {
        Key ka = randomKey(), kb = randomKey();
        a.setPrivateKey(ka);
        b.setPrivateKey(kb);
        // Needs the private keys set above, since publicKey() is dereferenced without a check.
        a.setPeer(*b.publicKey());
        b.setPeer(*a.publicKey());
        a.allowedIps().add(*ParsePrefix("0.0.0.0/0"));
        b.allowedIps().add(*ParsePrefix("10.0.0.0/8"));
        // Only A is told where its peer is. B learns A's address from the first initiation, so a
        // test in which B speaks first must set it.
        a.setEndpoint(epB);
        a.setUp(true);
        b.setUp(true);
    }

    // Delivers every queued datagram to the other side until both are quiet.
    int pump(int rounds = 16) {
        int moved = 0;
        for (int i = 0; i < rounds; ++i) {
            // Both queues are taken before anything is delivered, because receiveDatagram appends
            // answers to these same vectors and would invalidate the loops below. Answers wait for
            // the next round.
            auto fromA = std::move(sinkA.out);
            auto fromB = std::move(sinkB.out);
            sinkA.out.clear();
            sinkB.out.clear();
            if (fromA.empty() && fromB.empty())
                break;
            // The source is fixed to epA here and epB below whatever s.to says, so roaming has to
            // be tested by calling receiveDatagram directly.
            for (auto& s : fromA)
                b.receiveDatagram(s.bytes, epA), ++moved;
            for (auto& s : fromB)
                a.receiveDatagram(s.bytes, epB), ++moved;
        }
        return moved;
    }

    void advance(Nanos d) {
        // Step in small increments so timers fire near their deadlines.
        Nanos end = clock.t + d;
        while (clock.t < end) {
            // Clamped so the last step lands exactly on end, even when d is not a multiple of
            // 100ms.
            clock.t = std::min(end, clock.t + 100ms);
            a.tick();
            b.tick();
        }
    }

    // A fatal assertion in here only leaves this helper; the calling test goes on.
    void handshake() {
        a.sendPacket(ipv4("10.1.0.2", "10.9.0.1"));
        pump();
        ASSERT_TRUE(a.hasCurrentKeypair());
        ASSERT_TRUE(b.hasCurrentKeypair());
        ASSERT_EQ(sinkB.delivered.size(), 1u);
        // Dropped so that tests can count their own deliveries from zero.
        sinkB.delivered.clear();
    }
};

TEST_F(Pair, HandshakeCarriesTheStagedPacketBothWays) {
    // 61 bytes is no multiple of 16, so the packet must be padded on the way and cut back to its
    // own length on arrival.
    auto pkt = ipv4("10.1.0.2", "10.9.0.1", 61);
    a.sendPacket(pkt);
    ASSERT_EQ(sinkA.out.size(), 1u);
    EXPECT_EQ(sinkA.out[0].bytes.size(), proto::initiationSize);
    EXPECT_EQ(a.stagedCount(), 1u);
    pump();
    ASSERT_EQ(sinkB.delivered.size(), 1u);
    EXPECT_EQ(sinkB.delivered[0], pkt); // padding removed
    // B answered as responder, so its session waits in the next slot until A's first transport
    // message proves that A holds the keys.
    EXPECT_TRUE(b.hasCurrentKeypair());
    EXPECT_FALSE(b.hasNextKeypair());
    EXPECT_GT(a.stats().lastHandshakeWall.count(), 0);
    EXPECT_GT(b.stats().lastHandshakeWall.count(), 0);

    auto reply = ipv4("10.9.0.1", "10.1.0.2", 100);
    b.sendPacket(reply);
    ASSERT_EQ(sinkB.out.size(), 1u);
    // Padded to 16: header 16 + 112 + tag 16.
    EXPECT_EQ(sinkB.out[0].bytes.size(), 16u + 112u + 16u);
    EXPECT_EQ(sinkB.out[0].to, epA); // learnt from the initiation
    pump();
    ASSERT_EQ(sinkA.delivered.size(), 1u);
    EXPECT_EQ(sinkA.delivered[0], reply);
}

TEST_F(Pair, ReplayedTransportIsDeliveredOnce) {
    handshake();
    a.sendPacket(ipv4("10.1.0.2", "10.9.0.1"));
    // Copied before pump() takes the original away. The copy has the same counter, so it still
    // decrypts but fails the replay window.
    auto copy = sinkA.out.back().bytes;
    pump();
    b.receiveDatagram(copy, epA);
    EXPECT_EQ(sinkB.delivered.size(), 1u);
    EXPECT_EQ(b.stats().dropped(DropReason::replayed), 1u);
}

TEST_F(Pair, ReplayedInitiationIsIgnored) {
    a.sendPacket(ipv4("10.1.0.2", "10.9.0.1"));
    auto init = sinkA.out.back().bytes;
    pump();
    sinkB.out.clear();
    // Moves past the 20ms initiation rate limit, so the refusal comes from the timestamp, which
    // equals the stored one and must be greater.
    clock.t += 1s;
    b.receiveDatagram(init, epA);
    EXPECT_TRUE(sinkB.out.empty());
    EXPECT_EQ(b.stats().dropped(DropReason::staleInitiation), 1u);
}

TEST_F(Pair, ResponderWithStagedPacketsWaitsForTheConfirmation) {
    b.setEndpoint(epA);
    auto pkt = ipv4("10.1.0.2", "10.9.0.1");
    a.sendPacket(pkt);
    b.receiveDatagram(sinkA.out.back().bytes, epA);
    sinkA.out.clear();
    ASSERT_EQ(sinkB.count(proto::typeResponse), 1);
    auto reply = ipv4("10.9.0.1", "10.1.0.2");
    // B has just sent a response, which set its last-handshake time, so the five-second limit in
    // sendInitiation holds back an initiation of its own and the packet stays staged.
    b.sendPacket(reply); // the answered session is not confirmed yet
    EXPECT_EQ(sinkB.count(proto::typeInitiation), 0);
    EXPECT_EQ(b.stagedCount(), 1u);
    // A receives the response and sends its staged packet; that confirms the session on B, which
    // then releases the reply.
    pump();
    EXPECT_EQ(sinkB.count(proto::typeInitiation), 0);
    ASSERT_EQ(sinkA.delivered.size(), 1u);
    EXPECT_EQ(sinkA.delivered[0], reply);
    EXPECT_EQ(sinkB.delivered.size(), 1u);
}

TEST_F(Pair, InboundSourceOutsideAllowedIpsIsDropped) {
    handshake();
    // B may only send from 10.0.0.0/8 in A's view? A allows all IPv4; B allows 10/8.
    a.sendPacket(ipv4("192.168.7.7", "10.9.0.1"));
    pump();
    // The packet decrypts correctly on B; it is the inner source, outside the range B allows for
    // A, that stops it.
    EXPECT_TRUE(sinkB.delivered.empty());
    EXPECT_EQ(b.stats().dropped(DropReason::notAllowed), 1u);
    a.sendPacket(ipv4("10.7.7.7", "10.9.0.1"));
    pump();
    EXPECT_EQ(sinkB.delivered.size(), 1u);
}

TEST_F(Pair, DestinationOutsideAllowedIpsIsNotSent) {
    handshake();
    b.sendPacket(ipv4("10.9.0.1", "10.1.0.2"));
    EXPECT_EQ(sinkB.out.size(), 1u);
    sinkB.out.clear();
    // B's allowed range for A is 10/8 only.
    b.sendPacket(ipv4("10.9.0.1", "172.16.0.1"));
    EXPECT_TRUE(sinkB.out.empty());
    EXPECT_EQ(b.stats().dropped(DropReason::notAllowed), 1u);
}

TEST_F(Pair, InitiatorRekeysAfter120Seconds) {
    handshake();
    advance(119s);
    pump();
    sinkA.out.clear();
    a.sendPacket(ipv4("10.1.0.2", "10.9.0.1"));
    EXPECT_EQ(sinkA.count(proto::typeInitiation), 0);
    // Now 121s after the handshake: past the rekey age of 120s but short of the 180s at which the
    // keys stop being used.
    advance(2s);
    pump();
    sinkA.out.clear();
    a.sendPacket(ipv4("10.1.0.2", "10.9.0.1"));
    EXPECT_EQ(sinkA.count(proto::typeTransport), 1); // the old session still carries it
    EXPECT_EQ(sinkA.count(proto::typeInitiation), 1);
    pump();
    // The new session took the current slot and the old one moved to previous, so messages still
    // on their way can be opened.
    EXPECT_TRUE(a.hasPreviousKeypair());
    sinkB.delivered.clear();
    a.sendPacket(ipv4("10.1.0.2", "10.9.0.1"));
    pump();
    EXPECT_EQ(sinkB.delivered.size(), 1u);
}

TEST_F(Pair, RekeyAfterMessageLimit) {
    handshake();
    // The first initiation counts towards the five-second limit; without this step sendInitiation
    // would return early and no rekey would be seen.
    clock.t += 6s; // past the initiation rate limit
    a.forceSendCounterForTest(proto::rekeyAfterMessages);
    a.sendPacket(ipv4("10.1.0.2", "10.9.0.1"));
    EXPECT_EQ(sinkA.count(proto::typeInitiation), 1);
}

TEST_F(Pair, SessionsAreRejectedAfter180Seconds) {
    handshake();
    // Capture a packet sealed now, deliver it after the session expired.
    a.sendPacket(ipv4("10.1.0.2", "10.9.0.1"));
    auto late = sinkA.out.back().bytes;
    sinkA.out.clear();
    // Written directly instead of through advance(), so no timer fires and the keypairs are still
    // in place: the age check alone has to refuse them.
    clock.t += 181s;
    b.receiveDatagram(late, epA);
    EXPECT_TRUE(sinkB.delivered.empty());
    // And A does not seal with the old keys: it stages and starts a handshake.
    a.sendPacket(ipv4("10.1.0.2", "10.9.0.1"));
    EXPECT_EQ(sinkA.count(proto::typeTransport), 0);
    EXPECT_EQ(sinkA.count(proto::typeInitiation), 1);
    EXPECT_EQ(a.stagedCount(), 1u);
    pump();
    EXPECT_EQ(sinkB.delivered.size(), 1u);
}

TEST_F(Pair, KeepaliveTenSecondsAfterDataWithoutReply) {
    handshake();
    a.sendPacket(ipv4("10.1.0.2", "10.9.0.1"));
    pump();
    sinkB.out.clear();
    // The clock did not move during the handshake or the exchange, so the 10s run from here:
    // silent at 9.9s, sent by 10.1s.
    advance(9900ms);
    EXPECT_TRUE(sinkB.out.empty());
    advance(200ms);
    ASSERT_EQ(sinkB.out.size(), 1u);
    // A 16-byte header plus a 16-byte tag around nothing, 32 bytes.
    EXPECT_EQ(sinkB.out[0].bytes.size(), proto::transportMinSize); // empty payload
}

TEST_F(Pair, NoKeepaliveWhenDataWentBack) {
    handshake();
    a.sendPacket(ipv4("10.1.0.2", "10.9.0.1"));
    pump();
    // B's own data takes the place of the keepalive it would otherwise owe A.
    b.sendPacket(ipv4("10.9.0.1", "10.1.0.2"));
    pump();
    sinkB.out.clear();
    advance(11s);
    EXPECT_EQ(sinkB.count(proto::typeTransport), 0);
}

TEST_F(Pair, KeysWipedAfter540SecondsWithoutHandshake) {
    handshake();
    // The limit is three times the 180s reject time. advance() delivers nothing, so no handshake
    // started by a timer can complete and renew the keys.
    advance(539s);
    sinkA.out.clear();
    sinkB.out.clear();
    EXPECT_TRUE(a.hasCurrentKeypair());
    advance(2s);
    EXPECT_FALSE(a.hasCurrentKeypair());
    EXPECT_FALSE(a.hasPreviousKeypair());
    EXPECT_FALSE(b.hasCurrentKeypair());
}

TEST_F(Pair, RetransmitsEveryFiveSecondsThenGivesUpAfterMoreThanEighteenAttempts) {
    a.sendPacket(ipv4("10.1.0.2", "10.9.0.1"));
    sinkA.out.clear(); // lost
    advance(5s);
    EXPECT_EQ(sinkA.count(proto::typeInitiation), 0);
    // The wait is 5s plus at most 333ms of jitter, so the first retry is certain to be out at
    // 5.4s.
    advance(400ms);
    EXPECT_EQ(sinkA.count(proto::typeInitiation), 1);
    sinkA.out.clear();
    // Room for 18 more retries and the final wait: 19 waits of at most 5.333s come to about 101s.
    // The first initiation and the first retry were cleared above.
    advance(110s);
    // The first initiation and 19 retries: giving up when attempts pass 18.
    EXPECT_EQ(sinkA.count(proto::typeInitiation), proto::maxHandshakeAttempts);
    EXPECT_EQ(a.stagedCount(), 0u); // staged packets dropped on giving up
    EXPECT_EQ(a.stats().dropped(DropReason::handshakeGaveUp), 1u);
    // Either nothing is armed or the next timer is at least 400s off, so the retries have really
    // stopped.
    EXPECT_FALSE(a.nextDeadline() && *a.nextDeadline() < clock.t + 400s);
}

TEST_F(Pair, PersistentKeepaliveStartsTheHandshakeAndRepeats) {
    a.setPersistentKeepalive(25);
    EXPECT_EQ(sinkA.count(proto::typeInitiation), 1);
    // No data was queued, so what confirms the session to B is the empty keepalive A sends at the
    // end of onResponse.
    pump();
    EXPECT_TRUE(b.hasCurrentKeypair());
    sinkA.out.clear();
    advance(24s);
    EXPECT_EQ(sinkA.count(proto::typeTransport), 0);
    advance(2s);
    EXPECT_EQ(sinkA.count(proto::typeTransport), 1);
}

TEST_F(Pair, EdgeStartedRekeyKeepsTrafficFlowing) {
    handshake();
    b.setEndpoint(epA);
    clock.t += 6s;
    Endpoint roamed{asio::ip::make_address("198.51.100.9"), 40000};
    b.sendPacket(ipv4("10.9.0.1", "10.1.0.2"));
    sinkB.out.clear();
    // B (the edge) starts a handshake; A answers with a next keypair.
    clock.t += 1s;
    // Puts B's current session at the message limit, so the next packet triggers a rekey with B as
    // initiator, the reverse of handshake().
    b.forceSendCounterForTest(proto::rekeyAfterMessages);
    b.sendPacket(ipv4("10.9.0.1", "10.1.0.2"));
    ASSERT_EQ(sinkB.count(proto::typeInitiation), 1);
    pump();
    EXPECT_FALSE(a.hasNextKeypair()); // confirmed by B's keepalive
    sinkA.delivered.clear();
    sinkB.delivered.clear();
    a.sendPacket(ipv4("10.1.0.2", "10.9.0.1"));
    b.sendPacket(ipv4("10.9.0.1", "10.1.0.2"));
    pump();
    EXPECT_EQ(sinkA.delivered.size(), 1u);
    EXPECT_EQ(sinkB.delivered.size(), 1u);

    // Roaming: A answers the address B's packets now come from.
    b.sendPacket(ipv4("10.9.0.1", "10.1.0.2"));
    // An authenticated transport message from a new address is enough to move A's endpoint, with
    // no new handshake.
    a.receiveDatagram(sinkB.out.back().bytes, roamed);
    sinkA.out.clear();
    a.sendPacket(ipv4("10.1.0.2", "10.9.0.1"));
    ASSERT_EQ(sinkA.out.size(), 1u);
    EXPECT_EQ(sinkA.out[0].to, roamed);
}

TEST_F(Pair, SimultaneousInitiationsSettle) {
    b.setEndpoint(epA);
    a.sendPacket(ipv4("10.1.0.2", "10.9.0.1"));
    b.sendPacket(ipv4("10.9.0.1", "10.1.0.2"));
    // Both initiations are already queued, so each core answers the other's while its own is
    // pending. onInitiation leaves the pending one alone, and both responses can still complete.
    pump();
    advance(6s);
    pump();
    sinkA.delivered.clear();
    sinkB.delivered.clear();
    a.sendPacket(ipv4("10.1.0.2", "10.9.0.1"));
    b.sendPacket(ipv4("10.9.0.1", "10.1.0.2"));
    pump();
    EXPECT_EQ(sinkA.delivered.size(), 1u);
    EXPECT_EQ(sinkB.delivered.size(), 1u);
}

TEST_F(Pair, UnderLoadACookieReplyThenMac2GetsThrough) {
    // With a threshold of zero, a single handshake message already counts as load.
    b.setLoadThreshold(0);
    a.sendPacket(ipv4("10.1.0.2", "10.9.0.1"));
    pump();
    EXPECT_EQ(sinkB.count(proto::typeResponse), 0);
    EXPECT_FALSE(a.hasCurrentKeypair());
    EXPECT_EQ(b.stats().dropped(DropReason::badMac), 1u); // answered with a cookie
    // The retransmission carries mac2 from the cookie and is answered.
    advance(5400ms);
    // 5.4s is past the longest retransmit wait of 5.333s, so A's second initiation is queued by
    // now.
    pump();
    EXPECT_TRUE(a.hasCurrentKeypair());
    EXPECT_EQ(sinkB.delivered.size(), 1u);
}

TEST_F(Pair, StrangerAndGarbageAreIgnored) {
    Sink s3;
    TunnelCore stranger(clock, s3);
    stranger.setPrivateKey(randomKey());
    stranger.setPeer(*b.publicKey());
    stranger.setEndpoint(epB);
    stranger.allowedIps().add(*ParsePrefix("0.0.0.0/0"));
    stranger.setUp(true);
    stranger.sendPacket(ipv4("10.1.0.2", "10.9.0.1"));
    // The stranger knows B's public key, so its mac1 is right and the message gets as far as the
    // check of its static key.
    ASSERT_EQ(s3.out.size(), 1u);
    b.receiveDatagram(s3.out[0].bytes, epA);
    EXPECT_TRUE(sinkB.out.empty());
    EXPECT_EQ(b.stats().dropped(DropReason::badHandshake), 1u);
    // The right type and size but zero-filled, so it passes the size check and fails at mac1.
    std::vector<std::uint8_t> junk(148, 0);
    junk[0] = 1;
    b.receiveDatagram(junk, epA);
    EXPECT_EQ(b.stats().dropped(DropReason::badMac), 1u);
    junk.resize(3);
    b.receiveDatagram(junk, epA);
    EXPECT_EQ(b.stats().dropped(DropReason::malformed), 1u);
    // A transport message for receiver index 0x09090909; the resize fills it with zeros to the
    // 32-byte minimum. B has no session at this point.
    junk = {4, 0, 0, 0, 9, 9, 9, 9};
    junk.resize(proto::transportMinSize);
    b.receiveDatagram(junk, epA);
    EXPECT_EQ(b.stats().dropped(DropReason::unknownSession), 1u);
    EXPECT_TRUE(sinkB.out.empty());
}

TEST(Tai64n, OrderedAndCoarse) {
    // Labels step every 2^24 ns, about 16.8ms: 1ms and 2ms both round down to 0, while 20ms rounds
    // to 16.8ms.
    auto t1 = tai64n(1'700'000'000s + 1ms);
    auto t2 = tai64n(1'700'000'000s + 2ms);
    auto t3 = tai64n(1'700'000'000s + 20ms);
    EXPECT_EQ(t1, t2); // below the rounding step
    EXPECT_LT(t1, t3);
    EXPECT_EQ(t1[0], 0x40);
}

} // namespace
} // namespace kestrivon::wg
