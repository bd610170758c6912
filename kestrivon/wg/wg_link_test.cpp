/*
 * Tests the link from key checks up to packets crossing real loopback sockets. The Dial tests
 * build their options with options() and look at the error text, the closed tun or the device's
 * configuration text. The Loopback test joins a dialled link to a second device and compares the
 * packets that come out in an Inbox with those sent. Delivery and handshakes happen in the
 * background, so waitFor and eventually allow them about five seconds.
 */
#include "kestrivon/wg/wg_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "kestrivon/keys.h"

namespace kestrivon::wg {
namespace wg_link_test {

using namespace std::chrono_literals;

// Builds just enough of an IPv4 header for deliverInner, leaving fields such as the checksum as
// filler. The length must be at least 20, as the addresses end at byte 19.
std::vector<std::uint8_t> ipv4(std::size_t len, std::uint8_t fill) {
    std::vector<std::uint8_t> p(len, fill);
    p[0] = 0x45;
    // Total length, high byte first: 1400 is stored as 0x05 0x78. deliverInner cuts the padding
    // off by this field.
    p[2] = static_cast<std::uint8_t>(len >> 8);
    p[3] = static_cast<std::uint8_t>(len);
    std::uint8_t src[4] = {10, 1, 0, 2}, dst[4] = {10, 9, 0, 1};
    std::copy(src, src + 4, p.begin() + 12);
    std::copy(dst, dst + 4, p.begin() + 16);
    return p;
}

// The function from fn() keeps a pointer to this object, so an Inbox must be declared before the
// ChanTUN that delivers into it.
struct Inbox {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::vector<std::uint8_t>> got;
    ChanTUN::DeliverFunc fn() {
        return [this](std::vector<std::uint8_t> p) {
            std::lock_guard l(mu);
            got.push_back(std::move(p));
            cv.notify_all();
        };
    }
    // True once at least n packets have come in all, including those that arrived before the call;
    // false after five seconds.
    bool waitFor(std::size_t n) {
        std::unique_lock l(mu);
        return cv.wait_for(l, 5s, [&] { return got.size() >= n; });
    }
};

// Polls up to 500 times, 10 ms apart, for state that has no condition variable to wait on.
template <class F> bool eventually(F f) {
    for (int i = 0; i < 500; ++i) {
        if (f())
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// Needs a valid key, since the result is used without looking for an error.
std::string hexOf(std::string_view b64) {
    return std::string(keyHex(b64)->view());
}
std::string hexOf(const std::string& b64) {
    return hexOf(std::string_view(b64));
}
std::string hexOf(const SecretText& b64) {
    return hexOf(b64.view());
}

// The options point at cfg and tun, so both must outlive their use. With quiet false the log stays
// empty and dialWith falls back to defaultLog.
LinkOptions options(const Config& cfg, std::string_view key, ChanTUN& tun, bool quiet = true) {
    LinkOptions o;
    o.config = &cfg;
    o.privateKey = key;
    o.tun = &tun;
    if (quiet)
        o.log = [](std::string_view) {};
    return o;
}

TEST(Dial, RejectsBadKeysBeforeOpeningAnything) {
    auto edge = *GenerateKey();
    Config cfg;
    cfg.Edge.Endpoint = "127.0.0.1:9";
    cfg.Edge.PublicKey = edge.Public;
    ChanTUN tun(1420, [](std::vector<std::uint8_t>) {});
    // Valid base64, but only 3 bytes long.
    std::string bad = "AAAA";
    LinkOptions o = options(cfg, bad, tun);
    auto r = Dial(o);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "kestrivon: bad key");
    o.privateKey = edge.Private.view();
    // The private key is good now, so the error must come from the edge key. The options hold a
    // pointer to cfg, so the second Dial sees this change.
    cfg.Edge.PublicKey = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=="; // 31 bytes
    r = Dial(o);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "kestrivon: bad key");
}

TEST(Dial, ProtectFailuresAndBadEndpointCloseTheDevice) {
    auto me = *GenerateKey(), edge = *GenerateKey();
    Config cfg;
    cfg.Edge.Endpoint = "127.0.0.1:9";
    cfg.Edge.PublicKey = edge.Public;
    {
        ChanTUN tun(1420, [](std::vector<std::uint8_t>) {});
        LinkOptions o = options(cfg, me.Private.view(), tun);
        // protect is called after the device is up, so the closed tun below shows that the failure
        // path shut it down.
        o.protect = [](SocketHandle) { return false; };
        auto r = Dial(o);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text(), "kestrivon: the platform refused to protect a socket");
        EXPECT_TRUE(tun.closed());
    }
    {
        ChanTUN tun(1420, [](std::vector<std::uint8_t>) {});
        // The endpoint is first read with the peer's settings, after the device is up, so this
        // fails later than a bad key.
        cfg.Edge.Endpoint = "not an endpoint";
        LinkOptions o = options(cfg, me.Private.view(), tun);
        auto r = Dial(o);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text(), "kestrivon: bad value for endpoint");
    }
}

