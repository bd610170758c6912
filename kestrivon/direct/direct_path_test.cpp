#include "kestrivon/direct/checksum.h"
#include "kestrivon/direct/direct_path.h"
#include "kestrivon/direct/packet_test_support.h"
#include "kestrivon/direct/stack.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio/post.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <limits>
#include <map>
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
    // The first packet written (from the from-th on) that pred accepts,
    // waiting up to 5 s.
    std::vector<std::uint8_t> await(const std::function<bool(std::span<const std::uint8_t>)>& pred,
                                    std::size_t from = 0) {
        std::unique_lock lock(_mu);
        std::vector<std::uint8_t> found;
        _cv.wait_for(lock, std::chrono::seconds(5), [&] {
            for (std::size_t i = from; i < _packets.size(); ++i)
                if (const auto& p = _packets[i]; pred(p)) {
                    found = p;
                    return true;
                }
            return false;
        });
        return found;
    }

    std::size_t size() {
        std::lock_guard lock(_mu);
        return _packets.size();
    }
    int count(const std::function<bool(std::span<const std::uint8_t>)>& pred) {
        std::lock_guard lock(_mu);
        return int(std::count_if(_packets.begin(), _packets.end(), [&](const auto& p) { return pred(p); }));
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

// A path whose packets towards the application land in `out`.
Result<std::unique_ptr<DirectPath>> pathWritingTo(Written& out) {
    DirectOptions o;
    o.write = [&out](std::span<const std::uint8_t> p) { out.add(p); };
    return NewDirect(o);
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
    auto path = pathWritingTo(out);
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

// The options of an IPv4 TCP segment, by kind: each one's bytes after kind and length.
std::map<std::uint8_t, std::vector<std::uint8_t>> tcpOptionsOf(std::span<const std::uint8_t> p) {
    std::map<std::uint8_t, std::vector<std::uint8_t>> found;
    if (p.size() < 40 || p[0] != 0x45 || p[9] != protoTcp)
        return found;
    const std::size_t end = std::min(p.size(), 20 + std::size_t(p[32] >> 4) * 4);
    for (std::size_t at = 40; at < end;) {
        const std::uint8_t kind = p[at];
        if (kind == 0)
            break;
        if (kind == 1) {
            ++at;
            continue;
        }
        if (at + 1 >= end || p[at + 1] < 2 || at + p[at + 1] > end)
            break;
        found[kind].assign(p.begin() + long(at) + 2, p.begin() + long(at) + p[at + 1]);
        at += p[at + 1];
    }
    return found;
}

// A sender that offers selective acknowledgements gets them: the SYN-ACK
// agrees, and a segment past a hole is answered with an acknowledgement that
// names what arrived beyond it, so only the hole is sent again. A sender
// that does not offer them gets none.
TEST(DirectLoop, SelectiveAcknowledgementsAreAgreedAndTellTheHole) {
    std::uint16_t port = 0;
    int l = loopbackSocket(SOCK_STREAM, &port);
    ASSERT_GE(l, 0);
    std::thread server([&] {
        for (int i = 0; i < 2; ++i) {
            int c = ::accept(l, nullptr, nullptr);
            if (c < 0)
                return;
            char b[256];
            while (::recv(c, b, sizeof b, 0) > 0) {
            }
            ::close(c);
        }
    });
    Written out;
    auto path = pathWritingTo(out);
    ASSERT_TRUE(path.ok()) << path.error().text();

    constexpr std::uint8_t sackPermitted = 4, sackBlocks = 5;
    test::PacketShape seg;
    seg.src = Addr::v4(10, 9, 0, 2);
    seg.srcPort = 40100;
    seg.dst = Addr::v4(127, 0, 0, 1);
    seg.dstPort = port;
    seg.tcpOptions = {2, 4, 0x05, 0x64, 1, 1, sackPermitted, 2}; // MSS 1380, NOP, NOP, SACK permitted
    const auto synAckTo = [&](std::uint16_t from) {
        return out.await([&](std::span<const std::uint8_t> p) {
            return p.size() >= 40 && p[9] == protoTcp && load16(&p[22]) == from && p[33] == 0x12;
        });
    };
    (*path)->Inject(test::build(seg)); // SYN
    auto synAck = synAckTo(40100);
    ASSERT_FALSE(synAck.empty()) << "no SYN-ACK";
    EXPECT_TRUE(tcpOptionsOf(synAck).count(sackPermitted)) << "the SYN-ACK does not agree to SACK";

    seg.tcpOptions.clear();
    seg.seq = 1001;
    seg.ack = load32(&synAck[24]) + 1;
    seg.tcpFlags = 0x10;
    (*path)->Inject(test::build(seg));
    // 50 bytes that come 100 bytes after the next one expected.
    seg.seq = 1101;
    seg.tcpFlags = 0x18;
    seg.payload.assign(50, 'x');
    (*path)->Inject(test::build(seg));
    auto told = out.await([&](std::span<const std::uint8_t> p) {
        return p.size() >= 40 && p[9] == protoTcp && load16(&p[22]) == 40100 && load32(&p[28]) == 1001 &&
               tcpOptionsOf(p).count(sackBlocks);
    });
    ASSERT_FALSE(told.empty()) << "no acknowledgement names the segment past the hole";
    EXPECT_TRUE(test::checksumsValid(told));
    const auto block = tcpOptionsOf(told)[sackBlocks];
    ASSERT_GE(block.size(), 8u);
    EXPECT_EQ(load32(&block[0]), 1101u);
    EXPECT_EQ(load32(&block[4]), 1151u);

    // Not offered: not agreed.
    test::PacketShape plain;
    plain.src = seg.src;
    plain.srcPort = 40101;
    plain.dst = seg.dst;
    plain.dstPort = port;
    (*path)->Inject(test::build(plain));
    auto plainAck = synAckTo(40101);
    ASSERT_FALSE(plainAck.empty());
    EXPECT_FALSE(tcpOptionsOf(plainAck).count(sackPermitted));

    (*path)->Close();
    ::shutdown(l, SHUT_RDWR);
    server.join();
    ::close(l);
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

// A TCP client played by hand from 10.9.0.2 to a loopback server: its
// segments are built here and what the path writes back is read from out.
struct HandClient {
    DirectPath& path;
    Written& out;
    test::PacketShape seg;
    std::uint32_t theirNext = 0; // the next sequence number expected from the path

    HandClient(DirectPath& p, Written& w, std::uint16_t srcPort, std::uint16_t dstPort)
        : path(p)
        , out(w) {
        seg.src = Addr::v4(10, 9, 0, 2);
        seg.srcPort = srcPort;
        seg.dst = Addr::v4(127, 0, 0, 1);
        seg.dstPort = dstPort;
    }
    bool ours(std::span<const std::uint8_t> p) const {
        return p.size() >= 40 && p[9] == protoTcp && load16(&p[22]) == seg.srcPort;
    }
    void send(std::uint8_t flags, std::string_view payload = {}) {
        seg.tcpFlags = flags;
        seg.payload.assign(payload.begin(), payload.end());
        path.Inject(test::build(seg));
        seg.seq += std::uint32_t(payload.size()) + ((flags & 0x03) ? 1 : 0);
    }
    // SYN with sequence isn; the path's first answer to it after what was
    // written so far (empty when none came).
    std::vector<std::uint8_t> syn(std::uint32_t isn) {
        std::size_t mark = out.size();
        seg.seq = isn;
        seg.ack = 0;
        send(0x02);
        auto a = out.await([&](std::span<const std::uint8_t> p) { return ours(p); }, mark);
        if (!a.empty() && a[33] == 0x12 && load32(&a[28]) == isn + 1) {
            theirNext = load32(&a[24]) + 1;
            seg.ack = theirNext;
        }
        return a;
    }
    bool connect(std::uint32_t isn) {
        auto a = syn(isn);
        if (a.empty() || a[33] != 0x12)
            return false;
        send(0x10);
        return true;
    }
    // Waits for the path's bytes up to and including want, acknowledging them.
    bool receive(std::string_view want, std::size_t from = 0) {
        auto a = out.await(
            [&](std::span<const std::uint8_t> p) { return ours(p) && text(l4Payload(p)) == want; }, from);
        if (a.empty())
            return false;
        theirNext = load32(&a[24]) + std::uint32_t(want.size()) + ((a[33] & 0x01) ? 1 : 0);
        seg.ack = theirNext;
        send(0x10);
        return true;
    }
};

bool isFin(std::span<const std::uint8_t> p) {
    return p.size() >= 40 && p[9] == protoTcp && (p[33] & 0x01);
}
bool isReset(std::span<const std::uint8_t> p) {
    return p.size() >= 40 && p[9] == protoTcp && (p[33] & 0x04);
}

// Polls until the path holds no TCP flow (5 s at most).
bool tcpIdle(DirectPath& path) {
    for (int i = 0; i < 500; ++i) {
        auto c = directCounts(path);
        if (c.tcpAttempts == 0 && c.tcpRelays == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A server on loopback that serves `rounds` connections: each reads what
// comes, answers "bye" and closes.
struct ByeServer {
    std::uint16_t port = 0;
    int listener = -1;
    std::thread thread;
    explicit ByeServer(int rounds, bool answerFirst = false) {
        listener = loopbackSocket(SOCK_STREAM, &port);
        thread = std::thread([this, rounds, answerFirst] {
            for (int i = 0; i < rounds; ++i) {
                int c = ::accept(listener, nullptr, nullptr);
                if (c < 0)
                    return;
                char b[64];
                if (!answerFirst)
                    (void)!::recv(c, b, sizeof b, 0);
                (void)!::send(c, "bye", 3, MSG_NOSIGNAL);
                ::close(c);
            }
        });
    }
    ~ByeServer() {
        ::shutdown(listener, SHUT_RDWR);
        thread.join();
        ::close(listener);
    }
};

// A connection that ended keeps its mapping a while for the stack's last
// segments; a new connection from the same source port (a client that
// reuses ports) starts a new flow instead of reaching the ended one.
TEST(DirectLoop, NewConnectionFromThePortOfAnEndedOneIsRelayed) {
    ByeServer server(2);
    ASSERT_GE(server.listener, 0);
    Written out;
    DirectOptions o;
    o.write = [&](std::span<const std::uint8_t> p) { out.add(p); };
    auto path = NewDirect(o);
    ASSERT_TRUE(path.ok()) << path.error().text();

    HandClient first(**path, out, 40010, server.port);
    ASSERT_TRUE(first.connect(1000));
    first.send(0x18, "hi");
    ASSERT_TRUE(first.receive("bye"));
    ASSERT_FALSE(out.await([&](auto p) { return first.ours(p) && isFin(p); }).empty());
    first.seg.ack = first.theirNext = first.theirNext + 1;
    first.send(0x11); // our FIN, acknowledging theirs
    ASSERT_TRUE(tcpIdle(**path)) << "the first connection did not end";

    HandClient second(**path, out, 40010, server.port);
    auto answer = second.syn(900000);
    ASSERT_FALSE(answer.empty()) << "the new SYN got no answer";
    EXPECT_EQ(answer[33], 0x12) << "answered with flags " << int(answer[33]) << " instead of a SYN-ACK";
    EXPECT_EQ(load32(&answer[28]), 900001u);
    std::size_t mark = out.size();
    second.send(0x10);
    second.send(0x18, "again");
    EXPECT_TRUE(second.receive("bye", mark)) << "the second connection carried nothing";
    (*path)->Close();
}

// The stack stops with the last path; a connection it had closed (its pcb
// in TIME-WAIT on a mapped port) does not meet the next stack's first flow
// from the same client port.
TEST(DirectLoop, ANewStackMeetsNoConnectionOfTheLastOne) {
    ByeServer server(2);
    ASSERT_GE(server.listener, 0);
    for (int round = 0; round < 2; ++round) {
        Written out;
        DirectOptions o;
        o.write = [&](std::span<const std::uint8_t> p) { out.add(p); };
        auto path = NewDirect(o);
        ASSERT_TRUE(path.ok()) << path.error().text();
        HandClient c(**path, out, 40013, server.port);
        ASSERT_TRUE(c.connect(5000 + std::uint32_t(round) * 100000)) << "round " << round;
        c.send(0x18, "hi");
        ASSERT_TRUE(c.receive("bye")) << "round " << round;
        ASSERT_FALSE(out.await([&](auto p) { return c.ours(p) && isFin(p); }).empty());
        c.seg.ack = c.theirNext = c.theirNext + 1;
        c.send(0x11);
        ASSERT_TRUE(tcpIdle(**path));
        (*path)->Close();
        path->reset();
        ASSERT_FALSE(direct::Stack::running());
    }
}

// The deadline of the handshake fires in the same turn as the application's
// ACK completes it: the relay that was just accepted stays.
TEST(DirectLoop, RelayAcceptedInTheTurnOfItsDeadlineStays) {
    ByeServer server(1);
    ASSERT_GE(server.listener, 0);
    Written out;
    DirectOptions o;
    o.write = [&](std::span<const std::uint8_t> p) { out.add(p); };
    o.timeouts.dial = std::chrono::milliseconds(300);
    auto path = NewDirect(o);
    ASSERT_TRUE(path.ok()) << path.error().text();
    std::string err;
    auto stack = direct::Stack::acquire(&err);
    ASSERT_TRUE(stack) << err;

    HandClient c(**path, out, 40011, server.port);
    auto synAck = c.syn(1000);
    ASSERT_FALSE(synAck.empty());
    ASSERT_EQ(synAck[33], 0x12);
    // The loop is held past the deadline while the ACK waits behind it.
    std::promise<void> held;
    asio::post(stack->io(), [&] {
        held.set_value();
        std::this_thread::sleep_for(o.timeouts.dial + std::chrono::milliseconds(100));
    });
    held.get_future().wait();
    c.send(0x10);
    c.send(0x18, "hi");
    EXPECT_TRUE(c.receive("bye")) << "the relay was ended";
    EXPECT_EQ(out.count([&](auto p) { return c.ours(p) && isReset(p); }), 0);
    (*path)->Close();
    stack.reset();
}

// The far end has answered and closed before the application's ACK arrives,
// and that ACK carries the application's own end: the stack sends its end
// once.
TEST(DirectLoop, FarEndClosedBeforeTheHandshakeEndsGivesOneFin) {
    ByeServer server(1, true);
    ASSERT_GE(server.listener, 0);
    Written out;
    DirectOptions o;
    o.write = [&](std::span<const std::uint8_t> p) { out.add(p); };
    auto path = NewDirect(o);
    ASSERT_TRUE(path.ok()) << path.error().text();
    HandClient c(**path, out, 40012, server.port);
    ASSERT_FALSE(c.syn(1000).empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // "bye" and the end wait in the socket
    c.send(0x19, "hi");                                          // ACK, PSH, FIN
    auto fin = out.await([&](auto p) { return c.ours(p) && isFin(p); });
    ASSERT_FALSE(fin.empty());
    c.seg.ack = load32(&fin[24]) + std::uint32_t(l4Payload(fin).size()) + 1;
    c.send(0x10);
    ASSERT_TRUE(tcpIdle(**path));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // room for a retransmission
    EXPECT_EQ(out.count([&](auto p) { return c.ours(p) && isFin(p); }), 1);
    (*path)->Close();
}

// Queries to a local resolver address are answered by the resolve function
// on a worker, without a socket (run under the sanitizers too).
TEST(DirectLoop, QueryToALocalResolverIsAnsweredInProcess) {
    Written out;
    std::atomic<int> asked{0}, learned{0};
    DirectOptions o;
    o.write = [&](std::span<const std::uint8_t> p) { out.add(p); };
    o.resolver = {Addr::v4(10, 9, 0, 53)};
    o.resolve = [&](std::span<const std::uint8_t> q) {
        ++asked;
        std::vector<std::uint8_t> a(q.begin(), q.end());
        a.push_back('!');
        return a;
    };
    o.onDNS = [&](std::span<const std::uint8_t>) { ++learned; };
    auto path = NewDirect(o);
    ASSERT_TRUE(path.ok()) << path.error().text();
    test::PacketShape d;
    d.proto = protoUdp;
    d.src = Addr::v4(10, 9, 0, 2);
    d.dst = Addr::v4(10, 9, 0, 53);
    d.dstPort = 53;
    for (std::uint16_t i = 0; i < 8; ++i) {
        d.srcPort = std::uint16_t(41000 + i);
        d.payload = {'q', std::uint8_t('0' + i)};
        (*path)->Inject(test::build(d));
    }
    for (int i = 0; i < 8; ++i) {
        std::string want = std::string("q") + char('0' + i) + "!";
        auto a = out.await([&](auto p) { return text(l4Payload(p)) == want; });
        ASSERT_FALSE(a.empty()) << want;
        EXPECT_TRUE(test::checksumsValid(a));
        EXPECT_EQ(load16(&a[20]), 53);
    }
    (*path)->Close();
    EXPECT_EQ(asked.load(), 8);
    EXPECT_EQ(learned.load(), 8);
    EXPECT_EQ(directCounts(**path).udpRelays, 0);
}

TEST(DirectLimits, CapsFitTheOpenFileLimit) {
    struct Row {
        std::uint64_t limit, inUse;
        DirectLimits want;
    };
    const Row rows[] = {
        {noFileLimit, 0, {maxTcpAttempts, maxUdpRelays, std::numeric_limits<int>::max()}},
        {1048576, 20, {maxTcpAttempts, maxUdpRelays, 1048576 - 20 - int(fileReserve)}},
        // The usual default soft limit: a quarter of the flows is left to TCP.
        {1024, 10, {886, 665, 886}},
        {2000, 72, {1800, maxUdpRelays, 1800}},
        {1200, 72, {1000, 750, 1000}},
        {130, 0, {2, 1, 2}},
        {129, 0, {1, 0, 1}},  // the one flow is TCP's
        {100, 10, {0, 0, 0}}, // nothing left past the reserve
    };
    for (const Row& r : rows)
        EXPECT_EQ(directLimitsFor(r.limit, r.inUse), r.want) << r.limit << " " << r.inUse;
}

// Puts the soft open-file limit back when a test is done with it.
struct FileLimitGuard {
    rlimit saved{};
    FileLimitGuard() { ::getrlimit(RLIMIT_NOFILE, &saved); }
    ~FileLimitGuard() { ::setrlimit(RLIMIT_NOFILE, &saved); }
    bool lowerTo(rlim_t soft) {
        rlimit rl = saved;
        rl.rlim_cur = soft;
        return ::setrlimit(RLIMIT_NOFILE, &rl) == 0;
    }
};

TEST(DirectLimits, RaiseFileLimitTakesTheHardLimit) {
    FileLimitGuard guard;
    ASSERT_TRUE(guard.lowerTo(256));
    EXPECT_EQ(fileLimit(), 256u);
    std::uint64_t raised = raiseFileLimit();
    rlimit now{};
    ::getrlimit(RLIMIT_NOFILE, &now);
    EXPECT_EQ(now.rlim_cur, guard.saved.rlim_max);
    EXPECT_EQ(raised, guard.saved.rlim_max == RLIM_INFINITY ? noFileLimit : guard.saved.rlim_max);
}

// Under a low open-file limit the path stops taking flows at its caps, and
// no dial runs out of descriptors before that.
TEST(DirectLimits, NoDialRunsOutOfDescriptorsWithinTheCaps) {
    std::uint16_t port = 0;
    int s = loopbackSocket(SOCK_DGRAM, &port); // takes datagrams and never answers
    ASSERT_GE(s, 0);
    FileLimitGuard guard;
    ASSERT_TRUE(guard.lowerTo(rlim_t(filesInUse() + 200)));
    std::atomic<int> dials{0}, exhausted{0};
    Written out;
    DirectOptions o;
    o.write = [&](std::span<const std::uint8_t> p) { out.add(p); };
    o.dial = [&](const DialContext& ctx, std::string_view net, std::string_view addr) {
        ++dials;
        auto r = plainDial(ctx, net, addr);
        if (!r.ok() && r.error().text().find(std::strerror(EMFILE)) != std::string::npos)
            ++exhausted;
        return r;
    };
    auto path = NewDirect(o);
    ASSERT_TRUE(path.ok()) << path.error().text();
    DirectLimits caps = directLimits(**path);
    EXPECT_LT(caps.udpRelays, 200);
    test::PacketShape d;
    d.proto = protoUdp;
    d.src = Addr::v4(10, 9, 0, 2);
    d.dst = Addr::v4(127, 0, 0, 1);
    d.dstPort = port;
    d.payload = {'x'};
    for (int i = 0; i < 300; ++i) {
        d.srcPort = std::uint16_t(42000 + i);
        (*path)->Inject(test::build(d));
        if (i % 32 == 31)
            std::this_thread::sleep_for(std::chrono::milliseconds(5)); // within the inbound queue
    }
    for (int i = 0; i < 200 && dials.load() < caps.udpRelays; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(exhausted.load(), 0);
    EXPECT_EQ(directCounts(**path).udpRelays, caps.udpRelays);
    (*path)->Close();
    ::close(s);
}

// A burst of UDP flows under a low open-file limit fills the UDP cap, yet a
// new TCP connection still gets its SYN-ACK: the relays leave TCP its share.
TEST(DirectLimits, AUdpBurstLeavesRoomForANewTcpConnection) {
    std::uint16_t udpPort = 0, tcpPort = 0;
    int sink = loopbackSocket(SOCK_DGRAM, &udpPort); // takes datagrams and never answers
    int listener = loopbackSocket(SOCK_STREAM, &tcpPort);
    ASSERT_GE(sink, 0);
    ASSERT_GE(listener, 0);
    FileLimitGuard guard;
    ASSERT_TRUE(guard.lowerTo(rlim_t(filesInUse() + fileReserve + 80)));
    Written out;
    DirectOptions o;
    o.write = [&](std::span<const std::uint8_t> p) { out.add(p); };
    auto path = NewDirect(o);
    ASSERT_TRUE(path.ok()) << path.error().text();
    const DirectLimits caps = directLimits(**path);
    ASSERT_GT(caps.flows, 0);
    EXPECT_LT(caps.udpRelays, caps.flows) << "UDP may take every flow";

    test::PacketShape d;
    d.proto = protoUdp;
    d.src = Addr::v4(10, 9, 0, 2);
    d.dst = Addr::v4(127, 0, 0, 1);
    d.dstPort = udpPort;
    d.payload = {'x'};
    for (int i = 0; i < caps.flows + 20; ++i) { // more than every flow the path may hold
        d.srcPort = std::uint16_t(43000 + i);
        (*path)->Inject(test::build(d));
    }
    bool filled = false;
    for (int i = 0; i < 500 && !filled; ++i) {
        filled = directCounts(**path).udpRelays == caps.udpRelays;
        if (!filled)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(filled) << directCounts(**path).udpRelays << " of " << caps.udpRelays;

    test::PacketShape seg;
    seg.src = Addr::v4(10, 9, 0, 2);
    seg.srcPort = 40100;
    seg.dst = Addr::v4(127, 0, 0, 1);
    seg.dstPort = tcpPort;
    (*path)->Inject(test::build(seg)); // SYN
    auto synAck = out.await([&](std::span<const std::uint8_t> p) {
        return p.size() >= 40 && p[9] == protoTcp && load16(&p[22]) == 40100 && p[33] == 0x12;
    });
    EXPECT_FALSE(synAck.empty()) << "the SYN was refused after the UDP burst";
    EXPECT_EQ(directCounts(**path).udpRelays, caps.udpRelays) << "UDP stays at its cap";
    (*path)->Close();
    ::close(listener);
    ::close(sink);
}

} // namespace
} // namespace kestrivon
