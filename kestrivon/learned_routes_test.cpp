/*
 * Checks that routes follow the learned addresses, by filling real destinations up to their cap
 * and looking at a fake adapter's route set. Each learn builds a DNS answer, lets the destinations
 * take its address and passes the result straight to the routes' update, so an eviction is handled
 * in the same step. Time comes from a settable clock, so expiry needs no waiting.
 */
#include "kestrivon/learned_routes.h"

#include <gtest/gtest.h>

#include <set>

#include "kestrivon/packet_test_support.h"

namespace kestrivon {
namespace {

using test::dnsMessage;

// Records the routes as the system would hold them.
class RouteTable final : public Adapter {
public:
    // Prefixes as text. A repeated add or the delete of an absent route changes nothing and still
    // succeeds.
    std::set<std::string> routes;
    std::uint64_t luid() const override { return 1; }
    Error SetAddress(const Prefix&) override { return {}; }
    Error AddRoute(const Prefix& p) override {
        routes.insert(p.String());
        return {};
    }
    Error DeleteRoute(const Prefix& p) override {
        routes.erase(p.String());
        return {};
    }
    int BatchSize() const override { return 1; }
    Result<std::size_t> Read(std::span<std::vector<std::uint8_t>>, std::span<std::size_t>) override {
        return Error("closed");
    }
    Error Write(std::span<const std::uint8_t>) override { return {}; }
    void Close() override {}
};

// Distinct for 0 to 65535: the high byte goes third and the low byte fourth, so 258 ends in 1.2.
Addr nth(int i) {
    return Addr::v4(100, 64, std::uint8_t(i >> 8), std::uint8_t(i));
}

struct LearnedRoutesTest : testing::Test {
    Profile profile() {
        Profile p;
        p.Key = "g";
        p.Domains = {"example.com"};
        return p;
    }
    Destinations dest{{profile()}};
    Destinations::Clock::time_point now = Destinations::Clock::time_point() + std::chrono::hours(1000);
    RouteTable table;
    // Declared after dest and table because it is bound to both.
    LearnedRoutes routes{table, dest};

    LearnedRoutesTest() {
        dest.setClock([this] { return now; });
    }
    void learn(int i, std::uint32_t ttl) {
        routes.update(dest.LearnAddrs(dnsMessage("play.example.com", {{1, ttl, nth(i).String()}})));
    }
    bool routed(int i) { return table.routes.contains(nth(i).String() + "/32"); }
};

// What the destinations evict for room loses its route, and nothing else
// does: every address still learned keeps its route.
TEST_F(LearnedRoutesTest, EvictionsOfTheDestinationsRemoveTheirRoutes) {
    const int cap = int(Destinations::kMaxLearned);
    for (int i = 0; i < cap; ++i)
        learn(i, i == 7 ? 1800 : 3600); // 7 expires first
    ASSERT_EQ(table.routes.size(), std::size_t(cap));
    // One address over the cap: the destinations must drop one, and 7 is the nearest to expiry.
    // Its route goes in the same update that adds the new one, so the count stays at cap.
    learn(cap, 3600);
    EXPECT_FALSE(routed(7));
    EXPECT_FALSE(dest.learned(nth(7)));
    EXPECT_TRUE(routed(cap));
    for (int i = 0; i <= cap; ++i) {
        if (dest.learned(nth(i))) {
            ASSERT_TRUE(routed(i)) << nth(i).String();
        }
    }
    EXPECT_EQ(table.routes.size(), std::size_t(cap));
}

// Expired addresses keep their routes until room is needed; then they go
// before any address that is still learned, oldest first.
TEST_F(LearnedRoutesTest, ExpiredAddressesGiveWayFirst) {
    const int cap = int(Destinations::kMaxLearned);
    for (int i = 0; i < 10; ++i)
        learn(i, 1800);
    now += std::chrono::seconds(1801);
    dest.Forget();
    EXPECT_TRUE(routed(0)) << "an expired address keeps its route";
    // Adds cap - 7 live addresses beside the 10 expired ones, 3 more than fit. The routes of 0, 1
    // and 2 go, as the oldest expired, and 3 stays.
    for (int i = 10; i < cap + 3; ++i)
        learn(i, 3600);
    EXPECT_EQ(table.routes.size(), std::size_t(cap));
    EXPECT_FALSE(routed(0));
    EXPECT_FALSE(routed(2));
    EXPECT_TRUE(routed(3));
    for (int i = 10; i < cap + 3; ++i)
        ASSERT_TRUE(routed(i)) << i;
}

} // namespace
} // namespace kestrivon
