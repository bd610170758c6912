/*
 * Runs the adapter on a TUN device: CreateAdapter opens it, sets its MTU and brings it up, and the
 * returned object moves one IP packet per read or write. Addresses and routes go through netlink
 * by interface index. Readers and writers hold a shared lock while they use the descriptor; Close
 * wakes a waiting reader through an eventfd, then takes the lock exclusively before closing both
 * descriptors.
 */
#include "kestrivon/os/adapter.h"

#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "kestrivon/os/netlink_linux.h"

namespace kestrivon {

namespace {

std::string err(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// Linux interface names: at most 15 bytes, no blanks or slashes. The last
// word of the adapter's name, in lower case ("kestrivon").
std::string linuxName(std::string_view name) {
    auto cut = name.find_last_of(" /:");
    if (cut != std::string_view::npos)
        name.remove_prefix(cut + 1);
    std::string n;
    for (char c : name)
        n += char(std::tolower(static_cast<unsigned char>(c)));
    if (n.size() > IFNAMSIZ - 1)
        n.resize(IFNAMSIZ - 1);
    return n.empty() ? "kestrivon" : n;
}

class TunAdapter final : public Adapter {
public:
    TunAdapter(int fd, int wake, int index)
        : _fd(fd)
        , _wake(wake)
        , _index(index) {}
    ~TunAdapter() override { Close(); }

    std::uint64_t luid() const override { return std::uint64_t(_index); }

    Error SetAddress(const Prefix& p) override {
        // The old addresses go first; if the add then fails, the interface is left without one.
        if (auto e = netlink::flushAddresses(_index))
            return e;
        return netlink::addAddress(_index, p);
    }
    Error AddRoute(const Prefix& p) override { return netlink::addRoute(_index, p, 0); }
    Error DeleteRoute(const Prefix& p) override { return netlink::delRoute(_index, p); }

    int BatchSize() const override { return 1; }

    Result<std::size_t> Read(std::span<std::vector<std::uint8_t>> bufs,
                             std::span<std::size_t> sizes) override {
        if (bufs.empty() || sizes.empty())
            return std::size_t(0);
        for (;;) {
            // Held through the poll, so that Close cannot close the descriptor, and its number be
            // reused, while it is in use here.
            std::shared_lock lock(_mu);
            if (_fd < 0)
                return Error("adapter closed");
            pollfd p[2] = {{_fd, POLLIN, 0}, {_wake, POLLIN, 0}};
            int rc = ::poll(p, 2, -1);
            if (rc < 0) {
                if (errno == EINTR)
                    continue;
                return Error(err("read"));
            }
            // Checked before the data, so closing wins over waiting packets. The eventfd is not
            // read back, so it stays readable and a poll restarted after a signal still sees it.
            if (p[1].revents)
                return Error("adapter closed");
            ssize_t n = ::read(_fd, bufs[0].data(), bufs[0].size());
            if (n < 0) {
                // The descriptor is non-blocking, so a read that finds nothing returns EAGAIN and
                // goes back to poll.
                if (errno == EINTR || errno == EAGAIN)
                    continue;
                return Error(err("read"));
            }
            sizes[0] = std::size_t(n);
            return std::size_t(1);
        }
    }

    Error Write(std::span<const std::uint8_t> packet) override {
        std::shared_lock lock(_mu);
        if (_fd < 0)
            return Error("adapter closed");
        if (::write(_fd, packet.data(), packet.size()) < 0)
            return Error(err("write"));
        return {};
    }

    void Close() override {
        if (_closing.exchange(true))
            return;
        // Must come before the lock: the reader holds it shared in a poll without timeout, so
        // locking first would wait until some packet arrived.
        std::uint64_t one = 1;
        (void)!::write(_wake, &one, sizeof one);
        std::unique_lock lock(_mu); // waits for a reader in poll to leave
        ::close(_fd);
        _fd = -1;
        ::close(_wake);
    }

private:
    std::shared_mutex _mu;
    std::atomic<bool> _closing{false};
    int _fd;
    int _wake;
    int _index;
};

} // namespace

Result<std::unique_ptr<Adapter>> CreateAdapter(std::string_view name, int mtu) {
    int fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return Error(err("/dev/net/tun"));
    ifreq ifr{};
    // Without IFF_NO_PI each packet would carry a 4-byte header before the IP data.
    ifr.ifr_flags = IFF_TUN | IFF_NO_PI;
    std::string n = linuxName(name);
    // At most 15 bytes go into a zeroed field, so the name stays terminated.
    std::memcpy(ifr.ifr_name, n.data(), n.size());
    if (::ioctl(fd, TUNSETIFF, &ifr) < 0) {
        Error e(err("TUNSETIFF"));
        ::close(fd);
        return e;
    }
    int ctl = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    auto fail = [&](const char* what) {
        // The message is built before the closes, which could overwrite errno.
        Error e(err(what));
        if (ctl >= 0)
            ::close(ctl);
        ::close(fd);
        return e;
    };
    if (ctl < 0)
        return fail("socket");
    ifreq q{};
    // TUNSETIFF writes back the name the kernel gave the device, so that one is used from here on.
    std::memcpy(q.ifr_name, ifr.ifr_name, IFNAMSIZ);
    q.ifr_mtu = mtu;
    if (::ioctl(ctl, SIOCSIFMTU, &q) < 0)
        return fail("mtu");
    if (::ioctl(ctl, SIOCGIFINDEX, &q) < 0)
        return fail("index");
    // Copied out now because index and flags share one union in ifreq; the next ioctl overwrites
    // it.
    int index = q.ifr_ifindex;
    if (::ioctl(ctl, SIOCGIFFLAGS, &q) < 0)
        return fail("flags");
    q.ifr_flags = short(q.ifr_flags | IFF_UP);
    if (::ioctl(ctl, SIOCSIFFLAGS, &q) < 0)
        return fail("up");
    ::close(ctl);
    // Keeps fail from closing the socket a second time.
    ctl = -1;
    int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0)
        return fail("eventfd");
    return std::unique_ptr<Adapter>(new TunAdapter(fd, wake, index));
}

} // namespace kestrivon
