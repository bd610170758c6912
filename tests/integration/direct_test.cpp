// The direct path on a real TUN device: the kernel of a client namespace is
// the application, a server namespace is the far end.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kestrivon/direct.h"
#include "kestrivon/direct/direct_path.h"
#include "kestrivon/keys.h"
#include "kestrivon/os/dial.h"
#include "kestrivon/os/host_route.h"

extern char** environ;

namespace kestrivon {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

int sh(const std::string& cmd) {
    return std::system((cmd + " >/dev/null 2>&1").c_str());
}

// Runs fn on a thread inside the named network namespace and waits for it.
template <class F> auto inNs(const std::string& ns, F fn) {
    using R = decltype(fn());
    std::packaged_task<R()> task([ns, fn]() mutable {
        int fd = ::open(("/var/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0)
            throw std::runtime_error("setns " + ns);
        ::close(fd);
        return fn();
    });
    auto f = task.get_future();
    std::thread(std::move(task)).join();
    return f.get();
}

// A thread living in a namespace for as long as the object.
class NsThread {
public:
    NsThread(const std::string& ns, std::function<void(const std::atomic<bool>&)> fn) {
        _t = std::thread([this, ns, fn] {
            int fd = ::open(("/var/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0)
                return;
            ::close(fd);
            fn(_stop);
        });
    }
    ~NsThread() {
        _stop = true;
        if (_t.joinable())
            _t.join();
    }

private:
    std::atomic<bool> _stop{false};
    std::thread _t;
};

sockaddr_storage sockAddr(const std::string& ip, std::uint16_t port, socklen_t* len) {
    sockaddr_storage ss{};
    if (ip.find(':') == std::string::npos) {
        auto* s = reinterpret_cast<sockaddr_in*>(&ss);
        s->sin_family = AF_INET;
        s->sin_port = htons(port);
        inet_pton(AF_INET, ip.c_str(), &s->sin_addr);
        *len = sizeof(sockaddr_in);
    } else {
        auto* s = reinterpret_cast<sockaddr_in6*>(&ss);
        s->sin6_family = AF_INET6;
        s->sin6_port = htons(port);
        inet_pton(AF_INET6, ip.c_str(), &s->sin6_addr);
        *len = sizeof(sockaddr_in6);
    }
    return ss;
}

std::string peerText(const sockaddr_storage& ss) {
    char buf[64] = {};
    if (ss.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&ss)->sin_addr, buf, sizeof buf);
    else
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&ss)->sin6_addr, buf, sizeof buf);
    return buf;
}

int listenOn(const std::string& ip, std::uint16_t port, int type) {
    socklen_t len;
    auto ss = sockAddr(ip, port, &len);
    int s = ::socket(ss.ss_family, type | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(s, reinterpret_cast<sockaddr*>(&ss), len) != 0) {
        ::close(s);
        return -1;
    }
    if (type == SOCK_STREAM)
        ::listen(s, 64);
    return s;
}

bool readable(int s, std::chrono::milliseconds wait) {
    pollfd p{s, POLLIN, 0};
    return ::poll(&p, 1, int(wait.count())) > 0;
}

// Connect with a bound wait; returns the socket or -errno.
int connectTo(const std::string& ip, std::uint16_t port, std::chrono::milliseconds wait) {
    socklen_t len;
    auto ss = sockAddr(ip, port, &len);
    int s = ::socket(ss.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval tv{long(wait.count() / 1000), long(wait.count() % 1000) * 1000};
    ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    if (::connect(s, reinterpret_cast<sockaddr*>(&ss), len) != 0) {
        int e = errno;
        ::close(s);
        return -e;
    }
    return s;
}

class DirectNet : public ::testing::Test {
protected:
    static constexpr const char* server4 = "198.51.100.10";
    static constexpr const char* blackhole4 = "198.51.100.20";
    static constexpr const char* server6 = "2001:db8:77::10";

    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root for network namespaces";
        // A thousand UDP flows hold two thousand descriptors in this one process.
        rlimit rl{};
        ::getrlimit(RLIMIT_NOFILE, &rl);
        rl.rlim_cur = std::max<rlim_t>(rl.rlim_cur, std::min<rlim_t>(rl.rlim_max, 8192));
        ::setrlimit(RLIMIT_NOFILE, &rl);
        std::string id = std::to_string(::getpid());
        _c = "kdc" + id;
        _s = "kds" + id;
        std::string va = "kda" + id, vb = "kdb" + id;
        ASSERT_EQ(sh("ip netns add " + _c), 0);
        ASSERT_EQ(sh("ip netns add " + _s), 0);
        ASSERT_EQ(sh("ip link add " + va + " type veth peer name " + vb), 0);
        std::string c = "ip netns exec " + _c + " ", s = "ip netns exec " + _s + " ";
        ASSERT_EQ(sh("ip link set " + va + " netns " + _c + " && ip link set " + vb + " netns " + _s), 0);
        ASSERT_EQ(sh(c + "ip link set lo up && " + c + "ip addr add 10.78.0.1/24 dev " + va + " && " + c +
                     "ip -6 addr add fd78::1/64 dev " + va + " nodad && " + c + "ip link set " + va +
                     " up && " + c + "ip route add default via 10.78.0.2 && " + c +
                     "ip -6 route add default via fd78::2"),
                  0);
        ASSERT_EQ(sh(s + "ip link set lo up && " + s + "ip addr add 10.78.0.2/24 dev " + vb + " && " + s +
                     "ip -6 addr add fd78::2/64 dev " + vb + " nodad && " + s + "ip link set " + vb +
                     " up && " + s + "ip addr add " + server4 + "/32 dev lo && " + s + "ip -6 addr add " +
                     server6 + "/128 dev lo && " + s + "ip route add blackhole " + blackhole4 + "/32"),
                  0);
        _va = va;

        // The adapter: a TUN device in the client namespace; the test range goes into it.
        _tun = inNs(_c, [] {
            int fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
            ifreq ifr{};
            ifr.ifr_flags = IFF_TUN | IFF_NO_PI;
            std::strcpy(ifr.ifr_name, "kd0");
            if (fd >= 0 && ::ioctl(fd, TUNSETIFF, &ifr) != 0) {
                ::close(fd);
                fd = -1;
            }
            return fd;
        });
        ASSERT_GE(_tun, 0);
        ASSERT_EQ(sh(c + "ip addr add 10.77.0.1/24 dev kd0 && " + c +
                     "ip -6 addr add fd77::1/64 dev kd0 nodad && " + c + "ip link set kd0 mtu 1420 up && " +
                     c + "ip route add 198.51.100.0/24 dev kd0 && " + c +
                     "ip -6 route add 2001:db8:77::/64 dev kd0"),
                  0);
        _tunIndex = inNs(_c, [] { return ::if_nametoindex("kd0"); });
    }

    void TearDown() override {
        stopPath();
        if (_tun >= 0)
            ::close(_tun);
        if (!_c.empty())
            sh("ip netns del " + _c);
        if (!_s.empty())
            sh("ip netns del " + _s);
        setDirectTimeouts({});
        setEchoFunc({});
    }

    // Starts the direct path inside the client namespace (its tasks inherit
    // the namespace), dialling through the default interface.
    void startPath(DnsFunc onDNS = {}, ResolveFunc resolve = {}, std::vector<Addr> resolver = {}) {
        DirectOptions o;
        o.resolve = std::move(resolve);
        o.resolver = std::move(resolver);
        o.mtu = 1420;
        int tun = _tun;
        o.write = [tun](std::span<const std::uint8_t> p) { (void)!::write(tun, p.data(), p.size()); };
        o.dial = defaultInterfaceDial(_tunIndex);
        o.onDNS = std::move(onDNS);
        _path = inNs(_c, [&] {
            auto r = NewDirect(std::move(o));
            if (!r.ok())
                ADD_FAILURE() << r.error().text();
            return r.ok() ? std::move(*r) : nullptr;
        });
        ASSERT_TRUE(_path);
        _reader = std::make_unique<NsThread>(_c, [this](const std::atomic<bool>& stop) {
            std::vector<std::uint8_t> buf(65535);
            while (!stop) {
                if (!readable(_tun, 100ms))
                    continue;
                ssize_t n = ::read(_tun, buf.data(), buf.size());
                if (n > 0)
                    _path->Inject({buf.data(), std::size_t(n)});
            }
        });
    }

    void stopPath() {
        _reader.reset();
        if (_path) {
            _path->Close();
            _path.reset();
        }
    }

    template <class F> auto client(F fn) { return inNs(_c, fn); }
    std::unique_ptr<NsThread> server(std::function<void(const std::atomic<bool>&)> fn) {
        return std::make_unique<NsThread>(_s, std::move(fn));
    }

    bool waitFor(std::function<bool()> cond, std::chrono::milliseconds limit) {
        auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            if (cond())
                return true;
            std::this_thread::sleep_for(20ms);
        }
        return cond();
    }

    std::string _c, _s, _va;
    int _tun = -1;
    unsigned _tunIndex = 0;
    std::unique_ptr<DirectPath> _path;
    std::unique_ptr<NsThread> _reader;
};

// A TCP server that accepts one connection and runs fn on it.
std::unique_ptr<NsThread> tcpServerOnce(DirectNet* /*fixture*/, const std::string& ns, const std::string& ip,
                                        std::uint16_t port,
                                        std::function<void(int, const sockaddr_storage&)> fn,
                                        std::promise<void>* ready) {
    return std::make_unique<NsThread>(ns, [=](const std::atomic<bool>& stop) {
        int l = listenOn(ip, port, SOCK_STREAM);
        ready->set_value();
        while (!stop && l >= 0) {
            if (!readable(l, 100ms))
                continue;
            sockaddr_storage peer{};
            socklen_t pl = sizeof peer;
            int c = ::accept(l, reinterpret_cast<sockaddr*>(&peer), &pl);
            if (c >= 0) {
                fn(c, peer);
                ::close(c);
            }
            break;
        }
        if (l >= 0)
            ::close(l);
    });
}

TEST_F(DirectNet, DownloadWhoseServerClosesFirstArrivesCompleteAndUploadGetsItsGrace) {
    DirectTimeouts t;
    t.grace = 2000ms;
    setDirectTimeouts(t);
    startPath();
    constexpr std::size_t streamSize = 4 << 20;
    std::atomic<std::size_t> uploaded{0};
    std::atomic<long long> eofAfterMs{-1};
    std::promise<void> ready;
    auto srv = tcpServerOnce(
        this, _s, server4, 8001,
        [&](int c, const sockaddr_storage&) {
            std::vector<std::uint8_t> data(streamSize);
            for (std::size_t i = 0; i < streamSize; ++i)
                data[i] = std::uint8_t(i * 7 + (i >> 12));
            std::size_t off = 0;
            while (off < streamSize) {
                ssize_t n = ::send(c, data.data() + off, streamSize - off, MSG_NOSIGNAL);
                if (n <= 0)
                    return;
                off += std::size_t(n);
            }
            ::shutdown(c, SHUT_WR); // the server finishes first
            auto closed = Clock::now();
            char buf[4096];
            while (readable(c, 10000ms)) {
                ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                uploaded += std::size_t(n);
            }
            eofAfterMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - closed).count();
        },
        &ready);
    ready.get_future().wait();

