#include "kestrivon/learn.h"

#include <gtest/gtest.h>

#include "kestrivon/packet_test_support.h"

namespace kestrivon {
namespace {

using test::Answer;
using test::dnsMessage;
using test::ip;

Profile prof(std::string key, std::vector<std::string> domains, std::vector<std::string> ranges = {},
             std::vector<std::string> direct = {}) {
    Profile p;
    p.Key = std::move(key);
    p.Domains = std::move(domains);
    p.Ranges = std::move(ranges);
    p.Direct = std::move(direct);
    return p;
}

struct Fixture : testing::Test {
    Destinations::Clock::time_point now = Destinations::Clock::time_point() + std::chrono::hours(1000);
    void clock(Destinations& d) {
        d.setClock([this] { return now; });
    }
};

using LearnAddrsTest = Fixture;

TEST(ProfileOf, DomainsDirectDomainsAndCase) {
    Destinations d({prof("a", {"example.com"}),
                    prof("b", {"other.test"}, {}, {"cdn.example.com", "Edge.Example.COM."})});
    EXPECT_EQ(d.profileOf("play.example.com"), "a");
    EXPECT_EQ(d.profileOf("Play.Example.COM."), "a");
    EXPECT_EQ(d.profileOf("example.com"), "a");
    EXPECT_EQ(d.profileOf("badexample.com"), "");
    EXPECT_EQ(d.profileOf("cdn.example.com"), ""); // a direct domain of any profile wins
    EXPECT_EQ(d.profileOf("x.cdn.example.com"), "");
    EXPECT_EQ(d.profileOf("edge.example.com"), "a"); // a direct domain with a trailing dot never matches
    EXPECT_EQ(d.profileOf("x.other.test"), "b");
}

struct TtlCase {
    std::uint32_t ttl;
    int lifetime;
};

TEST_F(LearnAddrsTest, TtlClamps) {
    for (auto c : {TtlCase{60, 1800}, TtlCase{1800, 1800}, TtlCase{1801, 1801}, TtlCase{100000, 86400},
                   TtlCase{0, 1800}}) {
        Destinations d({prof("a", {"example.com"})});
        clock(d);
        auto got = d.LearnAddrs(dnsMessage("play.example.com", {{1, c.ttl, "198.51.100.7"}}));
        ASSERT_EQ(got.size(), 1u);
        now += std::chrono::seconds(c.lifetime - 1);
        EXPECT_EQ(d.Of(ip("198.51.100.7")), "a") << c.ttl;
        now += std::chrono::seconds(1);
        EXPECT_EQ(d.Of(ip("198.51.100.7")), "") << c.ttl;
        d.Forget();
        EXPECT_EQ(d.learnedCount(), 0u);
    }
}

TEST_F(LearnAddrsTest, LearnsEveryAddressForTheFirstQuestion) {
    Destinations d({prof("a", {"example.com"})});
    clock(d);
    auto got = d.LearnAddrs(
        dnsMessage("play.example.com",
                   {{5, 300, "cdn.elsewhere.net"}, {1, 300, "198.51.100.7"}, {28, 300, "2001:db8::7"}}));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], ip("198.51.100.7"));
    EXPECT_EQ(got[1], ip("2001:db8::7"));
    EXPECT_EQ(d.Of(ip("2001:db8::7")), "a");
    EXPECT_EQ(d.Of(ip("::ffff:198.51.100.7")), ""); // compared as they are
}

TEST_F(LearnAddrsTest, IgnoresErrorsQueriesAndOtherNames) {
    Destinations d({prof("a", {"example.com"}), prof("b", {"cdn.example.com"})});
    clock(d);
    EXPECT_TRUE(d.LearnAddrs(dnsMessage("play.example.com", {{1, 300, "198.51.100.7"}}, true, 3)).empty());
    EXPECT_TRUE(d.LearnAddrs(dnsMessage("play.example.com", {{1, 300, "198.51.100.7"}}, false)).empty());
    EXPECT_TRUE(
        d.LearnAddrs(dnsMessage("nobody.test", {{1, 300, "198.51.100.7"}}, true, 0, {"play.example.com"}))
            .empty());
    auto second =
        d.LearnAddrs(dnsMessage("play.example.com", {{1, 300, "198.51.100.8"}}, true, 0, {"nobody.test"}));
    EXPECT_EQ(second.size(), 1u);
    EXPECT_TRUE(d.LearnAddrs({}).empty());
}

TEST_F(LearnAddrsTest, NeverLearnsSpecialAddressesOrTheEdge) {
    Destinations d({prof("a", {"example.com"})}, {ip("203.0.113.9")});
    clock(d);
    auto got = d.LearnAddrs(dnsMessage("play.example.com", {{1, 300, "127.0.0.1"},
                                                            {1, 300, "0.0.0.0"},
                                                            {1, 300, "169.254.1.1"},
                                                            {1, 300, "224.0.0.1"},
                                                            {1, 300, "203.0.113.9"},
                                                            {28, 300, "::1"},
                                                            {28, 300, "fe80::1"},
                                                            {28, 300, "ff02::1"},
                                                            {28, 300, "::ffff:203.0.113.9"},
                                                            {28, 300, "::"},
                                                            {1, 300, "198.51.100.7"}}));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], ip("198.51.100.7"));
}

