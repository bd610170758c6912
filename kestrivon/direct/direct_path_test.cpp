#include "kestrivon/direct/checksum.h"
#include "kestrivon/direct/direct_path.h"
#include "kestrivon/direct/packet_test_support.h"
#include "kestrivon/direct/stack.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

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

// What a path writes towards the application, for the flows below.
class Written {
public:
    void add(std::span<const std::uint8_t> p) {
        std::lock_guard lock(_mu);
        _packets.emplace_back(p.begin(), p.end());
        _cv.notify_all();
    }
    // The first packet written that pred accepts (waiting up to 5 s).
    std::vector<std::uint8_t> await(const std::function<bool(std::span<const std::uint8_t>)>& pred) {
        std::unique_lock lock(_mu);
        std::vector<std::uint8_t> found;
        _cv.wait_for(lock, std::chrono::seconds(5), [&] {
            for (const auto& p : _packets)
                if (pred(p)) {
                    found = p;
                    return true;
                }
            return false;
        });
        return found;
    }

private:
    std::mutex _mu;
    std::condition_variable _cv;
    std::vector<std::vector<std::uint8_t>> _packets;
};

std::span<const std::uint8_t> l4Payload(std::span<const std::uint8_t> p) {
    if (p.size() < 28 || p[0] != 0x45)
        return {};
    std::size_t total = load16(&p[2]);
    std::size_t at = 20 + (p[9] == protoTcp ? std::size_t(p[32] >> 4) * 4 : 8);
    return at <= total && total <= p.size() ? p.subspan(at, total - at) : std::span<const std::uint8_t>{};
}

std::string text(std::span<const std::uint8_t> b) {
    return std::string(b.begin(), b.end());
}

// A socket on 127.0.0.1 with the port it got.
int loopbackSocket(int type, std::uint16_t* port) {
    int s = ::socket(AF_INET, type, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        (type == SOCK_STREAM && ::listen(s, 4) != 0) ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(s);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return s;
}

// The application's side played by hand: the test injects what a client's
// stack would send and reads what the path writes back; the far end is a
// server on loopback. Runs the loop's whole TCP road (dial, handshake, both
// directions, the end at Close) without root, so the sanitizers see it.
TEST(DirectLoop, TcpFlowToALoopbackServerRelaysBothWaysUntilClose) {
    std::uint16_t port = 0;
    int l = loopbackSocket(SOCK_STREAM, &port);
    ASSERT_GE(l, 0);
    std::string got;
    bool sawEnd = false;
    std::thread server([&] {
        int c = ::accept(l, nullptr, nullptr);
        if (c < 0)
            return;
        char b[16];
        ssize_t n = ::recv(c, b, sizeof b, 0);
        if (n > 0)
            got.assign(b, std::size_t(n));
        (void)!::send(c, "world", 5, MSG_NOSIGNAL);
        sawEnd = ::recv(c, b, sizeof b, 0) <= 0;
        ::close(c);
    });
    Written out;
    DirectOptions o;
    o.write = [&](std::span<const std::uint8_t> p) { out.add(p); };
    auto path = NewDirect(o);
    ASSERT_TRUE(path.ok()) << path.error().text();

    test::PacketShape seg;
    seg.src = Addr::v4(10, 9, 0, 2);
    seg.srcPort = 40000;
    seg.dst = Addr::v4(127, 0, 0, 1);
    seg.dstPort = port;
    (*path)->Inject(test::build(seg)); // SYN
    auto synAck = out.await([&](std::span<const std::uint8_t> p) {
        return p.size() >= 40 && p[9] == protoTcp && load16(&p[22]) == 40000 && p[33] == 0x12;
    });
    ASSERT_FALSE(synAck.empty()) << "no SYN-ACK";
    EXPECT_TRUE(test::checksumsValid(synAck));
    EXPECT_EQ(load16(&synAck[20]), port) << "answered from the flow's destination";
    seg.seq = 1001;
    seg.ack = load32(&synAck[24]) + 1;
    seg.tcpFlags = 0x10;
    (*path)->Inject(test::build(seg));
    seg.tcpFlags = 0x18;
    seg.payload = {'h', 'e', 'l', 'l', 'o'};
    (*path)->Inject(test::build(seg));
    auto reply = out.await([](std::span<const std::uint8_t> p) { return text(l4Payload(p)) == "world"; });
    ASSERT_FALSE(reply.empty()) << "the server's bytes did not come back";
    EXPECT_TRUE(test::checksumsValid(reply));
    EXPECT_EQ(directCounts(**path).tcpRelays, 1);

    (*path)->Close();
    server.join();
    ::close(l);
    EXPECT_EQ(got, "hello");
    EXPECT_TRUE(sawEnd) << "the relay outlived Close";
    EXPECT_EQ(directCounts(**path), DirectCounts{});
}

TEST(DirectLoop, UdpFlowToALoopbackServerGetsItsAnswer) {
    std::uint16_t port = 0;
    int s = loopbackSocket(SOCK_DGRAM, &port);
    ASSERT_GE(s, 0);
    std::thread server([&] {
        char b[64];
        sockaddr_storage from{};
        socklen_t len = sizeof from;
        ssize_t n = ::recvfrom(s, b, sizeof b, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n == 4 && std::string(b, 4) == "ping")
            ::sendto(s, "pong", 4, 0, reinterpret_cast<sockaddr*>(&from), len);
    });
    Written out;
    DirectOptions o;
    o.write = [&](std::span<const std::uint8_t> p) { out.add(p); };
    auto path = NewDirect(o);
    ASSERT_TRUE(path.ok()) << path.error().text();
    test::PacketShape d;
    d.proto = protoUdp;
    d.src = Addr::v4(10, 9, 0, 2);
    d.srcPort = 40001;
    d.dst = Addr::v4(127, 0, 0, 1);
    d.dstPort = port;
    d.payload = {'p', 'i', 'n', 'g'};
    (*path)->Inject(test::build(d));
    auto answer = out.await([](std::span<const std::uint8_t> p) { return text(l4Payload(p)) == "pong"; });
    ASSERT_FALSE(answer.empty());
    EXPECT_TRUE(test::checksumsValid(answer));
    EXPECT_EQ(load16(&answer[20]), port);
    EXPECT_EQ(load16(&answer[22]), 40001);
    EXPECT_EQ(directCounts(**path).udpRelays, 1);
    (*path)->Close();
    server.join();
    ::close(s);
    EXPECT_EQ(directCounts(**path).udpRelays, 0);
}

} // namespace
} // namespace kestrivon
