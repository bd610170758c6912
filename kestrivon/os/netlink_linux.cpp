/*
 * Adds, removes and lists addresses and routes by talking rtnetlink to the kernel. A Request holds
 * a message header and body with attributes appended; exchange opens a socket of its own, sends
 * the request, and reads replies until an acknowledgement, an error or the end of a dump. Changes
 * go through addrRequest and routeRequest, while listings pass exchange a callback that picks out
 * attributes with eachAttr. The sequence counter in exchange is shared by all calls and therefore
 * atomic.
 */
#include "kestrivon/os/netlink_linux.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

namespace kestrivon::netlink {

namespace {

// One netlink message in a growing buffer. nlmsg_len in the header marks the used length and so
// where the next attribute goes. header() is looked up afresh each time because attr may move the
// buffer; a pointer kept across attr would dangle.
class Request {
public:
    Request(std::uint16_t type, std::uint16_t flags, const void* body, std::size_t len) {
        _buf.resize(NLMSG_SPACE(len));
        auto* h = reinterpret_cast<nlmsghdr*>(_buf.data());
        h->nlmsg_len = std::uint32_t(NLMSG_LENGTH(len));
        h->nlmsg_type = type;
        h->nlmsg_flags = std::uint16_t(NLM_F_REQUEST | flags);
        std::memcpy(NLMSG_DATA(h), body, len);
    }
    void attr(std::uint16_t type, const void* data, std::size_t len) {
        // Attributes start on 4-byte boundaries. After a 12-byte rtmsg, nlmsg_len is 28; a 4-byte
        // RTA_DST takes 8 (4 of header, 4 of address) and makes it 36.
        std::size_t at = NLMSG_ALIGN(header()->nlmsg_len);
        _buf.resize(at + RTA_SPACE(len));
        auto* a = reinterpret_cast<rtattr*>(_buf.data() + at);
        a->rta_type = type;
        a->rta_len = std::uint16_t(RTA_LENGTH(len));
        std::memcpy(RTA_DATA(a), data, len);
        header()->nlmsg_len = std::uint32_t(at + RTA_ALIGN(a->rta_len));
    }
    void u32(std::uint16_t type, std::uint32_t v) { attr(type, &v, sizeof v); }
    nlmsghdr* header() { return reinterpret_cast<nlmsghdr*>(_buf.data()); }
    std::vector<char>& bytes() { return _buf; }

private:
    std::vector<char> _buf;
};

std::string errnoText(int e) {
    return std::strerror(e);
}

// Sends one request and reads until its acknowledgement or the end of a dump;
// each data message goes to onMessage.
Error exchange(Request& req, const std::function<void(const nlmsghdr*)>& onMessage = {}) {
    // req must carry NLM_F_ACK or NLM_F_DUMP: without either the kernel stays silent on success,
    // and recv below would go on waiting.
    int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return Error("netlink: " + errnoText(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    static std::uint32_t seq = 1;
    req.header()->nlmsg_seq = __atomic_fetch_add(&seq, 1, __ATOMIC_RELAXED);
    auto& b = req.bytes();
    if (::sendto(fd, b.data(), req.header()->nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel) < 0)
        return Error("netlink: " + errnoText(errno));
    std::vector<char> buf(1 << 16);
    for (;;) {
        ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Error("netlink: " + errnoText(errno));
        }
        int len = int(n);
        // One recv may bring several messages; NLMSG_NEXT also takes the passed bytes off len.
        for (auto* h = reinterpret_cast<nlmsghdr*>(buf.data()); NLMSG_OK(h, len); h = NLMSG_NEXT(h, len)) {
            if (h->nlmsg_type == NLMSG_DONE)
                return {};
            if (h->nlmsg_type == NLMSG_ERROR) {
                auto* err = reinterpret_cast<nlmsgerr*>(NLMSG_DATA(h));
                if (err->error == 0)
                    return {};
                // The kernel sends a negative errno, -17 for EEXIST. The text goes out without the
                // "netlink: " prefix because pinToDefaultRoute compares it with strerror(EEXIST).
                return Error(errnoText(-err->error));
            }
            if (onMessage)
                onMessage(h);
        }
    }
}

template <class F> void eachAttr(const nlmsghdr* h, std::size_t bodyLen, F&& f) {
    auto* a =
        reinterpret_cast<const rtattr*>(reinterpret_cast<const char*>(NLMSG_DATA(h)) + NLMSG_ALIGN(bodyLen));
    // The bytes after the header and the fixed body: a 52-byte message with a 12-byte rtmsg leaves
    // 52 - 28 = 24 for attributes.
    int len = int(h->nlmsg_len) - int(NLMSG_LENGTH(NLMSG_ALIGN(bodyLen)));
    for (; RTA_OK(a, len); a = RTA_NEXT(a, len))
        f(a);
}

Error addrRequest(std::uint16_t type, std::uint16_t flags, int ifindex, const Prefix& p) {
    ifaddrmsg m{};
    m.ifa_family = std::uint8_t(p.addr.is4() ? AF_INET : AF_INET6);
    m.ifa_prefixlen = std::uint8_t(p.bits);
    m.ifa_index = std::uint32_t(ifindex);
    Request r(type, std::uint16_t(NLM_F_ACK | flags), &m, sizeof m);
    auto raw = p.addr.raw();
    r.attr(IFA_LOCAL, raw.data(), raw.size());
    r.attr(IFA_ADDRESS, raw.data(), raw.size());
    return exchange(r);
}

Error routeRequest(std::uint16_t type, std::uint16_t flags, int ifindex, const Prefix& p,
                   std::uint32_t metric, const Addr& gateway = {}) {
    bool via = gateway.valid() && !gateway.isUnspecified();
    rtmsg m{};
    m.rtm_family = std::uint8_t(p.addr.is4() ? AF_INET : AF_INET6);
    m.rtm_dst_len = std::uint8_t(p.bits);
    m.rtm_table = RT_TABLE_MAIN;
    m.rtm_protocol = RTPROT_STATIC;
    m.rtm_scope = via ? RT_SCOPE_UNIVERSE : RT_SCOPE_LINK;
    m.rtm_type = RTN_UNICAST;
    Request r(type, std::uint16_t(NLM_F_ACK | flags), &m, sizeof m);
    auto raw = p.addr.raw();
    r.attr(RTA_DST, raw.data(), raw.size());
    r.u32(RTA_OIF, std::uint32_t(ifindex));
    if (via) {
        auto g = gateway.raw();
        r.attr(RTA_GATEWAY, g.data(), g.size());
    }
    // A delete names no metric, so the 0 that the delete calls pass is not sent.
    if (type == RTM_NEWROUTE)
        r.u32(RTA_PRIORITY, metric);
    return exchange(r);
}

} // namespace

Error addAddress(int ifindex, const Prefix& p) {
    return addrRequest(RTM_NEWADDR, NLM_F_CREATE | NLM_F_EXCL, ifindex, p);
}

Result<std::vector<Prefix>> addresses(int ifindex) {
    // The zero family asks for IPv4 and IPv6 alike, and the callback picks the wanted interface
    // out of the reply by its index.
    ifaddrmsg m{};
    Request r(RTM_GETADDR, NLM_F_DUMP, &m, sizeof m);
    std::vector<Prefix> out;
    auto err = exchange(r, [&](const nlmsghdr* h) {
        if (h->nlmsg_type != RTM_NEWADDR)
            return;
        auto* am = reinterpret_cast<const ifaddrmsg*>(NLMSG_DATA(h));
        if (int(am->ifa_index) != ifindex)
            return;
        Prefix p;
        p.bits = am->ifa_prefixlen;
        // IFA_LOCAL wins in whichever order the two come, since on a point-to-point link
        // IFA_ADDRESS is the peer's address. IPv6 entries often carry IFA_ADDRESS alone, hence the
        // fallback.
        eachAttr(h, sizeof(ifaddrmsg), [&](const rtattr* a) {
            std::size_t n = RTA_PAYLOAD(a);
            if ((a->rta_type == IFA_LOCAL || (a->rta_type == IFA_ADDRESS && !p.addr.valid())) &&
                (n == 4 || n == 16))
                p.addr = Addr::fromBytes({static_cast<const std::uint8_t*>(RTA_DATA(a)), n});
        });
        if (p.addr.valid())
            out.push_back(p);
    });
    if (err)
        return err;
    return out;
}

Error flushAddresses(int ifindex) {
    auto list = addresses(ifindex);
    if (!list)
        return list.error();
    // Works from the list taken above and stops at the first refusal; addresses removed by then
    // stay removed.
    for (auto& p : *list)
        if (auto e = addrRequest(RTM_DELADDR, 0, ifindex, p))
            return e;
    return {};
}

Error addRoute(int ifindex, const Prefix& p, std::uint32_t metric) {
    return routeRequest(RTM_NEWROUTE, NLM_F_CREATE | NLM_F_EXCL, ifindex, p, metric);
}

Error delRoute(int ifindex, const Prefix& p) {
    return routeRequest(RTM_DELROUTE, 0, ifindex, p, 0);
}

// NLM_F_EXCL makes the kernel answer EEXIST for a route that is already there, which lets the
// caller tell it from one it has added.
Error addRouteVia(int ifindex, const Prefix& p, const Addr& gateway, std::uint32_t metric) {
    return routeRequest(RTM_NEWROUTE, NLM_F_CREATE | NLM_F_EXCL, ifindex, p, metric, gateway);
}

Error delRouteVia(int ifindex, const Prefix& p, const Addr& gateway) {
    return routeRequest(RTM_DELROUTE, 0, ifindex, p, 0, gateway);
}

namespace {
template <class F> Error dumpRoutes4(F&& each) {
    rtmsg m{};
    m.rtm_family = AF_INET;
    Request r(RTM_GETROUTE, NLM_F_DUMP, &m, sizeof m);
    return exchange(r, [&](const nlmsghdr* h) {
        if (h->nlmsg_type != RTM_NEWROUTE)
            return;
        auto* rm = reinterpret_cast<const rtmsg*>(NLMSG_DATA(h));
        // rtm_table has 8 bits; RTA_TABLE, when present, carries the full number and replaces it.
        // The table test below therefore waits until the attributes are read.
        std::uint32_t table = rm->rtm_table;
        Route rt;
        rt.dstLen = rm->rtm_dst_len;
        Addr dst;
        eachAttr(h, sizeof(rtmsg), [&](const rtattr* a) {
            if (a->rta_type == RTA_OIF)
                std::memcpy(&rt.oif, RTA_DATA(a), 4);
            else if (a->rta_type == RTA_PRIORITY)
                std::memcpy(&rt.metric, RTA_DATA(a), 4);
            else if (a->rta_type == RTA_TABLE)
                std::memcpy(&table, RTA_DATA(a), 4);
            else if (a->rta_type == RTA_DST && RTA_PAYLOAD(a) == 4)
                dst = Addr::fromBytes({static_cast<const std::uint8_t*>(RTA_DATA(a)), 4});
            else if (a->rta_type == RTA_GATEWAY && RTA_PAYLOAD(a) == 4)
                rt.gateway = Addr::fromBytes({static_cast<const std::uint8_t*>(RTA_DATA(a)), 4});
        });
        if (table != RT_TABLE_MAIN || rm->rtm_type != RTN_UNICAST)
            return;
        each(rt, dst);
    });
}
} // namespace

Result<std::vector<Route>> routes4() {
    std::vector<Route> out;
    if (auto e = dumpRoutes4([&](const Route& r, const Addr&) { out.push_back(r); }))
        return e;
    return out;
}

Result<std::vector<Prefix>> routesVia(int ifindex) {
    std::vector<Prefix> out;
    if (auto e = dumpRoutes4([&](const Route& r, const Addr& dst) {
            if (int(r.oif) == ifindex)
                out.push_back(Prefix{dst.valid() ? dst : Addr::v4(0, 0, 0, 0), r.dstLen});
        }))
        return e;
    return out;
}

} // namespace kestrivon::netlink
