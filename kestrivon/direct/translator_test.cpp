/*
 * Exercises the translator by building whole packets, sending them through it and checking
 * addresses, ports, checksums and owners on the result. The parameterised round trip covers both
 * IP versions and both protocols; separate tests cover port choice, refused packets, fragments and
 * resets. Packets are rewritten in place, so a test that needs the original bytes has to copy them
 * before the call.
 */
#include "kestrivon/direct/translator.h"

#include <gtest/gtest.h>

#include <cstring>

#include "kestrivon/direct/checksum.h"
#include "kestrivon/direct/packet_test_support.h"

namespace kestrivon {
namespace {

using test::build;
using test::checksumsValid;
using test::PacketShape;

const Addr stackV4 = Addr::v4(198, 18, 255, 254);
const Addr stackV6 = test::v6(0x0100, 0, 1);

// One flow for the round trip: app is the application's side, far the real destination. noChecksum
// is for UDP over IPv4, where a zero field is legal and has to stay zero.
struct Case {
    const char* name;
    std::uint8_t proto;
    Addr app, far;
    bool noChecksum = false;
};

class TranslatorRewrite : public ::testing::TestWithParam<Case> {};

TEST_P(TranslatorRewrite, RoundTripKeepsChecksumsValid) {
    const Case& c = GetParam();
    Translator t(stackV4, stackV6);
    // Seven bytes, an odd length, so the checksum has a last byte without a partner.
    std::vector<std::uint8_t> payload{'h', 'e', 'l', 'l', 'o', '!', 0xff};
    PacketShape out{c.proto, c.app, 40000, c.far, 443, payload};
    out.udpNoChecksum = c.noChecksum;
    auto pkt = build(out);
    ASSERT_TRUE(checksumsValid(pkt));
    auto v = PacketView::of(pkt);
    ASSERT_TRUE(v);
    EXPECT_FALSE(t.toStack(pkt)) << "an unknown flow is left alone";

    // The tuple is read before toStack() changes the destination, since the original one is the
    // key toStack() looks up.
    auto mapped = t.add(v->tuple(pkt), 7);
    ASSERT_TRUE(mapped);
    ASSERT_TRUE(t.toStack(pkt));
    auto in = PacketView::of(pkt);
    EXPECT_EQ(in->dst, t.stackAddr(c.app.family));
    EXPECT_EQ(in->src, c.app);
    EXPECT_EQ(load16(&pkt[in->l4 + 2]), *mapped);
    EXPECT_EQ(load16(&pkt[in->l4]), 40000);
    EXPECT_TRUE(checksumsValid(pkt));
    if (c.noChecksum) {
        EXPECT_EQ(load16(&pkt[in->l4 + 6]), 0);
    }

    // The stack's reply, built with the stack's own addresses, goes back as the far end.
    PacketShape back{c.proto, t.stackAddr(c.app.family), *mapped, c.app, 40000, payload};
    // 0x12 is SYN plus ACK; the direct packet below needs the same flags for the byte comparison.
    back.tcpFlags = 0x12;
    back.udpNoChecksum = c.noChecksum;
    auto reply = build(back);
    auto owner = t.fromStack(reply);
    ASSERT_TRUE(owner);
    EXPECT_EQ(*owner, 7u);
    auto r = PacketView::of(reply);
    EXPECT_EQ(r->src, c.far);
    EXPECT_EQ(r->dst, c.app);
    EXPECT_EQ(load16(&reply[r->l4]), 443);
    EXPECT_TRUE(checksumsValid(reply));

    // Identical to what the far end itself would have sent.
    PacketShape direct{c.proto, c.far, 443, c.app, 40000, payload};
    direct.tcpFlags = 0x12;
    direct.udpNoChecksum = c.noChecksum;
    // Comparing every byte also catches a change to a field that should have stayed as it was,
    // which valid checksums alone wouldn't show.
    EXPECT_EQ(reply, build(direct));
}

INSTANTIATE_TEST_SUITE_P(
    Flows, TranslatorRewrite,
    ::testing::Values(Case{"tcp4", protoTcp, Addr::v4(10, 9, 0, 2), Addr::v4(203, 0, 113, 7)},
                      Case{"udp4", protoUdp, Addr::v4(10, 9, 0, 2), Addr::v4(203, 0, 113, 7)},
                      Case{"udp4_nocsum", protoUdp, Addr::v4(10, 9, 0, 2), Addr::v4(8, 8, 4, 4), true},
                      Case{"tcp6", protoTcp, test::v6(0xfd00, 9, 2), test::v6(0x2001, 0xdb8, 7)},
                      Case{"udp6", protoUdp, test::v6(0xfd00, 9, 2), test::v6(0x2001, 0xdb8, 0xffff)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Translator, PortsAreDistinctAndNotReusedAtOnce) {
    Translator t(stackV4, stackV6);
    FlowTuple a{protoTcp, Addr::v4(10, 0, 0, 2), 5000, Addr::v4(1, 1, 1, 1), 80};
    FlowTuple b = a;
    b.dst = Addr::v4(1, 1, 1, 2); // same source port, other destination
    auto pa = t.add(a, 1), pb = t.add(b, 1);
    ASSERT_TRUE(pa && pb);
    EXPECT_NE(*pa, *pb);
    EXPECT_EQ(t.add(a, 1), pa) << "a known flow keeps its port";
    // The ports so far are 1024 and 1025, and the repeated add() didn't move the cursor, so the
    // new mapping gets 1026, not the freed 1024.
    t.remove(protoTcp, *pa);
    EXPECT_FALSE(t.lookup(a));
    auto pc = t.add(a, 1);
    ASSERT_TRUE(pc);
    EXPECT_NE(*pc, *pa);
    EXPECT_EQ(t.size(), 2u);
}

TEST(Translator, StackPacketsOfNoFlowOrToAnotherHostAreRefused) {
    Translator t(stackV4, stackV6);
    Addr app = Addr::v4(10, 0, 0, 2);
    auto syn = build({protoTcp, app, 5000, Addr::v4(1, 1, 1, 1), 80, {}});
    auto port = t.add(PacketView::of(syn)->tuple(syn), 1);
    // The port after the only mapped one was not given out, so the lookup by port fails.
    auto stray = build({protoTcp, stackV4, std::uint16_t(*port + 1), app, 5000, {}});
    EXPECT_FALSE(t.fromStack(stray));
    // Right mapped port, wrong host: this one gets as far as the address comparison in
    // fromStack().
    auto wrongPeer = build({protoTcp, stackV4, *port, Addr::v4(10, 0, 0, 3), 5000, {}});
    EXPECT_FALSE(t.fromStack(wrongPeer));
    std::vector<std::uint8_t> icmp(28, 0);
    icmp[0] = 0x45;
    // Protocol 1 is ICMP, which PacketView::of() rejects, so no port is looked up.
    icmp[9] = 1;
    EXPECT_FALSE(t.fromStack(icmp));
}

TEST(Translator, LaterFragmentsFollowTheFirst) {
    Translator t(stackV4, stackV6);
    Addr app = Addr::v4(10, 0, 0, 2), far = Addr::v4(192, 0, 2, 9);
    auto first = build({protoUdp, app, 5353, far, 9999, std::vector<std::uint8_t>(64, 1)});
    store16(&first[6], 0x2000); // more fragments
    store16(&first[10], 0);
    store16(&first[10], checksum({first.data(), 20}));
    auto port = t.add(PacketView::of(first)->tuple(first), 3);
    std::vector<std::uint8_t> later(20 + 16, 0xaa);
    // Copied before toStack() rewrites first: the fragment must carry the same addresses and
    // identification to find the record.
    std::memcpy(later.data(), first.data(), 20);
    ASSERT_TRUE(t.toStack(first));

    store16(&later[2], std::uint16_t(later.size()));
    // Offsets count units of 8 bytes: the first fragment held an 8-byte UDP header and 64 bytes of
    // data, 72 in all, hence 9.
    store16(&later[6], 9); // offset 72 bytes, last fragment
    store16(&later[10], 0);
    store16(&later[10], checksum({later.data(), 20}));
    ASSERT_TRUE(t.toStack(later));
    EXPECT_EQ(PacketView::of(later)->dst, stackV4);
    EXPECT_EQ(checksum({later.data(), 20}), 0) << "header checksum still valid";
    EXPECT_FALSE(t.toStack(later)) << "the last fragment ends the record";

    // Outbound: a fragmented reply of the stack.
    auto rfirst = build({protoUdp, stackV4, *port, app, 5353, std::vector<std::uint8_t>(64, 2)});
    store16(&rfirst[4], 77);
    store16(&rfirst[6], 0x2000);
    store16(&rfirst[10], 0);
    store16(&rfirst[10], checksum({rfirst.data(), 20}));
    ASSERT_EQ(t.fromStack(rfirst), 3u);
    std::vector<std::uint8_t> rlater(later);
    // later already carries a rewritten destination, so both addresses are replaced to match
    // rfirst; with the protocol and the identification 77 they form the fragment key.
    std::memcpy(&rlater[12], stackV4.bytes.data(), 4);
    std::memcpy(&rlater[16], app.bytes.data(), 4);
    store16(&rlater[4], 77);
    store16(&rlater[10], 0);
    store16(&rlater[10], checksum({rlater.data(), 20}));
    ASSERT_EQ(t.fromStack(rlater), 3u);
    EXPECT_EQ(PacketView::of(rlater)->src, far);
    EXPECT_EQ(checksum({rlater.data(), 20}), 0);
}

TEST(ResetFor, AnswersASynFromItsDestination) {
    for (Addr app : {Addr::v4(10, 0, 0, 2), test::v6(0xfd00, 1, 2)}) {
        Addr far = app.family == 4 ? Addr::v4(192, 0, 2, 1) : test::v6(0x2001, 0xdb8, 1);
        PacketShape s{protoTcp, app, 40001, far, 81, {}};
        // With no payload only the SYN counts, so the expected acknowledgement is 0xfffffffe + 1 =
        // 0xffffffff, the last value before it wraps.
        s.seq = 0xfffffffe;
        auto rst = resetFor(build(s));
        ASSERT_TRUE(rst);
        auto v = PacketView::of(*rst);
        EXPECT_EQ(v->src, far);
        EXPECT_EQ(v->dst, app);
        const std::uint8_t* tcp = rst->data() + v->l4;
        EXPECT_EQ(load16(tcp), 81);
        EXPECT_EQ(load16(tcp + 2), 40001);
        EXPECT_EQ(load32(tcp + 4), 0u);
        EXPECT_EQ(load32(tcp + 8), 0xffffffffu);
        // RST plus ACK: the SYN had no ACK to take a sequence number from, hence sequence 0 above.
        EXPECT_EQ(tcp[13], 0x14);
        EXPECT_TRUE(checksumsValid(*rst));
    }
    EXPECT_FALSE(resetFor(build({protoUdp, Addr::v4(10, 0, 0, 2), 1, Addr::v4(1, 1, 1, 1), 2, {}})));
}

} // namespace
} // namespace kestrivon
