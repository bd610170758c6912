// The whole direct path: packets made from the fuzzer's bytes, raw and built
// (valid checksums, acknowledgements inside the path's window), to echo
// servers and a closed port on loopback, with short time-outs. One path
// lives across inputs, as in the helper.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "kestrivon/direct/checksum.h"
#include "kestrivon/direct/direct_path.h"
#include "kestrivon/direct/packet_test_support.h"

namespace {

using namespace kestrivon;

int boundSocket(int family, int type, std::uint16_t* port) {
    int s = ::socket(family, type | SOCK_CLOEXEC, 0);
    if (s < 0)
        return -1;
    sockaddr_storage ss{};
    socklen_t len;
    if (family == AF_INET) {
        auto* a = reinterpret_cast<sockaddr_in*>(&ss);
        a->sin_family = AF_INET;
        a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        len = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
        a->sin6_family = AF_INET6;
        a->sin6_addr = in6addr_loopback;
        len = sizeof *a;
    }
    if (::bind(s, reinterpret_cast<sockaddr*>(&ss), len) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&ss), &len) != 0) {
        ::close(s);
        return -1;
    }
    *port = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&ss)->sin_port
                                    : reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port);
    return s;
}

// Echo servers on 127.0.0.1 and ::1 (TCP and UDP, one thread), a UDP port
// that never reads and a TCP port that refuses.
class Peers {
public:
    std::uint16_t tcp4 = 0, tcp6 = 0, udp4 = 0, udp6 = 0, silent = 0, refused = 0;

    Peers() {
        _tcp4 = boundSocket(AF_INET, SOCK_STREAM, &tcp4);
        _tcp6 = boundSocket(AF_INET6, SOCK_STREAM, &tcp6);
        _udp4 = boundSocket(AF_INET, SOCK_DGRAM, &udp4);
        _udp6 = boundSocket(AF_INET6, SOCK_DGRAM, &udp6);
        _silent = boundSocket(AF_INET, SOCK_DGRAM, &silent);
        _refused = boundSocket(AF_INET, SOCK_STREAM, &refused); // bound, never listening
        ::listen(_tcp4, 64);
        ::listen(_tcp6, 64);
        std::thread([this] { run(); }).detach(); // lives as long as the process
    }

private:
    void run() {
        std::vector<int> conns;
        std::vector<pollfd> fds;
        char buf[4096];
        for (;;) {
            fds.clear();
            for (int s : {_tcp4, _tcp6, _udp4, _udp6})
                fds.push_back({s, POLLIN, 0});
            for (int c : conns)
                fds.push_back({c, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), 100) <= 0)
                continue;
            for (std::size_t i = 0; i < fds.size(); ++i) {
                if (!fds[i].revents)
                    continue;
                int s = fds[i].fd;
                if (s == _tcp4 || s == _tcp6) {
                    int c = ::accept4(s, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                    if (c >= 0 && conns.size() < 512)
                        conns.push_back(c);
                    else if (c >= 0)
                        ::close(c);
                } else if (s == _udp4 || s == _udp6) {
                    sockaddr_storage from{};
                    socklen_t len = sizeof from;
                    ssize_t n = ::recvfrom(s, buf, sizeof buf, MSG_DONTWAIT,
                                           reinterpret_cast<sockaddr*>(&from), &len);
                    if (n >= 0)
                        ::sendto(s, buf, std::size_t(n), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from),
                                 len);
                } else {
                    ssize_t n = ::recv(s, buf, sizeof buf, MSG_DONTWAIT);
                    if (n > 0 && ::send(s, buf, std::size_t(n), MSG_DONTWAIT | MSG_NOSIGNAL) >= 0)
                        continue;
                    if (n < 0 && (errno == EAGAIN || errno == EINTR))
                        continue;
                    ::close(s);
                    conns.erase(std::find(conns.begin(), conns.end(), s));
                }
            }
        }
    }

    int _tcp4, _tcp6, _udp4, _udp6, _silent, _refused;
};

constexpr int flows = 16; // client ports 40000..40015: the first half IPv4
constexpr std::uint16_t firstPort = 40000;

// The path's side of each client flow, as read from what it writes.
struct Seen {
    std::mutex mu;
    std::array<std::uint32_t, flows> next{}; // the next sequence number the path will send

