/*
 * Checks Parse against packets built by the support code, then against the same packets with bytes
 * changed or cut off. The builder writes consistent headers, so each test bends just the field or
 * length it is about. Malformed inputs are written out by hand in a table.
 */
#include "kestrivon/packet.h"

#include <gtest/gtest.h>

#include "kestrivon/packet_test_support.h"

namespace kestrivon {
namespace {

using test::packet;

TEST(Parse, IPv4UdpWithPortsAndPayload) {
    auto b = packet(protoUdp, "10.0.0.2", 5000, "198.51.100.7", 3478, 4);
    auto p = Parse(b);
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p->Src, test::ip("10.0.0.2"));
    EXPECT_EQ(p->Dst, test::ip("198.51.100.7"));
    EXPECT_EQ(p->Proto, protoUdp);
    EXPECT_EQ(p->SrcPort, 5000);
    EXPECT_EQ(p->DstPort, 3478);
    EXPECT_EQ(p->Len, b.size());
    EXPECT_EQ(p->Payload().size(), 4u);
}

TEST(Parse, IPv6TcpPorts) {
    auto b = packet(protoTcp, "2001:db8::2", 40000, "2001:db8::1", 443);
    auto p = Parse(b);
    ASSERT_TRUE(p.ok());
    EXPECT_TRUE(p->Dst.is6());
    EXPECT_EQ(p->DstPort, 443);
    // The payload offset is set for UDP alone, so it stays 0 for TCP.
    EXPECT_EQ(p->payload, 0u);
}

TEST(Parse, LaterFragmentHasNoPorts) {
    auto b = packet(protoUdp, "10.0.0.2", 5000, "198.51.100.7", 3478);
    b[6] = 0x00, b[7] = 0x10; // offset 16 * 8
    auto p = Parse(b);
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p->SrcPort, 0);
    EXPECT_EQ(p->DstPort, 0);
}

TEST(Parse, LengthIsTheInputsNotTheHeaders) {
    auto b = packet(protoTcp, "10.0.0.2", 1, "10.0.0.3", 2);
    // The IPv4 total length field now claims 65535 bytes, while Len still reports the 40 received.
    b[2] = 0xff, b[3] = 0xff;
    EXPECT_EQ(Parse(b)->Len, b.size());
}

struct Bad {
    std::vector<std::uint8_t> bytes;
    const char* error;
};

TEST(Parse, Rejects) {
    std::vector<std::uint8_t> hl60(20, 0);
    hl60[0] = 0x4f; // header of 60 bytes in 20
    std::vector<std::uint8_t> hl16(20, 0);
    // Four words make 16 bytes, below the 20-byte minimum.
    hl16[0] = 0x44;
    Bad cases[] = {
        {{}, "kestrivon: short packet"},
        {std::vector<std::uint8_t>(19, 0x45), "kestrivon: short packet"},
        {hl60, "kestrivon: short packet"},
        {hl16, "kestrivon: short packet"},
        {std::vector<std::uint8_t>(39, 0x60), "kestrivon: short packet"},
        {std::vector<std::uint8_t>(40, 0x50), "kestrivon: not IP"},
        {{0x00}, "kestrivon: not IP"},
    };
    // The sizes 19 and 39 are one byte short of the fixed IPv4 and IPv6 headers. First bytes 0x50
    // and 0x00 carry versions 5 and 0.
    for (auto& c : cases) {
        auto p = Parse(c.bytes);
        ASSERT_FALSE(p.ok()) << c.bytes.size();
        EXPECT_EQ(p.error().text(), c.error) << c.bytes.size();
    }
}

TEST(Parse, ShortTransportLeavesPortsUnread) {
    auto b = packet(protoUdp, "10.0.0.2", 5000, "198.51.100.7", 3478);
    // 20 bytes of IP header and 3 of UDP: one too few for both ports.
    b.resize(23);
    auto p = Parse(b);
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p->DstPort, 0);
    b = packet(protoUdp, "10.0.0.2", 5000, "198.51.100.7", 3478);
    // Now 6 bytes of UDP: the ports are whole, but the 8-byte header is not, so no payload offset
    // is set.
    b.resize(26);
    p = Parse(b);
    EXPECT_EQ(p->DstPort, 3478);
    EXPECT_EQ(p->payload, 0u);
}

} // namespace
} // namespace kestrivon
