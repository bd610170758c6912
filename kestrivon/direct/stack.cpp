#include "kestrivon/direct/stack.h"

#include <asio/post.hpp>

#include <algorithm>
#include <cstring>
#include <future>
#include <mutex>

#include "kestrivon/direct/lwip.h"

namespace kestrivon::direct {

ip_addr_t toLwip(const Addr& a) {
    ip_addr_t r;
    std::memset(&r, 0, sizeof r);
    if (a.family == 4) {
        IP_SET_TYPE_VAL(r, IPADDR_TYPE_V4);
        std::memcpy(&ip_2_ip4(&r)->addr, a.bytes.data(), 4);
    } else {
        IP_SET_TYPE_VAL(r, IPADDR_TYPE_V6);
        std::memcpy(ip_2_ip6(&r)->addr, a.bytes.data(), 16);
    }
    return r;
}

namespace {

// Addresses the stack's interface answers on. They never leave the helper:
// the translator rewrites every packet to and from them.
const Addr ownAddr4 = Addr::v4(198, 18, 255, 254); // benchmarking range
const Addr ownAddr6 = [] {                         // discard-only prefix
    Addr a;
    a.family = 6;
    a.bytes[0] = 0x01;
    a.bytes[15] = 0x01;
    return a;
}();

// lwIP's own state (C, trivially destructible) outlives the Stack objects:
// it is initialised once per process and idles while no Stack exists. Only
// the current Stack's loop thread touches it; a later Stack's loop starts
// after the earlier one's was joined.
struct netif gNetif;
bool gLwipReady = false; // under gLife
std::mutex gLife;        // the current Stack and its users
Stack* gCurrent = nullptr;
int gUsers = 0;
Stack* gOut = nullptr; // where the interface's output goes; set before the loop starts
std::vector<std::uint8_t> gOutBuf;

err_t outputAny(struct pbuf* p) {
    if (!gOut || p->tot_len == 0)
        return ERR_OK;
    gOutBuf.resize(p->tot_len);
    pbuf_copy_partial(p, gOutBuf.data(), p->tot_len, 0);
    gOut->deliver(gOutBuf);
    return ERR_OK;
}

// lwIP answers a packet from a loopback address or from its own address on
// its loopback, which this stack has no use for: such packets never enter.
bool fromLoopbackOrSelf(std::span<const std::uint8_t> p) {
    if ((p[0] >> 4) == 4 && p.size() >= 20)
        return p[12] == 127 || std::equal(ownAddr4.bytes.begin(), ownAddr4.bytes.begin() + 4, p.begin() + 12);
    if ((p[0] >> 4) == 6 && p.size() >= 40) {
        static const std::uint8_t loop6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        return std::equal(loop6, loop6 + 16, p.begin() + 8) ||
               std::equal(ownAddr6.bytes.begin(), ownAddr6.bytes.end(), p.begin() + 8);
    }
    return true;
}

err_t output4(struct netif*, struct pbuf* p, const ip4_addr_t*) {
    return outputAny(p);
}
err_t output6(struct netif*, struct pbuf* p, const ip6_addr_t*) {
    return outputAny(p);
}

err_t netifInit(struct netif* n) {
    n->name[0] = 'k';
    n->name[1] = 'd';
    n->output = output4;
    n->output_ip6 = output6;
    n->mtu = 1500;
    // No broadcast flag: no address is ever taken for a broadcast one.
    n->flags = NETIF_FLAG_LINK_UP;
    return ERR_OK;
}

// Once per process, under gLife, before any loop runs.
bool initLwip(std::string* error) {
    lwip_init();
    ip4_addr_t addr, mask, gw;
    std::memcpy(&addr.addr, ownAddr4.bytes.data(), 4);
    IP4_ADDR(&mask, 255, 255, 255, 255);
    ip4_addr_set_zero(&gw);
    if (!netif_add(&gNetif, &addr, &mask, &gw, nullptr, netifInit, ip_input)) {
        *error = "cannot add the interface";
        return false;
    }
    ip_addr_t a6 = toLwip(ownAddr6);
    netif_ip6_addr_set(&gNetif, 0, ip_2_ip6(&a6));
    netif_ip6_addr_set_state(&gNetif, 0, IP6_ADDR_PREFERRED);
    netif_set_default(&gNetif);
    netif_set_up(&gNetif);
    netif_set_link_up(&gNetif);
    return true;
}

} // namespace

const Addr& Stack::address4() {
    return ownAddr4;
}
const Addr& Stack::address6() {
    return ownAddr6;
}

Stack::Stack()
    : _translator(ownAddr4, ownAddr6) {
    gOut = this;
    tick();
    _loop = std::thread([this] {
        auto work = asio::make_work_guard(_io);
        _io.run();
    });
    _loopId = _loop.get_id();
}

std::shared_ptr<Stack> Stack::acquire(std::string* error) {
    std::lock_guard life(gLife);
    if (!gCurrent) {
        if (!gLwipReady) {
            std::string why;
            if (!initLwip(&why)) {
                if (error)
                    *error = why;
                return nullptr;
            }
            gLwipReady = true;
        }
        try {
            gCurrent = new Stack;
        } catch (const std::exception&) {
            if (error)
                *error = "cannot start the stack's loop";
            return nullptr;
        }
    }
    ++gUsers;
    return std::shared_ptr<Stack>(gCurrent, [](Stack* s) {
        std::lock_guard life(gLife);
        if (--gUsers == 0) {
            gCurrent = nullptr;
            delete s;
        }
    });
}

bool Stack::running() {
    std::lock_guard life(gLife);
    return gCurrent != nullptr;
}

Stack::~Stack() {
    _io.stop();
    _loop.join();
    gOut = nullptr; // the translator and the sinks go with this object
    // lwIP's state outlives this stack, but the mapped ports of its
    // connections do not: closing ones and those in TIME-WAIT would meet the
    // next stack's first flows on the same ports. The loop is gone, so this
    // thread may touch lwIP; with no output, aborting sends nothing.
    while (tcp_active_pcbs)
        tcp_abort(tcp_active_pcbs);
    while (tcp_tw_pcbs)
        tcp_abort(tcp_tw_pcbs);
}

void Stack::runOnLoop(const std::function<void()>& fn) {
    if (onLoop()) {
        fn();
        return;
    }
    std::promise<void> done;
    asio::post(_io, [&] {
        fn();
        done.set_value();
    });
    done.get_future().wait();
}

void Stack::tick() {
    sys_check_timeouts();
    // Work on the loop may add an earlier timer; lwIP's are at least 100 ms
    // apart, so waking every 100 ms at most keeps them on time.
    std::uint32_t sleep = std::clamp<std::uint32_t>(sys_timeouts_sleeptime(), 1, 100);
    _timers.expires_after(std::chrono::milliseconds(sleep));
    _timers.async_wait([this](const std::error_code& ec) {
        if (!ec)
            tick();
    });
}

void Stack::setMtu(int mtu) {
    gNetif.mtu = u16_t(mtu);
#if LWIP_IPV6 && LWIP_ND6_ALLOW_RA_UPDATES
    gNetif.mtu6 = u16_t(mtu);
#endif
}

void Stack::input(std::span<const std::uint8_t> packet) {
    if (packet.empty() || packet.size() > 0xffff || fromLoopbackOrSelf(packet))
        return;
    struct pbuf* p = pbuf_alloc(PBUF_RAW, u16_t(packet.size()), PBUF_RAM);
    if (!p)
        return;
    pbuf_take(p, packet.data(), u16_t(packet.size()));
    if (ip_input(p, &gNetif) != ERR_OK)
        pbuf_free(p);
}

std::uint64_t Stack::addSink(Sink sink) {
    std::uint64_t id = _nextOwner++;
    _sinks.emplace(id, std::move(sink));
    return id;
}

void Stack::removeSink(std::uint64_t owner) {
    _sinks.erase(owner);
}

void Stack::deliver(std::span<std::uint8_t> packet) {
    auto owner = _translator.fromStack(packet);
    if (!owner)
        return; // the stack's own chatter (solicitations, stray resets) stays inside
    auto it = _sinks.find(*owner);
    if (it != _sinks.end())
        it->second(packet);
}

} // namespace kestrivon::direct
