// Test driver for the tunnel link: our device on a Linux TUN interface, the
// way the engine drives it (packets through a ChanTUN). Commands on standard
// input: "jump SECONDS" moves the link's clock forward (drives the protocol's
// timers without waiting), "quit" closes. The last handshake time is written
// to the status file every 100 ms.
#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "kestrivon/config.h"
#include "kestrivon/keys.h"
#include "kestrivon/wg/wg_link.h"

namespace {

using namespace std::chrono;
namespace wg = kestrivon::wg;

class JumpClock final : public wg::Clock {
public:
    std::atomic<std::int64_t> offset{0};
    wg::Nanos now() const override { return base.now() + wg::Nanos(offset.load()); }
    wg::Nanos wallNow() const override { return base.wallNow(); }
    wg::SystemClock base;
};

std::string readFile(const std::string& path) {
    std::ifstream f(path);
    std::string s;
    std::getline(f, s);
    return s;
}

int openTun(const std::string& name) {
    int fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return -1;
    ifreq ifr{};
    ifr.ifr_flags = IFF_TUN | IFF_NO_PI;
    std::strncpy(ifr.ifr_name, name.c_str(), IFNAMSIZ - 1);
    if (ioctl(fd, TUNSETIFF, &ifr) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

int main(int argc, char** argv) {
    std::string tunName, keyFile, edgeKeyFile, endpoint, statusFile;
    int listenPort = 0, mtu = 1420, keepalive = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string k = argv[i], v = argv[i + 1];
        if (k == "--tun")
            tunName = v;
        else if (k == "--key-file")
            keyFile = v;
        else if (k == "--edge-key-file")
            edgeKeyFile = v;
        else if (k == "--endpoint")
            endpoint = v;
        else if (k == "--listen-port")
            listenPort = std::stoi(v);
        else if (k == "--mtu")
            mtu = std::stoi(v);
        else if (k == "--keepalive")
            keepalive = std::stoi(v);
        else if (k == "--status-file")
            statusFile = v;
    }
    int fd = openTun(tunName);
    if (fd < 0) {
        std::perror("tun");
        return 1;
    }
    kestrivon::ChanTUN tun(mtu, [fd](std::vector<std::uint8_t> p) {
        if (::write(fd, p.data(), p.size()) < 0) {
        }
    });
    std::thread([fd, &tun] {
        std::vector<std::uint8_t> buf(65535);
        for (;;) {
            ssize_t n = ::read(fd, buf.data(), buf.size());
            if (n <= 0)
                return;
            tun.SendCopy(std::span(buf.data(), std::size_t(n)));
        }
    }).detach();

    kestrivon::Config cfg;
    cfg.MTU = mtu;
    cfg.Edge.Endpoint = endpoint;
    cfg.Edge.PublicKey = readFile(edgeKeyFile);
    cfg.Edge.Keepalive = keepalive;
    kestrivon::SecretText key = readFile(keyFile);
    JumpClock clock;
    kestrivon::LinkOptions o;
    o.config = &cfg;
    o.privateKey = key.view();
    o.tun = &tun;
    o.listenPort = listenPort;
    o.verbose = true; // handshake progress lines, which the test reads
    o.log = [](std::string_view m) { std::cerr << "link: " << m << std::endl; };
    auto link = wg::dialWith(o, clock);
    key.clear();
    if (!link) {
        std::cerr << "dial: " << link.error().text() << std::endl;
        return 1;
    }
    std::cout << "ready port=" << (*link)->device().port() << std::endl;

    std::atomic<bool> done{false};
    std::thread status([&] {
        while (!done) {
            std::ofstream(statusFile + ".tmp") << (*link)->LastHandshake() << "\n";
            std::rename((statusFile + ".tmp").c_str(), statusFile.c_str());
            std::this_thread::sleep_for(100ms);
        }
    });

    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string cmd;
        in >> cmd;
        if (cmd == "jump") {
            double s = 0;
            in >> s;
            clock.offset += static_cast<std::int64_t>(s * 1e9);
            (*link)->device().poke();
            std::cout << "jumped " << s << std::endl;
        } else if (cmd == "quit") {
            break;
        }
    }
    done = true;
    status.join();
    (*link)->Close();
    std::cout << "closed" << std::endl;
    std::_Exit(0); // the TUN reader is blocked in read()
}