TEST(Dial, KeepaliveDefaultsTo25AndTextHasNoPrivateKey) {
    auto me = *GenerateKey(), edge = *GenerateKey();
    Config cfg;
    cfg.Edge.Endpoint = "127.0.0.1:9";
    cfg.Edge.PublicKey = edge.Public;
    ChanTUN tun(1420, [](std::vector<std::uint8_t>) {});
    SystemClock clock;
    LinkOptions o = options(cfg, me.Private.view(), tun);
    // dialWith rather than Dial, because it returns the WgLink type, which gives access to
    // device().
    auto r = dialWith(o, clock);
    ASSERT_TRUE(r) << r.error().text();
    auto text = (*r)->device().ipcGet();
    EXPECT_NE(text.find("persistent_keepalive_interval=25\n"), std::string::npos);
    EXPECT_NE(text.find("allowed_ip=0.0.0.0/0\n"), std::string::npos);
    EXPECT_NE(text.find("public_key=" + hexOf(edge.Public) + "\n"), std::string::npos);
    EXPECT_NE(text.find("endpoint=127.0.0.1:9\n"), std::string::npos);
    // The text would hold keys in hex, so the search is for the hex form of the private key.
    EXPECT_EQ(text.find(hexOf(me.Private)), std::string::npos);
    EXPECT_EQ((*r)->LastHandshake(), 0);
    (*r)->Close();
    EXPECT_TRUE(tun.closed());
}

TEST(LastHandshakeText, FirstLineWins) {
    EXPECT_EQ(lastHandshakeFrom("listen_port=1\nlast_handshake_time_sec=17\nlast_handshake_time_sec=18\n"),
              17);
    EXPECT_EQ(lastHandshakeFrom("listen_port=1\n"), 0);
    // A malformed number reads as 0, the same as no handshake.
    EXPECT_EQ(lastHandshakeFrom("last_handshake_time_sec=x\n"), 0);
}

TEST(Device, RejectsUnknownKeysAndASecondPeer) {
    ChanTUN tun(1420, [](std::vector<std::uint8_t>) {});
    SystemClock clock;
    Device d(tun, clock, [](std::string_view) {});
    EXPECT_EQ(d.ipcSet("frobnicate=1\n").text(), "kestrivon: unknown configuration key frobnicate");
    EXPECT_TRUE(d.ipcSet("public_key=" + std::string(64, '1') + "\nallowed_ip=10.0.0.0/8\n").text().empty());
    EXPECT_EQ(d.ipcSet("public_key=" + std::string(64, '2') + "\n").text(),
              "kestrivon: this device has room for one peer only");
    // The same public key as before gets past the one-peer check, so the error comes from
    // preshared_key.
    EXPECT_EQ(
        d.ipcSet("public_key=" + std::string(64, '1') + "\npreshared_key=" + std::string(64, '3') + "\n")
            .text(),
        "kestrivon: bad value for preshared_key");
}

// Two of our devices back to back over loopback, IPv4 and IPv6.
class Loopback : public ::testing::TestWithParam<const char*> {};

TEST_P(Loopback, HandshakeThenPacketsBothWays) {
    auto a = *GenerateKey(), b = *GenerateKey();
    Inbox inA, inB;
    ChanTUN tunA(1420, inA.fn()), tunB(1420, inB.fn());
    SystemClock clock;
    auto quiet = [](std::string_view) {};
    Device edge(tunB, clock, quiet);
    // An Error tests true when it holds a failure, so ASSERT_FALSE means the call succeeded.
    ASSERT_FALSE(edge.ipcSet("private_key=" + hexOf(b.Private) + "\n"));
    ASSERT_FALSE(edge.up());
    ASSERT_FALSE(edge.ipcSet("public_key=" + hexOf(a.Public) + "\nallowed_ip=10.0.0.0/8\n"));

    Config cfg;
    // The edge was given no listen_port, so its port is asked for, after up().
    cfg.Edge.Endpoint = std::string(GetParam()) + ":" + std::to_string(edge.port());
    cfg.Edge.PublicKey = b.Public;
    LinkOptions o = options(cfg, a.Private.view(), tunA);
    auto link = Dial(o);
    ASSERT_TRUE(link) << link.error().text();
    ASSERT_TRUE(eventually([&] { return (*link)->LastHandshake() > 0; }));

    auto up = ipv4(1400, 0x11);
    ASSERT_TRUE(tunA.Send(up));
    ASSERT_TRUE(inB.waitFor(1));
    EXPECT_EQ(inB.got[0], up);
    // 33 bytes is no multiple of 16: sendTransport pads it to 48 and deliverInner must cut it back
    // to 33.
    auto down = ipv4(33, 0x22);
    // The reply reaches A through the endpoint the edge learnt.
    ASSERT_TRUE(eventually([&] { return edge.ipcGet().find("endpoint=") != std::string::npos; }));
    // The engine side of B: a packet for A enters B's device through its ChanTUN.
    ASSERT_TRUE(tunB.Send(down));
    ASSERT_TRUE(inA.waitFor(1));
    EXPECT_EQ(inA.got[0], down);

    // A burst queued at once goes out and comes in batched, every packet in
    // the order it was sent.
    constexpr int burst = 100;
    // Byte 20, the first after the header, carries the packet's index; 100 values fit in one byte.
    for (int i = 0; i < burst; ++i) {
        auto p = ipv4(120, 0x33);
        p[20] = static_cast<std::uint8_t>(i);
        ASSERT_TRUE(tunA.Send(p));
    }
    // One more than the burst, as the first packet sent up is still at index 0.
    ASSERT_TRUE(inB.waitFor(1 + burst));
    {
        std::lock_guard l(inB.mu);
        for (int i = 0; i < burst; ++i)
            EXPECT_EQ(inB.got[1 + i][20], i) << "packet " << i;
    }
    (*link)->Close();
    edge.close();
}

// The tests are named v4 and v6 because test names cannot contain the dots, colons and brackets of
// the addresses.
INSTANTIATE_TEST_SUITE_P(Families, Loopback, ::testing::Values("127.0.0.1", "[::1]"),
                         [](const auto& info) { return std::string(info.index == 0 ? "v4" : "v6"); });

} // namespace wg_link_test
} // namespace kestrivon::wg
