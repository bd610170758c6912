/*
 * Tests prefix parsing with masking, the per-family address check of raw packets, and endpoint
 * parsing. The prefix cases run as a table in which a null result marks text the parser must
 * refuse. The packets are bare headers with little more than the version nibble and single address
 * bytes set.
 */
#include "kestrivon/wg/allowed_ips.h"

#include <gtest/gtest.h>

#include "kestrivon/wg/device.h"

namespace kestrivon::wg {
namespace {

struct PrefixCase {
    const char* text;
    const char* parsed; // nullptr: refused
};

class PrefixTable : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(PrefixTable, ParsesAndMasks) {
    auto p = ParsePrefix(GetParam().text);
    if (!GetParam().parsed) {
        EXPECT_FALSE(p) << GetParam().text;
    } else {
        ASSERT_TRUE(p) << GetParam().text;
        AllowedIps a;
        a.add(*p);
        // The same prefix goes in twice to show that a repeat leaves one entry.
        a.add(*p);
        ASSERT_EQ(a.list().size(), 1u);
        EXPECT_EQ(a.list()[0].text(), GetParam().parsed);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrefixTable,
    ::testing::Values(PrefixCase{"0.0.0.0/0", "0.0.0.0/0"}, PrefixCase{"10.1.2.3/16", "10.1.0.0/16"},
                      PrefixCase{"10.1.2.3/21", "10.1.0.0/21"}, PrefixCase{"10.1.2.3/32", "10.1.2.3/32"},
                      PrefixCase{"2001:db8::1/32", "2001:db8::/32"}, PrefixCase{"::/0", "::/0"},
                      PrefixCase{"10.0.0.0/33", nullptr}, PrefixCase{"2001:db8::/129", nullptr},
                      PrefixCase{"10.0.0.0", nullptr}, PrefixCase{"10.0.0.0/", nullptr},
                      PrefixCase{"word/8", nullptr}, PrefixCase{"10.0.0.0/8x", nullptr},
                      PrefixCase{"10.0.0.0/-0", nullptr}, PrefixCase{"10.0.0.0/08", nullptr}));

TEST(AllowedIps, ChecksSourceAndDestinationByFamily) {
    AllowedIps a;
    a.add(*ParsePrefix("0.0.0.0/0"));
    std::vector<std::uint8_t> v4(20, 0), v6(40, 0);
    v4[0] = 0x45;
    v6[0] = 0x60;
    EXPECT_TRUE(a.allowsSource(v4));
    EXPECT_TRUE(a.allowsDestination(v4));
    EXPECT_FALSE(a.allowsSource(v6)); // only IPv4 through this peer
    EXPECT_FALSE(a.allowsDestination(std::vector<std::uint8_t>(19, 0x45)));
    AllowedIps narrow;
    narrow.add(*ParsePrefix("10.0.0.0/8"));
    v4[12] = 10;
    v4[16] = 11;
    EXPECT_TRUE(narrow.allowsSource(v4));
    EXPECT_FALSE(narrow.allowsDestination(v4));
}

TEST(Endpoint, ParsesLiteralsOnly) {
    EXPECT_EQ(parseEndpoint("1.2.3.4:51820")->port(), 51820);
    EXPECT_TRUE(parseEndpoint("[2001:db8::1]:443")->address().is_v6());
    EXPECT_TRUE(parseEndpoint("[::ffff:1.2.3.4]:9")->address().is_v4()); // mapped: sent over IPv4
    for (const char* bad : {"1.2.3.4", "1.2.3.4:0", "1.2.3.4:70000", "2001:db8::1:443", "[2001:db8::1]",
                            "edge.example:51820", ":51820", "[::1]x9"})
        EXPECT_FALSE(parseEndpoint(bad)) << bad;
}

} // namespace
} // namespace kestrivon::wg