TEST_F(LearnAddrsTest, KeepsWhatItHadAtAFault) {
    Destinations d({prof("a", {"example.com"})});
    clock(d);
    auto m = dnsMessage("play.example.com", {{1, 300, "198.51.100.7"}, {1, 300, "198.51.100.8"}});
    m.resize(m.size() - 2); // the second record's data cut short
    auto got = d.LearnAddrs(m);
    ASSERT_EQ(got.size(), 1u);
}

TEST_F(LearnAddrsTest, CompressionLoopsAndOverrunsStop) {
    Destinations d({prof("a", {"example.com"})});
    clock(d);
    // The question name points at itself.
    std::vector<std::uint8_t> self = {0, 1, 0x81, 0x80, 0, 1, 0, 1, 0, 0, 0, 0, 0xc0, 12, 0, 1, 0, 1};
    EXPECT_TRUE(d.LearnAddrs(self).empty());
    // An answer name whose pointer points forward into itself.
    auto m = dnsMessage("play.example.com", {{1, 300, "198.51.100.7"}});
    std::size_t answerName = m.size() - 16;
    m[answerName] = 0xc0;
    m[answerName + 1] = std::uint8_t(answerName);
    EXPECT_TRUE(d.LearnAddrs(m).empty());
    // Two answers, counts larger than the message.
    auto big = dnsMessage("play.example.com", {{1, 300, "198.51.100.7"}});
    big[7] = 200;
    EXPECT_EQ(d.LearnAddrs(big).size(), 1u);
    // A label running past the end.
    std::vector<std::uint8_t> overrun = {0, 1, 0x81, 0x80, 0, 1, 0, 0, 0, 0, 0, 0, 60, 'a'};
    EXPECT_TRUE(d.LearnAddrs(overrun).empty());
}

TEST_F(LearnAddrsTest, CapsLearnedEntriesDroppingTheFirstToExpire) {
    Destinations d({prof("a", {"example.com"})});
    clock(d);
    for (std::uint32_t i = 0; i < Destinations::maxLearned; ++i) {
        Addr a = Addr::v4(198, 18, std::uint8_t(i >> 8), std::uint8_t(i));
        d.LearnAddrs(dnsMessage("play.example.com", {{1, 1800 + (i == 5 ? 0 : 100 + i), a.text()}}));
    }
    EXPECT_EQ(d.learnedCount(), Destinations::maxLearned);
    d.LearnAddrs(dnsMessage("play.example.com", {{1, 86400, "198.51.100.7"}}));
    EXPECT_EQ(d.learnedCount(), Destinations::maxLearned);
    EXPECT_EQ(d.Of(ip("198.18.0.5")), ""); // shortest lifetime went first
    EXPECT_EQ(d.Of(ip("198.18.0.6")), "a");
    EXPECT_EQ(d.Of(ip("198.51.100.7")), "a");
}

TEST_F(LearnAddrsTest, KeysLearnedFirstThenLongestPrefixThenOrder) {
    Destinations d({prof("wide", {"example.com"}, {"198.51.0.0/16"}), prof("narrow", {}, {"198.51.100.0/24"}),
                    prof("same", {}, {"198.51.0.0/16", "10.0.0.0/8"}), prof("v6", {}, {"2001:db8::/32"})});
    clock(d);
    EXPECT_EQ(d.Keys(ip("198.51.100.7")), (std::vector<std::string>{"narrow", "wide", "same"}));
    d.LearnAddrs(dnsMessage("play.example.com", {{1, 60, "198.51.100.7"}}));
    EXPECT_EQ(d.Keys(ip("198.51.100.7")), (std::vector<std::string>{"wide", "narrow", "same"}));
    now += std::chrono::seconds(1800);
    EXPECT_EQ(d.Keys(ip("198.51.100.7")), (std::vector<std::string>{"narrow", "wide", "same"}));
    EXPECT_EQ(d.Keys(ip("2001:db8::1")), (std::vector<std::string>{"v6"}));
    EXPECT_TRUE(d.Keys(ip("::ffff:198.51.100.7")).empty()); // an IPv4 range never holds IPv6
    EXPECT_TRUE(d.Keys(ip("192.0.2.1")).empty());
}

TEST(Destinations, RangesAreMaskedAndBadOnesSkipped) {
    Destinations d({prof("a", {}, {"10.1.2.3/16", "nonsense", "10.9.0.0/99"})});
    EXPECT_EQ(d.Of(ip("10.1.200.1")), "a");
    EXPECT_EQ(d.Of(ip("10.9.0.1")), "");
}

} // namespace
} // namespace kestrivon
