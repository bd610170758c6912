#include "kestrivon/addr.h"

#include <gtest/gtest.h>

namespace kestrivon {
namespace {

// text, then the value as text() gives it or the error text.
struct ParseCase {
    const char* text;
    const char* want;
};

TEST(ParsePrefix, StrictLengths) {
    const ParseCase cases[] = {
        {"10.1.2.3/16", "10.1.2.3/16"},
        {"10.0.0.0/0", "10.0.0.0/0"},
        {"2001:db8::1/32", "2001:db8::1/32"},
        {"::/0", "::/0"},
        {"10.0.0.0", "ParsePrefix: no '/'"},
        {"10.0.0.0/", "ParsePrefix: bad bits after slash"},
        {"10.0.0.0/00", "ParsePrefix: bad bits after slash"},
        {"10.0.0.0/08", "ParsePrefix: bad bits after slash"},
        {"10.0.0.0/-0", "ParsePrefix: bad bits after slash"},
        {"10.0.0.0/+8", "ParsePrefix: bad bits after slash"},
        {"10.0.0.0/8x", "ParsePrefix: bad bits after slash"},
        {"10.0.0.0/99999999999", "ParsePrefix: bad bits after slash"},
        {"10.0.0.0/33", "ParsePrefix: prefix length out of range"},
        {"2001:db8::/129", "ParsePrefix: prefix length out of range"},
        {"word/8", "ParsePrefix: not an IPv4 address"},
    };
    for (auto& c : cases) {
        auto p = ParsePrefix(c.text);
        EXPECT_EQ(p ? p->text() : p.error().text(), c.want) << c.text;
    }
}

TEST(ParseAddrPort, StrictPorts) {
    const ParseCase cases[] = {
        {"203.0.113.9:51820", "203.0.113.9:51820"},
        {"[2001:db8::1]:1", "[2001:db8::1]:1"},
        {"203.0.113.9:65535", "203.0.113.9:65535"},
        {"203.0.113.9:0", "invalid port after host"},
        {"203.0.113.9:00", "invalid port after host"},
        {"203.0.113.9:051820", "invalid port after host"},
        {"203.0.113.9:-1", "invalid port after host"},
        {"203.0.113.9:+1", "invalid port after host"},
        {"203.0.113.9:65536", "invalid port after host"},
        {"203.0.113.9:", "invalid port after host"},
        {"203.0.113.9", "not an ip:port"},
        {"2001:db8::1:51820", "IPv6 address without brackets"},
        {"[203.0.113.9]:51820", "IPv4 address in brackets"},
    };
    for (auto& c : cases) {
        auto a = ParseAddrPort(c.text);
        EXPECT_EQ(a ? a->text() : a.error().text(), c.want) << c.text;
    }
}

TEST(Prefix, MaskedAndContains) {
    auto p = ParsePrefix("10.1.2.3/12")->masked();
    EXPECT_EQ(p.text(), "10.0.0.0/12");
    EXPECT_TRUE(p.contains(*ParseAddr("10.15.255.255")));
    EXPECT_FALSE(p.contains(*ParseAddr("10.16.0.0")));
    EXPECT_FALSE(p.contains(*ParseAddr("::ffff:10.1.2.3"))); // another family
    EXPECT_TRUE(ParsePrefix("::/0")->contains(*ParseAddr("2001:db8::1")));
}

} // namespace
} // namespace kestrivon
