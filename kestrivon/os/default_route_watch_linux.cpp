#include "kestrivon/os/default_route_watch.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace kestrivon {

namespace {

// A netlink socket in the IPv4 route group, read by a thread of its own; an
// eventfd ends it.
class NetlinkNotice final : public RouteNotice {
public:
    NetlinkNotice(int nl, int stop, std::function<void()> onChange)
        : _nl(nl)
        , _stop(stop)
        , _onChange(std::move(onChange))
        , _thread([this] { run(); }) {}
    ~NetlinkNotice() override {
        std::uint64_t one = 1;
        (void)!::write(_stop, &one, sizeof one);
        _thread.join();
        ::close(_nl);
        ::close(_stop);
    }

private:
    // Reads what is queued; true when anything (or an overflow) was seen.
    bool drain() {
        bool any = false;
        for (;;) {
            ssize_t n = ::recv(_nl, _buf, sizeof _buf, MSG_DONTWAIT);
            if (n > 0 || (n < 0 && errno == ENOBUFS)) {
                any = true; // an overflow lost notices: read the table anyway
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            return any;
        }
    }

    void run() {
        pollfd fds[2] = {{_nl, POLLIN, 0}, {_stop, POLLIN, 0}};
        for (;;) {
            int rc = ::poll(fds, 2, -1);
            if (rc < 0 && errno == EINTR)
                continue;
            if (rc < 0 || (fds[1].revents & POLLIN))
                return;
            if (!(fds[0].revents & POLLIN) || !drain())
                continue;
            // Routes come in bursts (the adapter's learned routes): the table
            // is read once the burst has settled.
            for (;;) {
                rc = ::poll(fds, 2, settle);
                if (rc > 0 && (fds[1].revents & POLLIN))
                    return;
                if (rc <= 0 || !drain())
                    break;
            }
            _onChange();
        }
    }

    static constexpr int settle = 20; // ms
    int _nl, _stop;
    std::function<void()> _onChange;
    char _buf[16384];
    std::thread _thread; // last: started once the rest exists
};

} // namespace

std::unique_ptr<RouteNotice> startRouteNotice(std::function<void()> onChange, std::string* error) {
    int nl = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (nl < 0) {
        *error = std::string("netlink: ") + std::strerror(errno);
        return nullptr;
    }
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_IPV4_ROUTE;
    if (::bind(nl, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        *error = std::string("netlink: ") + std::strerror(errno);
        ::close(nl);
        return nullptr;
    }
    int stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stop < 0) {
        *error = std::string("eventfd: ") + std::strerror(errno);
        ::close(nl);
        return nullptr;
    }
    return std::make_unique<NetlinkNotice>(nl, stop, std::move(onChange));
}

} // namespace kestrivon
