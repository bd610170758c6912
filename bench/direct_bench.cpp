// Benchmark driver of the direct path.
//   direct_bench tun <name> <mtu>         run the path on a TUN device (in the
//                                         current namespace) until stdin closes
//   direct_bench connect <ip> <port> <n>  SYN-to-established times, p50/p99 in µs
//   direct_bench hold <ip> <tcp> <udp> <n> open n TCP connections and n UDP
//                                         flows, print "held", wait for stdin
//   direct_bench sink <port>              accept TCP and take UDP on [::]:port,
//                                         holding connections open, until stdin closes
//   direct_bench translate [gbench args]  translator cost per packet
#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kestrivon/direct.h"
#include "kestrivon/direct/checksum.h"
#include "kestrivon/direct/translator.h"
#include "kestrivon/os/dial.h"

using namespace kestrivon;
using Clock = std::chrono::steady_clock;

namespace {

// Picks the family by the text alone: a colon means IPv6, anything else IPv4. *len receives the
// size of the structure actually filled, which connect needs because the storage is larger than
// either.
sockaddr_storage sockAddr(const char* ip, std::uint16_t port, socklen_t* len) {
    sockaddr_storage ss{};
    if (!std::strchr(ip, ':')) {
        auto* s = reinterpret_cast<sockaddr_in*>(&ss);
        s->sin_family = AF_INET;
        s->sin_port = htons(port);
        inet_pton(AF_INET, ip, &s->sin_addr);
        *len = sizeof(sockaddr_in);
    } else {
        auto* s = reinterpret_cast<sockaddr_in6*>(&ss);
        s->sin6_family = AF_INET6;
        s->sin6_port = htons(port);
        inet_pton(AF_INET6, ip, &s->sin6_addr);
        *len = sizeof(sockaddr_in6);
    }
    return ss;
}

void raiseFileLimit();

int runTun(const char* name, int mtu) {
    raiseFileLimit();
    int fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    ifreq ifr{};
    // TUNSETIFF creates or attaches the device, and only then can if_nametoindex below find its
    // index. IFF_NO_PI leaves out the four-byte prefix, so each read and write is one bare IP
    // packet.
    ifr.ifr_flags = IFF_TUN | IFF_NO_PI;
    std::snprintf(ifr.ifr_name, IFNAMSIZ, "%s", name);
    if (fd < 0 || ::ioctl(fd, TUNSETIFF, &ifr) != 0) {
        std::perror("tun");
        return 1;
    }
    DirectOptions o;
    o.mtu = mtu;
    o.write = [fd](std::span<const std::uint8_t> p) { (void)!::write(fd, p.data(), p.size()); };
    o.dial = defaultInterfaceDial(::if_nametoindex(name));
    auto path = NewDirect(std::move(o));
    if (!path.ok()) {
        std::fprintf(stderr, "%s\n", path.error().text().c_str());
        return 1;
    }
    std::printf("ready\n");
    // Flushed at once, as stdout is block-buffered when piped and a script waiting for the line
    // would hang.
    std::fflush(stdout);
    std::atomic<bool> stop{false};
    // The adapter's reader: packets are read until none is left, then it waits.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // The device is non-blocking, so the loop drains it and polls only when a read finds nothing.
    // The 200 ms limit on that wait is what lets the thread notice stop when there is no traffic.
    std::thread reader([&] {
        std::vector<std::uint8_t> buf(65535);
        while (!stop) {
            ssize_t n = ::read(fd, buf.data(), buf.size());
            if (n > 0) {
                (*path)->Inject({buf.data(), std::size_t(n)});
                continue;
            }
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, 200);
        }
    });
    char c;
    while (::read(0, &c, 1) > 0) {
    }
    // The reader is joined before Close, so no Inject can still be running on the path being
    // closed.
    stop = true;
    reader.join();
    (*path)->Close();
    return 0;
}