    client([&] {
        int s = connectTo(server4, 8001, 3000ms);
        ASSERT_GE(s, 0) << std::strerror(-s);
        std::vector<std::uint8_t> got;
        char buf[65536];
        while (readable(s, 5000ms)) {
            ssize_t n = ::recv(s, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            got.insert(got.end(), buf, buf + n);
        }
        ASSERT_EQ(got.size(), streamSize);
        bool same = true;
        for (std::size_t i = 0; i < streamSize && same; ++i)
            same = got[i] == std::uint8_t(i * 7 + (i >> 12));
        EXPECT_TRUE(same) << "download corrupted";
        // Half a second after the server's end the upload still passes.
        std::this_thread::sleep_for(500ms);
        std::string late(1000, 'u');
        EXPECT_EQ(::send(s, late.data(), late.size(), MSG_NOSIGNAL), ssize_t(late.size()));
        // Keep the upload side open past the grace: the relay then closes both.
        std::this_thread::sleep_for(3000ms);
        ::close(s);
    });
    srv.reset();
    EXPECT_EQ(uploaded.load(), 1000u);
    EXPECT_GE(eofAfterMs.load(), 1800) << "the upload side was cut before its grace";
    EXPECT_LE(eofAfterMs.load(), 3400) << "the relay outlived its grace";
    EXPECT_TRUE(waitFor([&] { return directCounts(*_path).tcpRelays == 0; }, 2000ms));
}

TEST_F(DirectNet, RefusedPortIsResetAtOnceAndUnreachableWithinTheDialTime) {
    startPath();
    client([&] {
        auto t0 = Clock::now();
        EXPECT_EQ(connectTo(server4, 8999, 5000ms), -ECONNREFUSED);
        EXPECT_LT(Clock::now() - t0, 1500ms);
        t0 = Clock::now();
        EXPECT_EQ(connectTo(server6, 8999, 5000ms), -ECONNREFUSED);
        EXPECT_LT(Clock::now() - t0, 1500ms);
        t0 = Clock::now();
        EXPECT_EQ(connectTo(blackhole4, 80, 20000ms), -ECONNREFUSED);
        auto took = Clock::now() - t0;
        EXPECT_GE(took, 9000ms);
        EXPECT_LE(took, 11500ms);
    });
    // The reset goes out just before the attempt is ended on the path's loop.
    EXPECT_TRUE(waitFor([&] { return directCounts(*_path).tcpAttempts == 0; }, 1000ms));
}

TEST_F(DirectNet, OutwardSocketsLeaveThroughTheDefaultInterface) {
    startPath();
    for (std::string ip : {std::string(server4), std::string(server6)}) {
        std::string peer;
        std::promise<void> ready;
        auto srv = tcpServerOnce(
            this, _s, ip, 8002,
            [&](int c, const sockaddr_storage& p) {
                peer = peerText(p);
                char b[16];
                ssize_t n = ::recv(c, b, sizeof b, 0);
                if (n > 0)
                    (void)!::send(c, b, std::size_t(n), MSG_NOSIGNAL);
            },
            &ready);
        ready.get_future().wait();
        client([&] {
            int s = connectTo(ip, 8002, 3000ms);
            ASSERT_GE(s, 0) << std::strerror(-s);
            EXPECT_EQ(::send(s, "hi", 2, 0), 2);
            char b[4];
            ASSERT_TRUE(readable(s, 3000ms));
            EXPECT_EQ(::recv(s, b, sizeof b, 0), 2);
            ::close(s);
        });
        srv.reset();
        // The far end sees the client namespace's own interface, not the adapter.
        EXPECT_EQ(peer, ip.find(':') == std::string::npos ? "10.78.0.1" : "fd78::1");
    }
}

// The interface a socket is bound to ("" when none).
std::string boundTo(int s) {
    char name[IF_NAMESIZE + 1] = {};
    socklen_t len = sizeof name;
    if (::getsockopt(s, SOL_SOCKET, SO_BINDTODEVICE, name, &len) != 0)
        return "?";
    return std::string(name, ::strnlen(name, len));
}

// The kept default interface follows the system's routes: new dials and the
// tunnel's protected sockets move with the default route.
TEST_F(DirectNet, DialsAndProtectedSocketsFollowAMovedDefaultRoute) {
    std::string c = "ip netns exec " + _c + " ";
    ASSERT_EQ(sh(c + "ip link add kdx0 type veth peer name kdx1 && " + c +
                 "ip addr add 10.79.0.1/24 dev kdx0 && " + c + "ip link set kdx0 up && " + c +
                 "ip link set kdx1 up"),
              0);
    DialFunc dial = defaultInterfaceDial(_tunIndex);
    std::shared_ptr<InterfaceProtector> protector;
    int tunnelSocket = -1;
    // Where a new dial is bound, asked inside the namespace.
    auto dialledOn = [&] {
        return client([&] {
            DialContext later;
            later.connectLater = true;
            auto s = dial(later, "udp", std::string(server4) + ":53");
            return s.ok() ? boundTo(s->handle()) : s.error().text();
        });
    };
    client([&] {
        protector = defaultInterfaceProtector(_tunIndex);
        tunnelSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        EXPECT_TRUE(protector->protect(tunnelSocket));
    });
    EXPECT_EQ(dialledOn(), _va);
    EXPECT_EQ(boundTo(tunnelSocket), _va);
    std::uint64_t reads = defaultIndexReads();
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(dialledOn(), _va);
    EXPECT_LE(defaultIndexReads() - reads, 2u) << "dials read the routing table";

    ASSERT_EQ(sh(c + "ip route replace default via 10.79.0.2 dev kdx0"), 0);
    EXPECT_TRUE(waitFor([&] { return dialledOn() == "kdx0"; }, 3000ms)) << dialledOn();
    EXPECT_TRUE(waitFor([&] { return boundTo(tunnelSocket) == "kdx0"; }, 3000ms)) << boundTo(tunnelSocket);

    ASSERT_EQ(sh(c + "ip route replace default via 10.78.0.2 dev " + _va), 0);
    EXPECT_TRUE(waitFor([&] { return dialledOn() == _va; }, 3000ms));
    EXPECT_TRUE(waitFor([&] { return boundTo(tunnelSocket) == _va; }, 3000ms));
    protector->stop();
    ::close(tunnelSocket);
    client([&] { protector.reset(); });
}

std::unique_ptr<NsThread> udpEcho(const std::string& ns, const std::string& ip, std::uint16_t port,
                                  std::promise<void>* ready, bool silent = false) {
    return std::make_unique<NsThread>(ns, [=](const std::atomic<bool>& stop) {
        int s = listenOn(ip, port, SOCK_DGRAM);
        ready->set_value();
        std::vector<std::uint8_t> buf(65535);
        while (!stop && s >= 0) {
            if (!readable(s, 100ms))
                continue;
            sockaddr_storage peer{};
            socklen_t pl = sizeof peer;
            ssize_t n = ::recvfrom(s, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&peer), &pl);
            if (n > 0 && !silent)
                ::sendto(s, buf.data(), std::size_t(n), 0, reinterpret_cast<sockaddr*>(&peer), pl);
        }
        if (s >= 0)
            ::close(s);
    });
}

