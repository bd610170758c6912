#include "kestrivon/direct/direct_path.h"
#include "kestrivon/direct/stack.h"

#include <gtest/gtest.h>

namespace kestrivon {
namespace {

TEST(Target, Table) {
    struct Row {
        const char* addr;
        std::uint16_t port;
        const char* want;
    };
    const Row rows[] = {
        {"192.0.2.1", 443, "192.0.2.1:443"},
        {"0.0.0.0", 0, "0.0.0.0:0"},
        {"2001:db8::1", 53, "[2001:db8::1]:53"},
        {"::ffff:192.0.2.1", 80, "[::ffff:192.0.2.1]:80"},
        {"::", 65535, "[::]:65535"},
    };
    for (const Row& r : rows) {
        auto a = ParseAddr(r.addr);
        ASSERT_TRUE(a.ok()) << r.addr;
        EXPECT_EQ(target(r.port, *a), r.want);
    }
}

TEST(NewDirect, RefusesWithoutWriteOrWithABadMtu) {
    DirectOptions o;
    auto p = NewDirect(o);
    ASSERT_FALSE(p.ok());
    EXPECT_EQ(p.error().text(), "kestrivon: direct: no write function");
    o.write = [](std::span<const std::uint8_t>) {};
    o.mtu = 100;
    EXPECT_FALSE(NewDirect(o).ok());
}

TEST(NewDirect, PlatformEchoGivesNoReplyAndCloseIsQuick) {
    std::atomic<int> written{0};
    DirectOptions o;
    o.write = [&](std::span<const std::uint8_t>) { ++written; };
    auto p = NewDirect(o);
    ASSERT_TRUE(p.ok()) << p.error().text();
    std::vector<std::uint8_t> ping(28, 0);
    ping[0] = 0x45;
    ping[3] = 28;
    ping[8] = 64;
    ping[9] = 1;
    ping[20] = 8;
    (*p)->Inject(ping);
    (*p)->Inject({});
    (*p)->Close();
    EXPECT_EQ(written.load(), 0);
    EXPECT_EQ(pingsInProgress(), 0);
}

// The stack's timer thread runs while a path is open and is stopped and
// joined once the last one closes, so nothing of it is left running at exit;
// a new path starts it again.
TEST(NewDirect, LastClosedPathStopsTheStack) {
    DirectOptions o;
    o.write = [](std::span<const std::uint8_t>) {};
    for (int round = 0; round < 2; ++round) {
        auto a = NewDirect(o);
        auto b = NewDirect(o);
        ASSERT_TRUE(a.ok() && b.ok());
        EXPECT_TRUE(direct::Stack::running());
        (*a)->Close();
        a->reset();
        EXPECT_TRUE(direct::Stack::running()) << "b still uses it";
        (*b)->Close();
        b->reset();
        EXPECT_FALSE(direct::Stack::running()) << "round " << round;
    }
}

} // namespace
} // namespace kestrivon
