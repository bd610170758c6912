#include "kestrivon/direct/ack_thin.h"

#include <gtest/gtest.h>

#include "kestrivon/direct/checksum.h"
#include "kestrivon/direct/packet_test_support.h"

namespace kestrivon::direct {
namespace {

using test::PacketShape;

// A segment from the stack towards the application, with its ACK number.
std::vector<std::uint8_t> segment(const Addr& src, std::uint16_t dstPort, std::uint32_t ack,
                                  std::uint8_t flags, std::size_t payload = 0) {
    PacketShape s;
    s.src = src;
    s.srcPort = 443;
    s.dst = src.is4() ? Addr::v4(10, 0, 0, 2) : test::v6(0xfd00, 0, 2);
    s.dstPort = dstPort;
    s.tcpFlags = flags;
    s.payload.assign(payload, 'x');
    auto p = test::build(s);
    store32(&p[(src.is4() ? 20 : 40) + 8], ack);
    return p;
}

std::vector<std::uint32_t> written(AckThinner& t) {
    std::vector<std::uint32_t> acks;
    t.flush(
        [&](std::span<const std::uint8_t> p) { acks.push_back(load32(&p[(p[0] >> 4 == 4 ? 20 : 40) + 8])); });
    return acks;
}

TEST(AckThinner, OvertakenPureAcksAreLeftOutAndEverythingElseKeepsItsOrder) {
    const Addr a4 = Addr::v4(192, 0, 2, 1), a6 = test::v6(0x2001, 0xdb8, 1);
    constexpr std::uint8_t ack = 0x10, pshAck = 0x18, finAck = 0x11;
    struct Row {
        const char* name;
        std::vector<std::vector<std::uint8_t>> in;
        std::vector<std::uint32_t> out;
    };
    const Row rows[] = {
        {"later ACK overtakes", {segment(a4, 1, 100, ack), segment(a4, 1, 200, ack)}, {200}},
        {"IPv6 too", {segment(a6, 1, 100, ack), segment(a6, 1, 300, ack)}, {300}},
        {"duplicates all go",
         {segment(a4, 1, 100, ack), segment(a4, 1, 100, ack), segment(a4, 1, 100, ack)},
         {100, 100, 100}},
        {"other connection kept", {segment(a4, 1, 100, ack), segment(a4, 2, 200, ack)}, {100, 200}},
        {"data never dropped",
         {segment(a4, 1, 100, pshAck, 10), segment(a4, 1, 200, pshAck, 10), segment(a4, 1, 300, ack)},
         {100, 200, 300}},
        {"FIN never dropped", {segment(a4, 1, 100, finAck), segment(a4, 1, 200, ack)}, {100, 200}},
        {"wrap-around is later", {segment(a4, 1, 0xfffffff0u, ack), segment(a4, 1, 0x10, ack)}, {0x10}},
        {"an older number does not overtake",
         {segment(a4, 1, 200, ack), segment(a4, 1, 100, ack)},
         {200, 100}},
    };
    AckThinner t;
    for (const Row& r : rows) {
        for (const auto& p : r.in)
            t.add(p);
        EXPECT_EQ(t.held(), r.in.size()) << r.name;
        EXPECT_EQ(written(t), r.out) << r.name;
        EXPECT_EQ(t.held(), 0u) << r.name;
    }
}

TEST(AckThinner, NonTcpAndMalformedPacketsPassUnchanged) {
    PacketShape udp;
    udp.proto = protoUdp;
    udp.src = Addr::v4(192, 0, 2, 1);
    udp.dst = Addr::v4(10, 0, 0, 2);
    auto u = test::build(udp);
    auto cut = segment(Addr::v4(192, 0, 2, 1), 1, 5, 0x10);
    cut.resize(30); // shorter than its headers
    AckThinner t;
    t.add(u);
    t.add(u);
    t.add(cut);
    t.add(cut);
    std::size_t n = 0;
    t.flush([&](std::span<const std::uint8_t>) { ++n; });
    EXPECT_EQ(n, 4u);
}

} // namespace
} // namespace kestrivon::direct
