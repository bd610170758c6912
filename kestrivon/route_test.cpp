/*
 * Checks decisions for single packets against a small set of overlapping profiles. The packets are
 * built as bytes and go through Parse, and the keys come from a real Destinations, so the order in
 * which prefixes and learned addresses are tried is covered along with the port match. The last
 * tests cover the watched and chosen sets and application keys.
 */
#include "kestrivon/route.h"

#include <gtest/gtest.h>

#include "kestrivon/packet_test_support.h"

namespace kestrivon {
namespace {

using test::packet;

// a's /16 encloses the /24 shared by b and c. UDP 3478 is carried by a and b, 27000 to 27100 by a
// alone, and 3480 by b alone, so the port shows which profile was reached.
std::vector<Profile> profiles() {
    Profile a;
    a.Key = "a";
    a.Domains = {"example.com"};
    a.Ranges = {"198.51.0.0/16"};
    a.TCPPorts = {27015};
    a.TLS.Ports = {8443};
    a.UDPPorts = {{27000, 27100}, {3478, 3478}};
    a.Apps.Windows = {"C:\\Games\\Named.EXE"};
    Profile b;
    b.Key = "b";
    b.Ranges = {"198.51.100.0/24", "2001:db8::/32"};
    b.TCPPorts = {443};
    b.UDPPorts = {{3478, 3480}};
    Profile c;
    c.Key = "c";
    c.Ranges = {"198.51.100.0/24"};
    c.UDPPorts = {{5000, 5000}};
    Profile c2 = c; // the same key again: the later one wins
    // Replaces 5000 with 5001, so a match on 5001 proves that the later c is used, and 5000 finds
    // nothing.
    c2.UDPPorts = {{5001, 5001}};
    return {a, b, c, c2};
}

struct DecideCase {
    const char* name;
    // An empty list stands for every application.
    std::vector<std::string> chosen;
    bool up, kill;
    const char* app;
    std::uint8_t proto;
    const char* dst;
    std::uint16_t port;
    Verdict verdict;
    const char* profile;
};

class DecideTable : public testing::TestWithParam<DecideCase> {};

TEST_P(DecideTable, Decides) {
    auto& c = GetParam();
    auto ps = profiles();
    Destinations d(ps);
    Router r(d, ps);
    r.Choose(c.chosen);
    r.SetTunnelUp(c.up);
    r.SetKillSwitch(c.kill);
    std::string src = std::string(c.dst).find(':') != std::string::npos ? "2001:db8:1::2" : "10.0.0.2";
    auto b = packet(c.proto, src, 50000, c.dst, c.port);
    auto p = Parse(b);
    ASSERT_TRUE(p.ok());
    auto got = r.Decide(c.app, *p);
    EXPECT_EQ(got.verdict, c.verdict);
    EXPECT_EQ(got.profile, c.profile);
}

constexpr auto T = Verdict::Tunnel, D = Verdict::Direct, X = Verdict::Drop;

INSTANTIATE_TEST_SUITE_P(
    Table, DecideTable,
    testing::Values(
        DecideCase{"dns53", {}, true, true, "game.exe", kUDP, "198.51.100.7", 53, D, ""},
        DecideCase{"dot853", {}, true, true, "game.exe", kTCP, "198.51.100.7", 853, D, ""},
        DecideCase{"notChosen", {"game.exe"}, true, false, "other.exe", kUDP, "198.51.100.7", 3478, D, ""},
        DecideCase{"chosen", {"game.exe"}, true, false, "game.exe", kUDP, "198.51.100.7", 3479, T, "b"},
        DecideCase{"allChosen", {}, true, false, "other.exe", kUDP, "198.51.100.7", 3479, T, "b"},
        DecideCase{"unknownOwnerNotChosen", {"game.exe"}, true, false, "", kUDP, "198.51.100.7", 3479, D, ""},
        DecideCase{"longestPrefix", {}, true, false, "", kUDP, "198.51.100.7", 3478, T, "b"},
        DecideCase{"fallsToShorter", {}, true, false, "", kUDP, "198.51.100.7", 27050, T, "a"},
        DecideCase{"tlsPort", {}, true, false, "", kTCP, "198.51.1.1", 8443, T, "a"},
        DecideCase{"tcpPort", {}, true, false, "", kTCP, "198.51.1.1", 27015, T, "a"},
        DecideCase{"tcpNotUdp", {}, true, false, "", kTCP, "198.51.1.1", 27050, D, ""},
        DecideCase{"spanBounds", {}, true, false, "", kUDP, "198.51.1.1", 27100, T, "a"},
        DecideCase{"spanOutside", {}, true, false, "", kUDP, "198.51.1.1", 27101, D, ""},
        DecideCase{"downKill", {}, false, true, "", kUDP, "198.51.1.1", 27000, X, "a"},
        DecideCase{"downNoKill", {}, false, false, "", kUDP, "198.51.1.1", 27000, D, "a"},
        DecideCase{"icmp", {}, true, false, "", kICMP, "198.51.1.1", 0, D, ""},
        DecideCase{"noProfile", {}, true, false, "", kUDP, "192.0.2.1", 27000, D, ""},
        DecideCase{"laterKeyWins", {}, true, false, "", kUDP, "198.51.100.9", 5001, T, "c"},
        DecideCase{"earlierShadowed", {}, true, false, "", kUDP, "198.51.100.9", 5000, D, ""},
        DecideCase{"ipv6", {}, true, false, "", kTCP, "2001:db8::1", 443, T, "b"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Router, LearnedProfileIsTriedFirst) {
    auto ps = profiles();
    Destinations d(ps);
    Router r(d, ps);
    r.SetTunnelUp(true);
    // 198.51.100.7 lies in b's /24; learned for a, whose spans carry 27050.
    std::vector<std::uint8_t> m = test::dnsMessage("play.example.com", {{1, 300, "198.51.100.7"}});
    // Learning gives the address to a through its domain example.com, of which play.example.com is
    // a subdomain.
    d.LearnAddrs(m);
    auto b = packet(kUDP, "10.0.0.2", 1, "198.51.100.7", 3478);
    EXPECT_EQ(r.Decide("", *Parse(b)).profile, "a"); // both carry 3478: learned wins
    auto b2 = packet(kUDP, "10.0.0.2", 1, "198.51.100.7", 3480);
    EXPECT_EQ(r.Decide("", *Parse(b2)).profile, "b"); // only b carries 3480
}

TEST(Router, LaterFragmentGoesDirect) {
    auto ps = profiles();
    Destinations d(ps);
    Router r(d, ps);
    r.SetTunnelUp(true);
    auto b = packet(kUDP, "10.0.0.2", 1, "198.51.1.1", 27000);
    // Bytes 6 and 7 of the IPv4 header hold the flags and fragment offset; 0x10 is 16 units of 8
    // bytes, an offset of 128. Such a fragment has no UDP header, so there is no port 27000 to
    // match, which would otherwise have sent it to the tunnel.
    b[7] = 0x10;
    EXPECT_EQ(r.Decide("", *Parse(b)).verdict, Verdict::Direct);
}

TEST(Router, WatchedAndChosen) {
    auto ps = profiles();
    Destinations d(ps);
    Router r(d, ps);
    EXPECT_FALSE(r.Watched(""));
    EXPECT_TRUE(r.Watched("named.exe"));
    EXPECT_FALSE(r.Watched("game.exe"));
    // With nothing chosen every application passes isChosen, yet Watched still needs a name from a
    // profile; after Choose it accepts either.
    EXPECT_TRUE(r.isChosen("anything"));
    r.Choose({"game.exe"});
    EXPECT_TRUE(r.Watched("game.exe"));
    EXPECT_TRUE(r.Watched("named.exe"));
    EXPECT_FALSE(r.isChosen("named.exe"));
}

TEST(AppKey, BaseNameLowerOnlyForExe) {
    EXPECT_EQ(appKey("C:\\Games\\Named.EXE"), "named.exe");
    EXPECT_EQ(appKey("/usr/bin/Game"), "Game");
    EXPECT_EQ(appKey("com.Game.android"), "com.Game.android");
    // Lowering reaches beyond ASCII: Ü becomes ü.
    EXPECT_EQ(appKey("C:\\Spiele\\ÜBER.EXE"), "über.exe");
}

} // namespace
} // namespace kestrivon
