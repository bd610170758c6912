/*
 * Tests the checksum helpers, the request parser, the reply builder and the ping slots on packets
 * built in memory. The ping helper makes a well-formed request, which the parser table then varies
 * one property at a time. The slot test works on the process-wide counter, so it needs every slot
 * free when it starts and gives them all back.
 */
#include "kestrivon/direct/echo.h"

#include <gtest/gtest.h>

#include "kestrivon/direct/checksum.h"

namespace kestrivon {
namespace {

// type and frag go in before the checksums are taken, so a row that varies them is otherwise a
// valid packet and only that field can get it refused.
std::vector<std::uint8_t> ping(std::size_t payload, std::uint8_t type = 8, std::uint16_t frag = 0) {
    std::vector<std::uint8_t> p(28 + payload, 0);
    p[0] = 0x45;
    store16(&p[2], std::uint16_t(p.size()));
    store16(&p[6], frag);
    p[8] = 64;
    p[9] = 1;
    p[12] = 10, p[13] = 0, p[14] = 0, p[15] = 2;
    p[16] = 192, p[17] = 0, p[18] = 2, p[19] = 1;
    store16(&p[10], checksum({p.data(), 20}));
    p[20] = type;
    store16(&p[24], 0x4242);
    store16(&p[26], 7);
    for (std::size_t i = 0; i < payload; ++i)
        p[28 + i] = std::uint8_t(i);
    store16(&p[22], checksum({p.data() + 20, 8 + payload}));
    return p;
}

// The empty input sums to 0, whose complement is 0xffff. Four 0xff bytes add up to 0x1fffe, fold
// to 0xffff and give 0.
TEST(Checksum, KnownValues) {
    struct Row {
        std::vector<std::uint8_t> bytes;
        std::uint16_t sum;
    };
    const Row rows[] = {
        {{}, 0xffff},
        {{0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7}, 0x220d}, // RFC 1071's example, complemented
        {{0x45, 0x00, 0x00, 0x73, 0x00, 0x00, 0x40, 0x00, 0x40, 0x11,
          0x00, 0x00, 0xc0, 0xa8, 0x00, 0x01, 0xc0, 0xa8, 0x00, 0xc7},
         0xb861},
        {{0xab}, 0x54ff}, // odd last byte padded with zero
        {{0xff, 0xff, 0xff, 0xff}, 0x0000},
    };
    for (const Row& r : rows)
        EXPECT_EQ(checksum(r.bytes), r.sum);
}

// Replaces bytes 2 to 5 and expects the update from the old and new bytes alone to match a full
// recomputation. The new words are 0xffff and 0x0000, the two forms of zero in ones' complement,
// where such an update can easily go wrong.
TEST(Checksum, AdjustMatchesRecomputing) {
    std::vector<std::uint8_t> data{0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0};
    std::uint16_t field = checksum(data);
    std::vector<std::uint8_t> before(data.begin() + 2, data.begin() + 6);
    std::vector<std::uint8_t> after{0xff, 0xff, 0x00, 0x00};
    std::copy(after.begin(), after.end(), data.begin() + 2);
    EXPECT_EQ(checksumAdjust(field, before, after), checksum(data));
}

TEST(EchoRequest, Table) {
    struct Row {
        const char* name;
        std::vector<std::uint8_t> packet;
        bool echo;
    };
    // ping(4) is 32 bytes long. A total of 27 is one short of the 28 bytes of headers, and 100
    // runs past the buffer. These edits leave the checksums stale, which does not matter as
    // echoRequest does not verify them.
    auto shortTotal = ping(4);
    store16(&shortTotal[2], 27);
    auto longTotal = ping(4);
    store16(&longTotal[2], 100);
    auto v6 = ping(4);
    v6[0] = 0x60;
    auto udp = ping(4);
    udp[9] = 17;
    auto code1 = ping(4);
    code1[21] = 1;
    auto padded = ping(4);
    padded.resize(padded.size() + 10); // link padding beyond the total length is fine
    const Row rows[] = {
        {"plain", ping(16), true},
        {"empty payload", ping(0), true},
        {"reply", ping(4, 0), false},
        {"more fragments", ping(4, 8, 0x2000), false},
        {"fragment offset", ping(4, 8, 0x0001), false},
        {"dont fragment is fine", ping(4, 8, 0x4000), true},
        {"total below header + 8", shortTotal, false},
        {"total above the packet", longTotal, false},
        {"ipv6", v6, false},
        {"udp", udp, false},
        {"code 1", code1, false},
        {"too short", std::vector<std::uint8_t>(19, 0x45), false},
        {"padded", padded, true},
    };
    for (const Row& r : rows) {
        auto e = echoRequest(r.packet);
        EXPECT_EQ(bool(e), r.echo) << r.name;
        if (e) {
            EXPECT_EQ(e->src, Addr::v4(10, 0, 0, 2)) << r.name;
            EXPECT_EQ(e->dst, Addr::v4(192, 0, 2, 1)) << r.name;
            // The size must follow the total length field, not the buffer: the padded row has 42
            // bytes but a total of 32, so icmp is 12.
            EXPECT_EQ(e->icmp.size(), load16(&r.packet[2]) - 20u) << r.name;
        }
    }
}

// The addresses passed in are those of the request, so the reply must carry them swapped.
TEST(EchoReply, Layout) {
    // Covers an empty payload and odd lengths, where the checksum has to pad the last byte.
    for (std::size_t n : {0, 1, 5, 56}) {
        std::vector<std::uint8_t> payload(n);
        for (std::size_t i = 0; i < n; ++i)
            payload[i] = std::uint8_t(0xa0 + i);
        auto r = echoReply(Addr::v4(10, 0, 0, 2), Addr::v4(192, 0, 2, 1), 0x4242, 7, 55, payload);
        ASSERT_EQ(r.size(), 28 + n);
        EXPECT_EQ(r[0], 0x45);
        EXPECT_EQ(load16(&r[2]), 28 + n);
        EXPECT_EQ(load16(&r[4]), 0);
        EXPECT_EQ(load16(&r[6]), 0);
        EXPECT_EQ(r[8], 55);
        EXPECT_EQ(r[9], 1);
        EXPECT_EQ(Addr::fromBytes({&r[12], 4}), Addr::v4(192, 0, 2, 1));
        EXPECT_EQ(Addr::fromBytes({&r[16], 4}), Addr::v4(10, 0, 0, 2));
        // Data that includes its own correct checksum sums to 0xffff, so the complement is 0.
        EXPECT_EQ(checksum({r.data(), 20}), 0) << "header checksum";
        EXPECT_EQ(r[20], 0);
        EXPECT_EQ(r[21], 0);
        EXPECT_EQ(checksum({r.data() + 20, 8 + n}), 0) << "ICMP checksum, n=" << n;
        EXPECT_EQ(load16(&r[24]), 0x4242);
        EXPECT_EQ(load16(&r[26]), 7);
        EXPECT_TRUE(std::equal(payload.begin(), payload.end(), r.begin() + 28));
    }
}

// The refused take must leave the count at the maximum, and a slot given back must be usable
// again. Ending at 0 after maxPings returns shows that the refusal kept nothing.
TEST(PingSlots, SixtyFifthIsRefused) {
    int taken = 0;
    while (takePingSlot())
        ++taken;
    EXPECT_EQ(taken, maxPings);
    EXPECT_EQ(pingsInProgress(), maxPings);
    givePingSlot();
    EXPECT_TRUE(takePingSlot());
    for (int i = 0; i < maxPings; ++i)
        givePingSlot();
    EXPECT_EQ(pingsInProgress(), 0);
}

} // namespace
} // namespace kestrivon
