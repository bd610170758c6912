/*
 * Checks the table parser on hand-built bytes and the name cache on a fake system. The parser
 * tests vary row layout, row count and length. The cache tests change the fake's maps between
 * calls to Owners::of and count name lookups to tell a cached answer from a new one.
 */
#include "kestrivon/os/owners.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "kestrivon/packet_test_support.h"

namespace kestrivon {
namespace {

// An owner table as the system lays it out: count, then rows.
std::vector<std::uint8_t> table(std::size_t rowSize, std::size_t portOff, std::size_t pidOff,
                                std::vector<std::pair<std::uint16_t, std::uint32_t>> rows,
                                std::uint32_t count = ~0u) {
    // Filler other than zero makes a read at a wrong offset yield a wrong port or pid instead of a
    // harmless-looking 0.
    std::vector<std::uint8_t> t(4 + rows.size() * rowSize, 0xee);
    // The default ~0u stands for the true number of rows; another value lets the header disagree
    // with the bytes that follow.
    std::uint32_t n = count == ~0u ? std::uint32_t(rows.size()) : count;
    std::memcpy(t.data(), &n, 4);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto* row = t.data() + 4 + i * rowSize;
        row[portOff] = std::uint8_t(rows[i].first >> 8);
        row[portOff + 1] = std::uint8_t(rows[i].first);
        row[portOff + 2] = row[portOff + 3] = 0; // the rest of the port field
        std::memcpy(row + pidOff, &rows[i].second, 4);
    }
    return t;
}

TEST(FindInTable, TcpAndUdpLayouts) {
    auto tcp = table(24, 8, 20, {{80, 11}, {50000, 4242}, {50000, 7}});
    EXPECT_EQ(findInTable(tcp, 24, 8, 20, 50000), 4242u); // the first matching row
    EXPECT_EQ(findInTable(tcp, 24, 8, 20, 81), 0u);
    auto udp = table(12, 4, 8, {{53, 1}, {3478, 99}});
    EXPECT_EQ(findInTable(udp, 12, 4, 8, 3478), 99u);
}

TEST(FindInTable, CountLargerThanTheBytesStopsAtTheEnd) {
    auto t = table(12, 4, 8, {{1, 5}}, 1000);
    EXPECT_EQ(findInTable(t, 12, 4, 8, 1), 5u);
    EXPECT_EQ(findInTable(t, 12, 4, 8, 2), 0u);
    // Ten bytes hold the count and 6 of the row's 12 bytes, so 4 + 12 > 10 stops the scan before
    // the row is read.
    t.resize(10); // a row cut short
    EXPECT_EQ(findInTable(t, 12, 4, 8, 1), 0u);
    EXPECT_EQ(findInTable({}, 12, 4, 8, 1), 0u);
}

// Answers from maps that a test may edit at any point. A pid absent from starts or names reads as
// 0 or an empty string, which are the interface's values for unknown.
struct FakeOwners : SocketOwners {
    std::map<std::uint16_t, std::uint32_t> ports;
    std::map<std::uint32_t, std::uint64_t> starts;
    std::map<std::uint32_t, std::string> names;
    int nameLookups = 0;
    std::uint32_t pidOf(std::uint8_t, std::uint16_t port) override {
        return ports.count(port) ? ports[port] : 0;
    }
    std::uint64_t startTime(std::uint32_t pid) override { return starts[pid]; }
    std::string exeName(std::uint32_t pid) override {
        ++nameLookups;
        return names[pid];
    }
};

TEST(Owners, CachedByPidAndStartTime) {
    auto sys = std::make_unique<FakeOwners>();
    // The raw pointer stays valid after the move below, because Owners then holds the same object;
    // it must not be used once o is gone.
    auto* f = sys.get();
    f->ports[5000] = 42;
    f->starts[42] = 100;
    f->names[42] = "game.exe";
    Owners o(std::move(sys));
    auto b = test::packet(protoUdp, "10.0.0.2", 5000, "198.51.100.7", 3478);
    auto p = *Parse(b);
    EXPECT_EQ(o.of(p), "game.exe");
    EXPECT_EQ(o.of(p), "game.exe");
    // The second call was answered from the cache, under the key (42, 100).
    EXPECT_EQ(f->nameLookups, 1);
    // The pid is reused by another program.
    f->starts[42] = 200;
    // The new start time makes the key (42, 200), so the old entry remains in the map but is not
    // found.
    f->names[42] = "other.exe";
    EXPECT_EQ(o.of(p), "other.exe");
    // No start time: named, not cached.
    f->starts[42] = 0;
    o.of(p);
    o.of(p);
    // One lookup for each of the two cached names, then two more because start time 0 bypasses the
    // cache.
    EXPECT_EQ(f->nameLookups, 4);
    // No owner, or not TCP/UDP.
    auto none = test::packet(protoUdp, "10.0.0.2", 5001, "198.51.100.7", 3478);
    EXPECT_EQ(o.of(*Parse(none)), "");
    // ICMP has no ports; of() returns on the protocol before it asks for a pid.
    auto icmp = test::packet(protoIcmp, "10.0.0.2", 0, "198.51.100.7", 0);
    EXPECT_EQ(o.of(*Parse(icmp)), "");
}

// Pid and start time stay the same throughout, so a cached empty name would hide the one that
// appears later.
TEST(Owners, EmptyNamesAreNotCached) {
    auto sys = std::make_unique<FakeOwners>();
    auto* f = sys.get();
    f->ports[5000] = 42;
    f->starts[42] = 1;
    Owners o(std::move(sys));
    auto b = test::packet(protoTcp, "10.0.0.2", 5000, "198.51.100.7", 443);
    EXPECT_EQ(o.of(*Parse(b)), "");
    f->names[42] = "late.exe";
    EXPECT_EQ(o.of(*Parse(b)), "late.exe");
}

} // namespace
} // namespace kestrivon
