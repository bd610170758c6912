#include "kestrivon/os/default_route_watch.h"

#include <gtest/gtest.h>

#include <mutex>
#include <utility>
#include <vector>

#include "kestrivon/os/dial.h"
#include "kestrivon/os/host_route.h"

namespace kestrivon {
namespace {

// A routing table played by the test: the index it gives and how often it
// was read.
struct Table {
    std::mutex mu;
    Result<std::uint32_t> index{Error("no default route")};
    int reads = 0;
    DefaultRouteWatch::Reader reader() {
        return [this] {
            std::lock_guard lock(mu);
            ++reads;
            return index;
        };
    }
    void set(Result<std::uint32_t> i) {
        std::lock_guard lock(mu);
        index = std::move(i);
    }
};

TEST(DefaultRouteWatch, KeepsTheIndexAndTellsListenersOfEachChange) {
    Table t;
    t.set(3u);
    DefaultRouteWatch w(t.reader());
    std::vector<std::uint32_t> told;
    auto id = w.listen([&](std::uint32_t i) { told.push_back(i); });
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(*w.index(), 3u);
    EXPECT_EQ(t.reads, 1) << "reads only when refreshed";

    struct Step {
        Result<std::uint32_t> table;
        bool ok;
        std::uint32_t index;
        std::vector<std::uint32_t> told;
    };
    const Step steps[] = {
        {3u, true, 3, {}},                          // a notice without a change
        {7u, true, 7, {7}},                         // moved
        {Error("no default route"), false, 0, {7}}, // gone: nothing to follow
        {7u, true, 7, {7, 7}},                      // back
    };
    for (const Step& s : steps) {
        t.set(s.table);
        w.refresh();
        auto i = w.index();
        ASSERT_EQ(i.ok(), s.ok);
        if (s.ok) {
            EXPECT_EQ(*i, s.index);
        }
        EXPECT_EQ(told, s.told);
    }
    w.unlisten(id);
    t.set(9u);
    w.refresh();
    EXPECT_EQ(told.size(), 2u);
}

// The dial reads the kept index: a burst of new flows never reads the
// routing table.
TEST(DefaultRouteWatch, DialsDoNotReadTheRoutingTable) {
    auto dial = defaultInterfaceDial(0);
    DialContext later;
    later.connectLater = true;
    (void)dial(later, "udp", "127.0.0.1:9"); // the first one starts the watch
    std::uint64_t before = defaultIndexReads();
    for (int i = 0; i < 200; ++i)
        (void)dial(later, i % 2 ? "udp" : "tcp", "127.0.0.1:9");
    // A route change elsewhere on the machine may cost a read, never one per dial.
    EXPECT_LE(defaultIndexReads() - before, 2u);
}

TEST(InterfaceProtector, BindsAgainWhenTheDefaultRouteMoves) {
    Table t;
    auto watch = std::make_unique<DefaultRouteWatch>(t.reader());
    DefaultRouteWatch* w = watch.get();
    std::mutex mu;
    std::vector<std::pair<SocketHandle, std::uint32_t>> binds;
    InterfaceProtector p(std::move(watch), [&](SocketHandle s, std::uint32_t i) {
        std::lock_guard lock(mu);
        binds.emplace_back(s, i);
        return s != 99; // the system refuses socket 99
    });
    using Binds = std::vector<std::pair<SocketHandle, std::uint32_t>>;

    EXPECT_TRUE(p.protect(10)) << "no default route yet: left as it is";
    EXPECT_EQ(binds, Binds{});
    t.set(4u);
    w->refresh();
    EXPECT_EQ(binds, (Binds{{10, 4}}));
    EXPECT_TRUE(p.protect(11));
    EXPECT_FALSE(p.protect(99));
    binds.clear();
    t.set(5u);
    w->refresh();
    EXPECT_EQ(binds, (Binds{{10, 5}, {11, 5}}));

    p.stop();
    binds.clear();
    t.set(6u);
    w->refresh();
    EXPECT_EQ(binds, Binds{}) << "forgotten sockets are never touched";
    EXPECT_FALSE(p.protect(12));
}

} // namespace
} // namespace kestrivon
