#include "kestrivon/count.h"

#include <gtest/gtest.h>

#include "kestrivon/observe.h"
#include "kestrivon/packet_test_support.h"

namespace kestrivon {
namespace {

using namespace std::chrono_literals;

struct CounterTest : testing::Test {
    Counter c;
    Counter::Clock::time_point now = Counter::Clock::time_point() + 1000h;
    CounterTest() {
        c.setClock([this] { return now; });
    }
};

TEST_F(CounterTest, FirstAddStartsTheFirstWindow) {
    c.Add("game.exe", "a", true, 100);
    EXPECT_EQ(c.Rates(), std::make_pair(std::int64_t(0), std::int64_t(0)));
}

struct RollCase {
    std::chrono::milliseconds addAt, ratesAt;
    std::int64_t up;
};

TEST_F(CounterTest, RollTable) {
    for (auto rc : {RollCase{500ms, 1200ms, 100}, RollCase{500ms, 999ms, 0}, RollCase{500ms, 2500ms, 0},
                    RollCase{0ms, 1999ms, 100}, RollCase{0ms, 2000ms, 0}}) {
        Counter k;
        auto t0 = now;
        auto t = t0;
        k.setClock([&] { return t; });
        k.Rates(); // window begins at t0
        t = t0 + rc.addAt;
        k.Add("", "", true, 100);
        t = t0 + rc.ratesAt;
        EXPECT_EQ(k.Rates().first, rc.up) << rc.addAt.count() << " " << rc.ratesAt.count();
    }
}

TEST_F(CounterTest, SnapshotLargestFirstAndTotalsStay) {
    c.Add("a.exe", "p", true, 10);
    c.Add("b.exe", "p", false, 50);
    c.Add("a.exe", "p", false, 5);
    c.Add("", "", true, 1);
    now += 5s;
    c.Rates();
    auto rows = c.Snapshot();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (Usage{"b.exe", "p", 0, 50}));
    EXPECT_EQ(rows[1], (Usage{"a.exe", "p", 10, 5}));
    EXPECT_EQ(rows[2], (Usage{"", "", 1, 0}));
}

Packet parsed(std::vector<std::uint8_t>& b) {
    return *Parse(b);
}

TEST(Watchable, Table) {
    struct W {
        std::uint8_t proto;
        const char* dst;
        std::uint16_t port;
        bool want;
    } cases[] = {
        {protoUdp, "198.51.100.7", 3478, true},  {protoUdp, "198.51.100.7", 443, false},
        {protoUdp, "192.168.1.10", 3478, false}, {protoIcmp, "198.51.100.7", 0, false},
        {protoTcp, "10.1.1.1", 3478, false},     {protoTcp, "172.20.0.1", 3478, false},
        {protoTcp, "172.32.0.1", 3478, true},    {protoUdp, "255.255.255.255", 9, false},
        {protoUdp, "224.0.0.1", 9, false},       {protoUdp, "127.0.0.1", 9, false},
        {protoUdp, "169.254.0.1", 9, false},     {protoUdp, "fd00::1", 9, false},
        {protoUdp, "2001:db8::1", 9, true},      {protoUdp, "::ffff:192.168.1.1", 9, false},
        {protoUdp, "198.51.100.7", 5353, false}, {protoUdp, "198.51.100.7", 0, false},
        {protoTcp, "198.51.100.7", 80, false},   {protoUdp, "198.51.100.7", 123, false},
        {protoUdp, "198.51.100.7", 1900, false}, {protoTcp, "198.51.100.7", 853, false},
        {protoUdp, "198.51.100.7", 53, false},
    };
    for (auto& c : cases) {
        std::string src = std::string(c.dst).find(':') != std::string::npos ? "2001:db8::2" : "10.0.0.2";
        auto b = test::packet(c.proto, src, 1000, c.dst, c.port);
        EXPECT_EQ(Watchable(parsed(b)), c.want) << c.dst << " " << c.port;
    }
}

TEST(PrefixOf, MasksAndUnmaps) {
    EXPECT_EQ(prefixOf(test::ip("203.0.113.77")).text(), "203.0.113.0/24");
    EXPECT_EQ(prefixOf(test::ip("::ffff:203.0.113.77")).text(), "203.0.113.0/24");
    EXPECT_EQ(prefixOf(test::ip("2001:db8:1:2::1")).text(), "2001:db8:1::/48");
}

struct ObserverTest : testing::Test {
    Observer::Clock::time_point now = Observer::Clock::time_point() + std::chrono::seconds(1700000000);
    Observer o{[this] { return now; }};
};

TEST_F(ObserverTest, GroupsByPrefixAndOrdersByBytes) {
    auto a = test::packet(protoUdp, "10.0.0.2", 1, "203.0.113.5", 3478, 10);
    auto b = test::packet(protoUdp, "10.0.0.2", 2, "203.0.113.77", 3478, 100);
    auto c = test::packet(protoTcp, "10.0.0.2", 3, "198.51.100.1", 3478, 500);
    o.Add("game.exe", "", true, parsed(a));
    o.Add("game.exe", "", false, parsed(b));
    o.Add("game.exe", "p", true, parsed(c));
    o.Add("", "", true, parsed(c)); // an unknown app is not observed
    now += std::chrono::seconds(300);
    auto r = o.Take();
    EXPECT_EQ(r.Since, 1700000000);
    EXPECT_EQ(r.Until, 1700000300);
    ASSERT_EQ(r.Rows.size(), 2u);
    EXPECT_EQ(r.Rows[0],
              (Observation{"game.exe", "tcp", 3478, "198.51.100.0/24", "p", 1, std::int64_t(c.size()), 1}));
    EXPECT_EQ(r.Rows[1], (Observation{"game.exe", "udp", 3478, "203.0.113.0/24", "", 2,
                                      std::int64_t(a.size() + b.size()), 1}));
    auto again = o.Take();
    EXPECT_TRUE(again.Rows.empty());
    EXPECT_EQ(again.Since, r.Until);
}

TEST_F(ObserverTest, CapCountsExistingRowsAndDropsNewOnes) {
    auto p = test::packet(protoUdp, "10.0.0.2", 1, "203.0.113.5", 1, 0);
    for (std::size_t i = 0; i < Observer::maxRows; ++i) {
        auto b = test::packet(protoUdp, "10.0.0.2", 1, "203.0.113.5", std::uint16_t(1000 + i));
        o.Add("game.exe", "", false, parsed(b));
    }
    auto first = test::packet(protoUdp, "10.0.0.2", 1, "203.0.113.5", 1000);
    o.Add("game.exe", "", false, parsed(first));
    o.Add("game.exe", "", false, parsed(p)); // a new key
    auto r = o.Take();
    EXPECT_EQ(r.Dropped, 1);
    EXPECT_EQ(r.Rows.size(), Observer::maxRows);
    std::int64_t packets = 0;
    for (auto& row : r.Rows)
        packets += row.Packets;
    EXPECT_EQ(packets, std::int64_t(Observer::maxRows) + 1);
    EXPECT_EQ(o.Take().Dropped, 0);
}

} // namespace
} // namespace kestrivon