int runConnect(const char* ip, int port, int n) {
    std::vector<double> us;
    for (int i = 0; i < n; ++i) {
        socklen_t len;
        auto ss = sockAddr(ip, std::uint16_t(port), &len);
        int s = ::socket(ss.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Only connect is timed: the socket is made before the clock starts and closed after it
        // stops. A blocking connect returns once the handshake is done.
        auto t0 = Clock::now();
        if (::connect(s, reinterpret_cast<sockaddr*>(&ss), len) != 0) {
            std::perror("connect");
            return 1;
        }
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        ::close(s);
    }
    // Percentiles are read by index from the sorted times: with n = 1000 they are elements 500 and
    // 990; with n = 100 the p99 is element 99, the slowest.
    std::sort(us.begin(), us.end());
    std::printf("connect n=%d p50=%.0fus p99=%.0fus\n", n, us[us.size() / 2], us[us.size() * 99 / 100]);
    return 0;
}

void raiseFileLimit();

int runHold(const char* ip, int tcpPort, int udpPort, int n) {
    raiseFileLimit();
    std::vector<int> fds;
    for (int i = 0; i < n; ++i) {
        socklen_t len;
        auto ss = sockAddr(ip, std::uint16_t(tcpPort), &len);
        int s = ::socket(ss.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(s, reinterpret_cast<sockaddr*>(&ss), len) != 0) {
            std::perror("connect");
            return 1;
        }
        fds.push_back(s);
    }
    for (int i = 0; i < n; ++i) {
        socklen_t len;
        auto ss = sockAddr(ip, std::uint16_t(udpPort), &len);
        // Connecting a UDP socket only fixes its peer and sends nothing; the one-byte send is what
        // puts the flow on the path.
        int s = ::socket(ss.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ::connect(s, reinterpret_cast<sockaddr*>(&ss), len);
        ::send(s, "x", 1, 0);
        fds.push_back(s);
        // A pause after each 64 flows spreads the datagrams out: n = 1000 pauses 15 times, at
        // least 75 ms in all.
        if (i % 64 == 63)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::printf("held\n");
    std::fflush(stdout);
    char c;
    while (::read(0, &c, 1) > 0) {
    }
    for (int s : fds)
        ::close(s);
    return 0;
}

void raiseFileLimit() {
    rlimit rl{};
    ::getrlimit(RLIMIT_NOFILE, &rl);
    // The soft limit goes up to the hard one, which a process may do without privileges.
    rl.rlim_cur = rl.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &rl);
}

int runSink(int port) {
    raiseFileLimit();
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(std::uint16_t(port));
    int l = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int u = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // With V6ONLY off, the IPv6 wildcard sockets take IPv4 peers as well, as mapped addresses. It
    // has to be set before bind.
    int one = 1, zero = 0;
    ::setsockopt(l, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::setsockopt(l, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
    ::setsockopt(u, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
    if (::bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(l, 4096) != 0 ||
        ::bind(u, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        std::perror("sink");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    std::vector<int> held;
    for (;;) {
        pollfd p[3] = {{l, POLLIN, 0}, {u, POLLIN, 0}, {0, POLLIN, 0}};
        if (::poll(p, 3, -1) < 0)
            continue;
        // A closed stdin may show up as POLLHUP without POLLIN, so any event leads to a read. End
        // of file ends the loop; other input is swallowed.
        if (p[2].revents) {
            char c;
            if (::read(0, &c, 1) <= 0)
                break;
        }
        // One accept per round is enough: poll reports the listener again while connections wait.
        if (p[0].revents & POLLIN) {
            int c = ::accept4(l, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0)
                held.push_back(c);
        }
        if (p[1].revents & POLLIN) {
            char b[2048];
            (void)!::recv(u, b, sizeof b, 0);
        }
    }
    for (int c : held)
        ::close(c);
    return 0;
}

std::vector<std::uint8_t> tcpPacket(std::size_t payload) {
    std::vector<std::uint8_t> p(40 + payload, 0);
    // Version 4 with a header of five 32-bit words. With 20 bytes of IP and 20 of TCP before it, a
    // payload of 1380 makes a packet of 1420 bytes.
    p[0] = 0x45;
    store16(&p[2], std::uint16_t(p.size()));
    p[8] = 64;
    p[9] = 6;
    p[12] = 10, p[15] = 2;
    p[16] = 203, p[17] = 0, p[18] = 113, p[19] = 7;
    // Comes after the other IP header fields, as the sum covers them, and while its own two bytes
    // are still zero.
    store16(&p[10], checksum({p.data(), 20}));
    store16(&p[20], 40000);
    store16(&p[22], 443);
    p[32] = 0x50;
    p[33] = 0x10;
    return p;
}

void BM_TranslateRoundTrip(benchmark::State& state) {
    Translator t(Addr::v4(198, 18, 255, 254), Addr::v4(0, 0, 0, 0));
    auto pkt = tcpPacket(std::size_t(state.range(0)));
    auto v = PacketView::of(pkt);
    auto port = t.add(v->tuple(pkt), 1);
    for (int i = 0; i < 1000; ++i) { // a table with other flows in it
        FlowTuple f = v->tuple(pkt);
        f.srcPort = std::uint16_t(1000 + i);
        t.add(f, 1);
    }
    auto reply = tcpPacket(std::size_t(state.range(0)));
    std::memcpy(&reply[12], t.stack4().bytes.data(), 4);
    reply[16] = 10, reply[17] = 0, reply[18] = 0, reply[19] = 2;
    // The reply carries the port that add() gave the flow, not 443, just as it would leave the
    // stack.
    store16(&reply[20], *port);
    store16(&reply[22], 40000);
    for (auto _ : state) {
        // Fresh copies, so a rewrite in place does not feed into the next round; the copying is
        // part of the measured time.
        auto in = pkt;
        benchmark::DoNotOptimize(t.toStack(in));
        auto out = reply;
        benchmark::DoNotOptimize(t.fromStack(out));
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_TranslateRoundTrip)->Arg(0)->Arg(1380);

} // namespace

int main(int argc, char** argv) {
    std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "tun" && argc == 4)
        return runTun(argv[2], std::atoi(argv[3]));
    if (cmd == "connect" && argc == 5)
        return runConnect(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (cmd == "hold" && argc == 6)
        return runHold(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    if (cmd == "sink" && argc == 3)
        return runSink(std::atoi(argv[2]));
    if (cmd == "translate") {
        // Drops the word "translate" and moves the program name into its place, so the library
        // sees an ordinary command line with its own flags.
        argv[1] = argv[0];
        --argc;
        ++argv;
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        return 0;
    }
    std::fprintf(stderr, "usage: direct_bench tun|connect|hold|translate ...\n");
    return 2;
}