    void add(std::span<const std::uint8_t> p) {
        auto v = PacketView::of(p);
        if (!v || v->proto != protoTcp || !v->hasPorts)
            return;
        const std::uint8_t* t = &p[v->l4];
        int k = int(load16(t + 2)) - firstPort;
        if (k < 0 || k >= flows)
            return;
        std::size_t total = v->version == 4 ? load16(&p[2]) : 40 + load16(&p[4]);
        std::size_t header = v->l4 + std::size_t(t[12] >> 4) * 4;
        std::uint32_t len = total > header && total <= p.size() ? std::uint32_t(total - header) : 0;
        std::uint8_t flags = t[13];
        std::lock_guard lock(mu);
        next[std::size_t(k)] = load32(t + 4) + len + ((flags & 0x02) ? 1 : 0) + ((flags & 0x01) ? 1 : 0);
    }
    std::uint32_t of(int k) {
        std::lock_guard lock(mu);
        return next[std::size_t(k)];
    }
};

struct Harness {
    Peers peers;
    Seen seen;
    std::unique_ptr<DirectPath> path;
    std::array<std::uint32_t, flows> ourNext{};

    Harness() {
        DirectOptions o;
        o.write = [this](std::span<const std::uint8_t> p) { seen.add(p); };
        o.timeouts.dial = std::chrono::milliseconds(200);
        o.timeouts.grace = std::chrono::milliseconds(200);
        o.timeouts.dnsIdle = std::chrono::milliseconds(200);
        o.timeouts.udpIdle = std::chrono::milliseconds(300);
        o.timeouts.answerIdle = std::chrono::milliseconds(200);
        o.resolver = {Addr::v4(10, 9, 0, 53)};
        o.resolve = [](std::span<const std::uint8_t> q) {
            return std::vector<std::uint8_t>(q.begin(), q.end());
        };
        o.onDNS = [](std::span<const std::uint8_t>) {};
        auto p = NewDirect(std::move(o));
        if (!p.ok())
            std::abort();
        path = std::move(*p);
    }
};

// Reads the fuzzer's bytes in order; zeros once they are spent.
struct Bytes {
    std::span<const std::uint8_t> in;
    std::size_t at = 0;
    bool more() const { return at < in.size(); }
    std::uint8_t u8() { return at < in.size() ? in[at++] : 0; }
    std::uint32_t u32() {
        return std::uint32_t(u8()) << 24 | std::uint32_t(u8()) << 16 | std::uint32_t(u8()) << 8 | u8();
    }
    std::vector<std::uint8_t> take(std::size_t n) {
        n = std::min(n, in.size() - at);
        std::vector<std::uint8_t> r(in.begin() + long(at), in.begin() + long(at + n));
        at += n;
        return r;
    }
};

Addr client(int k) {
    return k < flows / 2 ? Addr::v4(10, 9, 0, 2) : test::v6(0xfd00, 9, 2);
}

Addr loopback(int k) {
    return k < flows / 2 ? Addr::v4(127, 0, 0, 1) : test::v6(0, 0, 1);
}

// Fixes the IPv4 header checksum and, for a whole TCP or UDP datagram, the
// transport checksum of a raw packet.
void fixChecksums(std::vector<std::uint8_t>& p) {
    auto v = PacketView::of(p);
    if (!v)
        return;
    if (v->version == 4) {
        store16(&p[10], 0);
        store16(&p[10], checksum({p.data(), v->l4}));
    }
    if (!v->hasPorts || v->fragment)
        return;
    std::size_t sumAt = v->l4 + (v->proto == protoTcp ? 16 : 6);
    store16(&p[sumAt], 0);
    std::uint32_t sum = v->version == 4 ? checksumSum({&p[12], 8}) : checksumSum({&p[8], 32});
    std::size_t len = p.size() - v->l4;
    std::uint8_t tail[4] = {0, v->proto, std::uint8_t(len >> 8), std::uint8_t(len)};
    sum = checksumSum({tail, 4}, sum);
    sum = checksumSum({&p[v->l4], len}, sum);
    std::uint16_t c = std::uint16_t(~sum & 0xffff);
    store16(&p[sumAt], c == 0 && v->proto == protoUdp ? 0xffff : c);
}