int udpClient(const std::string& ip, std::uint16_t port) {
    socklen_t len;
    auto ss = sockAddr(ip, port, &len);
    int s = ::socket(ss.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ::connect(s, reinterpret_cast<sockaddr*>(&ss), len);
    return s;
}

TEST_F(DirectNet, UdpExchangeBothFamiliesAndLargeDatagrams) {
    startPath();
    std::promise<void> r4, r6;
    auto e4 = udpEcho(_s, server4, 9000, &r4);
    auto e6 = udpEcho(_s, server6, 9000, &r6);
    r4.get_future().wait();
    r6.get_future().wait();
    for (std::string ip : {std::string(server4), std::string(server6)}) {
        client([&] {
            int s = udpClient(ip, 9000);
            for (std::size_t size : {5ul, 1200ul, 8000ul}) {
                std::vector<std::uint8_t> out(size);
                for (std::size_t i = 0; i < size; ++i)
                    out[i] = std::uint8_t(i ^ size);
                bool echoed = false;
                for (int attempt = 0; attempt < 3 && !echoed; ++attempt) {
                    ::send(s, out.data(), out.size(), 0);
                    std::vector<std::uint8_t> in(65535);
                    if (!readable(s, 1500ms))
                        continue;
                    ssize_t n = ::recv(s, in.data(), in.size(), 0);
                    echoed = n == ssize_t(size) && std::equal(out.begin(), out.end(), in.begin());
                }
                EXPECT_TRUE(echoed) << ip << " size " << size;
            }
            ::close(s);
        });
    }
}

TEST_F(DirectNet, SilentUdpFlowsEndAfterTheirIdleTime) {
    DirectTimeouts t;
    t.dnsIdle = 1000ms;
    t.udpIdle = 2500ms;
    setDirectTimeouts(t);
    startPath();
    std::promise<void> r1, r2;
    auto dns = udpEcho(_s, server4, 53, &r1, true);
    auto other = udpEcho(_s, server4, 9001, &r2, true);
    r1.get_future().wait();
    r2.get_future().wait();
    int s53 = client([&] { return udpClient(server4, 53); });
    ASSERT_EQ(::send(s53, "q", 1, 0), 1);
    ASSERT_TRUE(waitFor([&] { return directCounts(*_path).udpRelays == 1; }, 1000ms));
    auto t0 = Clock::now();
    ASSERT_TRUE(waitFor([&] { return directCounts(*_path).udpRelays == 0; }, 3000ms));
    auto dnsTook = Clock::now() - t0;
    EXPECT_GE(dnsTook, 700ms);
    EXPECT_LE(dnsTook, 1800ms);

    int s = client([&] { return udpClient(server4, 9001); });
    ASSERT_EQ(::send(s, "x", 1, 0), 1);
    ASSERT_TRUE(waitFor([&] { return directCounts(*_path).udpRelays == 1; }, 1000ms));
    t0 = Clock::now();
    ASSERT_TRUE(waitFor([&] { return directCounts(*_path).udpRelays == 0; }, 5000ms));
    auto took = Clock::now() - t0;
    EXPECT_GE(took, 2000ms);
    EXPECT_LE(took, 3500ms);
    ::close(s53);
    ::close(s);
}

TEST_F(DirectNet, DnsAnswerIsLearnedBeforeTheApplicationGetsIt) {
    std::atomic<int> learned{0};
    std::vector<std::uint8_t> seen;
    std::mutex mu;
    startPath([&](std::span<const std::uint8_t> answer) {
        std::this_thread::sleep_for(200ms); // a slow learner must still come first
        std::lock_guard lock(mu);
        seen.assign(answer.begin(), answer.end());
        ++learned;
    });
    std::promise<void> ready;
    auto srv = udpEcho(_s, server4, 53, &ready); // echoes the "answer"
    ready.get_future().wait();
    client([&] {
        int s = udpClient(server4, 53);
        const std::uint8_t msg[] = {0x12, 0x34, 0x81, 0x80, 0, 1, 0, 0, 0, 0, 0, 0};
        ::send(s, msg, sizeof msg, 0);
        ASSERT_TRUE(readable(s, 3000ms));
        EXPECT_EQ(learned.load(), 1) << "delivered before it was learned";
        std::uint8_t in[64];
        EXPECT_EQ(::recv(s, in, sizeof in, 0), ssize_t(sizeof msg));
        ::close(s);
    });
    std::lock_guard lock(mu);
    EXPECT_EQ(seen.size(), 12u);
}

TEST_F(DirectNet, QueriesToALocalResolverAreAnsweredInProcess) {
    std::atomic<int> learned{0};
    auto resolver = ParseAddr("::ffff:198.51.100.53"); // IPv4-mapped, taken as IPv4
    ASSERT_TRUE(resolver.ok());
    startPath([&](std::span<const std::uint8_t>) { ++learned; },
              [](std::span<const std::uint8_t> q) {
                  std::vector<std::uint8_t> a(q.begin(), q.end());
                  if (a.size() >= 3)
                      a[2] |= 0x80; // the query turned into its answer
                  if (a.size() >= 1 && a[0] == 0xee)
                      a.clear(); // an empty answer is dropped
                  return a;
              },
              {*resolver});
    client([&] {
        int s = udpClient("198.51.100.53", 53);
        const std::uint8_t drop[] = {0xee, 0, 0, 0};
        ::send(s, drop, sizeof drop, 0);
        const std::uint8_t q[] = {0x12, 0x34, 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0};
        ::send(s, q, sizeof q, 0);
        ASSERT_TRUE(readable(s, 3000ms));
        std::uint8_t in[64];
        ASSERT_EQ(::recv(s, in, sizeof in, 0), ssize_t(sizeof q));
        EXPECT_EQ(in[0], 0x12);
        EXPECT_EQ(in[2], 0x81);
        EXPECT_FALSE(readable(s, 300ms)) << "the empty answer went out";
        ::close(s);
    });
    EXPECT_EQ(learned.load(), 1);
}

TEST_F(DirectNet, SixtyFifthConcurrentEchoIsDropped) {
    std::mutex mu;
    std::condition_variable cv;
    bool release = false;
    std::atomic<int> calls{0};
    setEchoFunc([&](const DialContext&, const Addr&, std::uint16_t, std::span<const std::uint8_t> payload,
                    const ProtectFunc&) {
        ++calls;
        std::unique_lock lock(mu);
        cv.wait_for(lock, 10s, [&] { return release; });
        EchoResult r;
        r.payload.assign(payload.begin(), payload.end());
        r.ttl = 61;
        return r;
    });
    startPath();
    client([&] {
        int s = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        ASSERT_GE(s, 0);
        socklen_t len;
        auto dst = sockAddr(server4, 0, &len);
        for (int i = 0; i < 65; ++i) {
            std::uint8_t m[16] = {8, 0, 0, 0, 0x77, 0x77, std::uint8_t(i >> 8), std::uint8_t(i)};
            std::uint32_t sum = 0;
            for (int k = 0; k < 16; k += 2)
                sum += m[k] << 8 | m[k + 1];
            while (sum >> 16)
                sum = (sum & 0xffff) + (sum >> 16);
            m[2] = std::uint8_t(~sum >> 8), m[3] = std::uint8_t(~sum);
            ::sendto(s, m, sizeof m, 0, reinterpret_cast<sockaddr*>(&dst), len);
        }
        EXPECT_TRUE(waitFor([&] { return calls.load() == 64; }, 3000ms));
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(calls.load(), 64) << "the 65th request was not dropped";
        EXPECT_EQ(pingsInProgress(), 64);
        {
            std::lock_guard lock(mu);
            release = true;
        }
        cv.notify_all();
        int replies = 0;
        std::uint8_t buf[256];
        while (readable(s, 1000ms)) {
            ssize_t n = ::recv(s, buf, sizeof buf, 0);
            if (n >= 28 && buf[20] == 0 && buf[8] == 61)
                ++replies;
        }
        EXPECT_EQ(replies, 64);
        ::close(s);
    });
    EXPECT_TRUE(waitFor([] { return pingsInProgress() == 0; }, 2000ms));
}

TEST_F(DirectNet, CloseEndsOpenRelaysAndUdpFlowsAreCapped) {
    startPath();
    std::promise<void> ready, r2;
    std::atomic<bool> serverSawEnd{false};
    auto srv = tcpServerOnce(
        this, _s, server4, 8003,
        [&](int c, const sockaddr_storage&) {
            char b[16];
            while (readable(c, 15000ms)) {
                if (::recv(c, b, sizeof b, 0) <= 0) {
                    serverSawEnd = true;
                    return;
                }
            }
        },
        &ready);
    ready.get_future().wait();
    auto sink = udpEcho(_s, server4, 9002, &r2, true);
    r2.get_future().wait();
    int tcp = client([&] { return connectTo(server4, 8003, 3000ms); });
    ASSERT_GE(tcp, 0);
    ASSERT_TRUE(waitFor([&] { return directCounts(*_path).tcpRelays == 1; }, 2000ms));

    std::vector<int> udp = client([&] {
        std::vector<int> v;
        for (int i = 0; i < maxUdpRelays + 6; ++i)
            v.push_back(udpClient(server4, 9002));
        return v;
    });
    // Paced, and sent again while flows are missing: the adapter's queue is
    // shorter than a burst of a thousand datagrams.
    for (int round = 0; round < 5 && directCounts(*_path).udpRelays < maxUdpRelays; ++round) {
        for (std::size_t i = 0; i < udp.size(); ++i) {
            ::send(udp[i], "f", 1, 0);
            if (i % 64 == 63)
                std::this_thread::sleep_for(5ms);
        }
        waitFor([&] { return directCounts(*_path).udpRelays == maxUdpRelays; }, 1000ms);
    }
    EXPECT_EQ(directCounts(*_path).udpRelays, maxUdpRelays);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(directCounts(*_path).udpRelays, maxUdpRelays);

    auto t0 = Clock::now();
    _reader.reset();
    _path->Close();
    EXPECT_LT(Clock::now() - t0, 3000ms);
    EXPECT_TRUE(waitFor([&] { return serverSawEnd.load(); }, 2000ms)) << "a relay outlived Close";
    DirectCounts left = directCounts(*_path);
    EXPECT_EQ(left.tcpRelays, 0);
    EXPECT_EQ(left.udpRelays, 0);
    for (int s : udp)
        ::close(s);
    ::close(tcp);
}

// The whole helper: its own adapter, routes and engine, the tunnel down and
// no kill switch, so the router sends the profile's flows directly.
TEST_F(DirectNet, HelperRunCarriesAnUnchosenFlowDirectly) {
#ifdef KESTRIVON_WIN_PATH
    const char* bin = KESTRIVON_WIN_PATH;
#else
    const char* bin = std::getenv("KESTRIVON_WIN");
#endif
    if (!bin || !*bin)
        GTEST_SKIP() << "no helper binary in this build";
    // The range goes into the helper's own adapter this time.
    ASSERT_EQ(sh("ip netns exec " + _c + " ip route del 198.51.100.0/24 dev kd0"), 0);
    auto edge = GenerateKey(), mine = GenerateKey();
    ASSERT_TRUE(edge.ok() && mine.ok());
    std::string line = std::string(R"({"config":{"device_id":1,"address":"10.79.0.2/32","mtu":1420,)") +
                       R"("edge":{"endpoint":"192.0.2.1:51820","public_key":")" + edge->Public +
                       R"("},"ready":true,"observe":false,"profiles":{"version":1,"profiles":[{"key":"g",)" +
                       R"("domains":["example.com"],"ranges":["198.51.100.0/24","2001:db8:77::/64"],)" +
                       R"("tcp_ports":[8006],"udp_ports":[[9003,9003]]}]}},"private_key":")" +
                       std::string(mine->Private.view()) + R"(","kill_switch":false,"apps":["game.exe"]})" +
                       "\n";
    int in[2], out[2];
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::string ipPath = "/usr/sbin/ip", netns = "netns", exec = "exec", path = bin;
    std::vector<char*> argv{ipPath.data(), netns.data(), exec.data(), _c.data(), path.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, ipPath.c_str(), &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    ASSERT_EQ(::write(in[1], line.data(), line.size()), ssize_t(line.size()));
    std::string seen;
    auto until = Clock::now() + 10s;
    while (seen.find("\"running\"") == std::string::npos && Clock::now() < until) {
        if (!readable(out[0], 200ms))
            continue;
        char b[4096];
        ssize_t n = ::read(out[0], b, sizeof b);
        if (n <= 0)
            break;
        seen.append(b, std::size_t(n));
    }
    ASSERT_NE(seen.find("\"running\""), std::string::npos) << seen;

    for (std::string ip : {std::string(server4), std::string(server6)}) {
        if (ip.find(':') != std::string::npos)
            continue; // the helper routes IPv4 ranges only
        std::string peer;
        std::promise<void> ready, udpReady;
        auto srv = tcpServerOnce(
            this, _s, ip, 8006,
            [&](int c, const sockaddr_storage& p) {
                peer = peerText(p);
                char b[16];
                ssize_t n = ::recv(c, b, sizeof b, 0);
                if (n > 0)
                    (void)!::send(c, b, std::size_t(n), MSG_NOSIGNAL);
            },
            &ready);
        auto echo = udpEcho(_s, ip, 9003, &udpReady);
        ready.get_future().wait();
        udpReady.get_future().wait();
        client([&] {
            // The helper's adapter, not the test's: the route of the range goes there.
            int s = connectTo(ip, 8006, 5000ms);
            ASSERT_GE(s, 0) << std::strerror(-s);
            EXPECT_EQ(::send(s, "hello", 5, 0), 5);
            char b[8];
            ASSERT_TRUE(readable(s, 3000ms));
            EXPECT_EQ(::recv(s, b, sizeof b, 0), 5);
            ::close(s);
            int u = udpClient(ip, 9003);
            bool echoed = false;
            for (int i = 0; i < 3 && !echoed; ++i) {
                ::send(u, "dgram", 5, 0);
                echoed = readable(u, 1000ms) && ::recv(u, b, sizeof b, 0) == 5;
            }
            EXPECT_TRUE(echoed);
            ::close(u);
        });
        srv.reset();
        EXPECT_EQ(peer, "10.78.0.1");
    }
    ::close(in[1]); // end of input: the helper closes the engine and its direct path
    int st = 0;
    for (int i = 0; i < 100 && ::waitpid(pid, &st, WNOHANG) != pid; ++i)
        std::this_thread::sleep_for(50ms);
    if (::waitpid(pid, &st, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &st, 0);
        ADD_FAILURE() << "the helper did not stop";
    }
    ::close(out[0]);
}

} // namespace
} // namespace kestrivon
