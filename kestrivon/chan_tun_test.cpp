#include "kestrivon/chan_tun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "kestrivon/direct.h"
#include "kestrivon/link.h"

namespace kestrivon {
namespace {

TEST(ChanTUN, ReadCutsToRoomAndReportsSize) {
    ChanTUN tun(1420, nullptr);
    ASSERT_TRUE(tun.Send(std::vector<std::uint8_t>(100, 7)));
    std::vector<std::uint8_t> buf(64);
    std::span<std::uint8_t> bufs[] = {buf};
    std::size_t sizes[1] = {};
    auto n = tun.Read(bufs, sizes, 16);
    ASSERT_TRUE(n.ok());
    EXPECT_EQ(*n, 1u);
    EXPECT_EQ(sizes[0], 48u);
    EXPECT_EQ(buf[16], 7);
    EXPECT_EQ(buf[15], 0);
}

TEST(ChanTUN, ReadWithoutBuffersKeepsThePacket) {
    ChanTUN tun(1420, nullptr);
    ASSERT_TRUE(tun.Send({1, 2, 3}));
    std::size_t sizes[1] = {};
    auto none = tun.Read({}, sizes, 0);
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(*none, 0u);
    std::vector<std::uint8_t> buf(8);
    std::span<std::uint8_t> bufs[] = {buf};
    ASSERT_EQ(*tun.Read(bufs, sizes, 0), 1u);
    EXPECT_EQ(sizes[0], 3u);
}

TEST(ChanTUN, ReadTakesQueuedPacketsInOrderUpToTheBuffers) {
    ChanTUN tun(1420, nullptr);
    for (std::uint8_t i = 1; i <= 3; ++i)
        ASSERT_TRUE(tun.Send(std::vector<std::uint8_t>(i, i)));
    std::vector<std::uint8_t> a(8), b(8);
    std::span<std::uint8_t> bufs[] = {a, b};
    std::size_t sizes[2] = {};
    ASSERT_EQ(*tun.Read(bufs, sizes, 0), 2u);
    EXPECT_EQ(sizes[0], 1u);
    EXPECT_EQ(sizes[1], 2u);
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(b[1], 2);
    ASSERT_EQ(*tun.Read(bufs, sizes, 0), 1u); // the third stayed queued
    EXPECT_EQ(sizes[0], 3u);
    // A copied packet reuses a read one's buffer and keeps its own length.
    std::uint8_t small[2] = {9, 9};
    ASSERT_TRUE(tun.SendCopy(small));
    ASSERT_EQ(*tun.Read(bufs, sizes, 0), 1u);
    EXPECT_EQ(sizes[0], 2u);
    EXPECT_EQ(a[1], 9);
}

TEST(ChanTUN, WriteDeliversEachBufferFromOffset) {
    std::vector<std::vector<std::uint8_t>> got;
    ChanTUN tun(1420, [&](std::vector<std::uint8_t> p) { got.push_back(std::move(p)); });
    std::vector<std::uint8_t> a{0, 0, 1, 2}, b{0, 0, 3};
    std::span<const std::uint8_t> bufs[] = {a, b};
    auto n = tun.Write(bufs, 2);
    ASSERT_TRUE(n.ok());
    EXPECT_EQ(*n, 2u);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(got[1], (std::vector<std::uint8_t>{3}));
}

TEST(ChanTUN, WriteWithoutDeliverFails) {
    ChanTUN tun(1420, nullptr);
    std::vector<std::uint8_t> a{1};
    std::span<const std::uint8_t> bufs[] = {a};
    EXPECT_EQ(tun.Write(bufs, 0).error().text(), "kestrivon: no deliver");
}

TEST(ChanTUN, SendRefusesWhenFull) {
    ChanTUN tun(1420, nullptr);
    for (std::size_t i = 0; i < ChanTUN::queueCapacity; ++i)
        ASSERT_TRUE(tun.Send({1}));
    EXPECT_FALSE(tun.Send({1}));
}

TEST(ChanTUN, CloseWakesWaitingReaderAndLaterCallsFail) {
    ChanTUN tun(1280, [](std::vector<std::uint8_t>) {});
    EXPECT_EQ(tun.MTU(), 1280);
    EXPECT_EQ(tun.NextEvent(), ChanTUN::Event::up);
    std::vector<std::uint8_t> buf(64);
    std::span<std::uint8_t> bufs[] = {buf};
    std::size_t sizes[1] = {};
    Error err;
    std::thread reader([&] { err = tun.Read(bufs, sizes, 0).error(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    tun.Close();
    reader.join();
    EXPECT_EQ(err.code(), ErrorCode::closed);
    EXPECT_EQ(err.text(), fileAlreadyClosed);
    EXPECT_EQ(tun.Read(bufs, sizes, 0).error().text(), fileAlreadyClosed);
    std::span<const std::uint8_t> wbufs[] = {buf};
    EXPECT_EQ(tun.Write(wbufs, 0).error().text(), fileAlreadyClosed);
    EXPECT_FALSE(tun.Send({1}));
    EXPECT_FALSE(tun.NextEvent().has_value());
}

} // namespace
} // namespace kestrivon