void oneInput(Harness& h, Bytes& b) {
    DirectPath& path = *h.path;
    for (int ops = 0; b.more() && ops < 64; ++ops) {
        std::uint8_t op = b.u8();
        int k = b.u8() % flows;
        test::PacketShape s;
        s.src = client(k);
        s.srcPort = std::uint16_t(firstPort + k);
        s.dst = loopback(k);
        switch (op % 8) {
        case 0: { // raw bytes, as they are or with their checksums made valid
            auto p = b.take(b.u8());
            if (op & 0x80)
                fixChecksums(p);
            path.Inject(p);
            break;
        }
        case 1: { // a new connection: to an echo server or to the closed port
            s.dstPort = (b.u8() & 3) == 0 && k < flows / 2 ? h.peers.refused
                                                           : (k < flows / 2 ? h.peers.tcp4 : h.peers.tcp6);
            s.seq = b.u32();
            s.tcpFlags = 0x02;
            h.ourNext[std::size_t(k)] = s.seq + 1;
            path.Inject(test::build(s));
            break;
        }
        case 2:
        case 3: { // a segment of the flow, in its window unless the bytes say otherwise
            s.dstPort = k < flows / 2 ? h.peers.tcp4 : h.peers.tcp6;
            std::uint8_t f = b.u8();
            s.tcpFlags = std::uint8_t(0x10 | (f & 0x2f)); // ACK with PSH, FIN, RST, SYN, URG as given
            s.seq = h.ourNext[std::size_t(k)];
            s.ack = h.seen.of(k);
            if (f & 0x40)
                s.seq += std::uint32_t(std::int8_t(b.u8())); // a little out of order
            if (f & 0x80)
                s.ack += std::uint32_t(std::int8_t(b.u8()));
            s.payload = b.take(b.u8() % 200);
            path.Inject(test::build(s));
            if (!(f & 0x44))
                h.ourNext[std::size_t(k)] += std::uint32_t(s.payload.size()) + ((f & 0x01) ? 1 : 0);
            break;
        }
        case 4: { // a datagram: echo, silence, the local resolver or no one
            s.proto = protoUdp;
            switch (b.u8() % 4) {
            case 0:
                s.dstPort = k < flows / 2 ? h.peers.udp4 : h.peers.udp6;
                break;
            case 1:
                s.dstPort = h.peers.silent;
                s.dst = Addr::v4(127, 0, 0, 1);
                s.src = Addr::v4(10, 9, 0, 2);
                break;
            case 2:
                s.dst = Addr::v4(10, 9, 0, 53);
                s.src = Addr::v4(10, 9, 0, 2);
                s.dstPort = 53;
                break;
            default:
                s.dstPort = h.peers.refused;
                s.dst = Addr::v4(127, 0, 0, 1);
                s.src = Addr::v4(10, 9, 0, 2);
            }
            s.udpNoChecksum = op & 0x80;
            s.payload = b.take(b.u8());
            path.Inject(test::build(s));
            break;
        }
        case 5: { // the datagram in two IPv4 fragments, perhaps only one of them
            s.proto = protoUdp;
            s.src = Addr::v4(10, 9, 0, 2);
            s.dst = Addr::v4(127, 0, 0, 1);
            s.dstPort = h.peers.udp4;
            s.payload = b.take(16 + b.u8() % 64);
            auto whole = test::build(s);
            std::size_t cut = 20 + 8 + ((whole.size() - 28) / 16) * 8;
            std::vector<std::uint8_t> first(whole.begin(), whole.begin() + long(std::min(cut, whole.size())));
            std::vector<std::uint8_t> second(whole.begin(), whole.begin() + 20);
            second.insert(second.end(), whole.begin() + long(std::min(cut, whole.size())), whole.end());
            store16(&first[2], std::uint16_t(first.size()));
            store16(&first[6], 0x2000); // more fragments
            store16(&second[2], std::uint16_t(second.size()));
            store16(&second[6], std::uint16_t((cut - 20) / 8));
            fixChecksums(first);
            fixChecksums(second);
            if (!(op & 0x80))
                path.Inject(first);
            if (!(op & 0x40))
                path.Inject(second);
            break;
        }
        case 6: { // an echo request
            std::vector<std::uint8_t> p(28 + b.u8() % 32, 0);
            p[0] = 0x45;
            store16(&p[2], std::uint16_t(p.size()));
            p[8] = 64;
            p[9] = 1;
            std::memcpy(&p[12], client(0).bytes.data(), 4);
            std::memcpy(&p[16], loopback(0).bytes.data(), 4);
            p[20] = 8;
            store16(&p[22], checksum({&p[20], p.size() - 20}));
            fixChecksums(p);
            path.Inject(p);
            break;
        }
        default: // the loop gets a moment
            std::this_thread::sleep_for(std::chrono::microseconds(100 * (b.u8() % 8)));
        }
    }
}

Harness* gHarness = nullptr;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Harness* h = [] {
        gHarness = new Harness; // lives to the end of the process, as the helper's path
        // Closed before the static objects go: the stack's loop still uses them.
        std::atexit([] { gHarness->path->Close(); });
        return gHarness;
    }();
    Bytes b{{data, size}};
    oneInput(*h, b);
    return 0;
}
