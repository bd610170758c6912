#include "kestrivon/direct/stack.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
extern "C" {
#include <lwip/init.h>
#include <lwip/ip.h>
#include <lwip/ip_addr.h>
#include <lwip/netif.h>
#include <lwip/pbuf.h>
#include <lwip/tcp.h>
#include <lwip/timeouts.h>
#include <lwip/udp.h>
}
#pragma GCC diagnostic pop

namespace kestrivon::direct {

namespace {

// Addresses the stack's interface answers on. They never leave the helper:
// the translator rewrites every packet to and from them.
const IpBytes kAddr4 = IpBytes::v4(198, 18, 255, 254); // benchmarking range
const IpBytes kAddr6 = [] {                            // discard-only prefix
    IpBytes a;
    a.family = 6;
    a.b[0] = 0x01;
    a.b[15] = 0x01;
    return a;
}();

// Every call into lwIP holds this lock: lwIP runs without a thread of its own
// (no tcpip thread), on the threads of the direct path and the timer thread.
std::mutex gCore;

struct CoreLock {
    CoreLock() { gCore.lock(); }
    ~CoreLock() { gCore.unlock(); }
    CoreLock(const CoreLock&) = delete;
    CoreLock& operator=(const CoreLock&) = delete;
};

ip_addr_t toLwip(const IpBytes& a) {
    ip_addr_t r;
    std::memset(&r, 0, sizeof r);
    if (a.family == 4) {
        IP_SET_TYPE_VAL(r, IPADDR_TYPE_V4);
        std::memcpy(&ip_2_ip4(&r)->addr, a.b.data(), 4);
    } else {
        IP_SET_TYPE_VAL(r, IPADDR_TYPE_V6);
        std::memcpy(ip_2_ip6(&r)->addr, a.b.data(), 16);
    }
    return r;
}

// lwIP's own state (C, trivially destructible) outlives the Stack objects:
// it is initialised once per process and idles while no Stack exists.
struct netif gNetif;
bool gLwipReady = false; // under gLife
std::mutex gLife;        // the current Stack and its users
Stack* gCurrent = nullptr;
int gUsers = 0;
Stack* gOut = nullptr; // where the interface's output goes; under the core lock

err_t outputAny(struct pbuf* p) {
    if (!gOut || p->tot_len == 0)
        return ERR_OK;
    std::vector<std::uint8_t> bytes(p->tot_len);
    pbuf_copy_partial(p, bytes.data(), p->tot_len, 0);
    gOut->deliver(bytes);
    return ERR_OK;
}

// lwIP answers a packet from a loopback address or from its own address on
// its loopback, which this stack has no use for: such packets never enter.
bool fromLoopbackOrSelf(std::span<const std::uint8_t> p) {
    if ((p[0] >> 4) == 4 && p.size() >= 20)
        return p[12] == 127 || std::equal(kAddr4.b.begin(), kAddr4.b.begin() + 4, p.begin() + 12);
    if ((p[0] >> 4) == 6 && p.size() >= 40) {
        static const std::uint8_t loop6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        return std::equal(loop6, loop6 + 16, p.begin() + 8) ||
               std::equal(kAddr6.b.begin(), kAddr6.b.end(), p.begin() + 8);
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

// Once per process, with the core lock held.
bool initLwip(std::string* error) {
    lwip_init();
    ip4_addr_t addr, mask, gw;
    std::memcpy(&addr.addr, kAddr4.b.data(), 4);
    IP4_ADDR(&mask, 255, 255, 255, 255);
    ip4_addr_set_zero(&gw);
    if (!netif_add(&gNetif, &addr, &mask, &gw, nullptr, netifInit, ip_input)) {
        *error = "cannot add the interface";
        return false;
    }
    ip_addr_t a6 = toLwip(kAddr6);
    netif_ip6_addr_set(&gNetif, 0, ip_2_ip6(&a6));
    netif_ip6_addr_set_state(&gNetif, 0, IP6_ADDR_PREFERRED);
    netif_set_default(&gNetif);
    netif_set_up(&gNetif);
    netif_set_link_up(&gNetif);
    return true;
}
// ---- TCP ----

class TcpConn : public Conn, public std::enable_shared_from_this<TcpConn> {
public:
    explicit TcpConn(struct tcp_pcb* pcb)
        : _pcb(pcb) {}
    ~TcpConn() override { close(); }

    // Called with the core lock held, right after accept.
    void attach() {
        _self = shared_from_this(); // the stack's callbacks hold a reference until detach
        tcp_arg(_pcb, this);
        tcp_recv(_pcb, onRecv);
        tcp_sent(_pcb, onSent);
        tcp_err(_pcb, onErr);
        ip_set_option(_pcb, SOF_KEEPALIVE);
    }

    long read(std::uint8_t* buf, std::size_t cap) override {
        if (_pendingAt < _pending.size())
            return takePending(buf, cap);
        struct pbuf* p = nullptr;
        {
            std::unique_lock lock(_mu);
            _cv.wait(lock, [&] { return !_rx.empty() || _eof || _failed || _closed; });
            if (_rx.empty())
                return (_failed || _closed) ? -1 : 0;
            p = _rx.front();
            _rx.pop_front();
        }
        _pending.resize(p->tot_len);
        _pendingAt = 0;
        {
            CoreLock core;
            pbuf_copy_partial(p, _pending.data(), p->tot_len, 0);
            if (_pcb)
                tcp_recved(_pcb, p->tot_len);
            pbuf_free(p);
        }
        return takePending(buf, cap);
    }

    bool write(const std::uint8_t* data, std::size_t len) override {
        while (len > 0) {
            std::uint64_t gen;
            std::size_t n = 0;
            {
                CoreLock core;
                if (!_pcb || _closed)
                    return false;
                {
                    std::lock_guard lock(_mu);
                    if (_failed)
                        return false;
                    gen = _sentGen;
                }
                std::size_t room = tcp_sndbuf(_pcb);
                n = std::min<std::size_t>({len, room, 0xffff});
                if (n > 0) {
                    err_t e = tcp_write(_pcb, data, u16_t(n), TCP_WRITE_FLAG_COPY);
                    if (e == ERR_MEM)
                        n = 0;
                    else if (e != ERR_OK)
                        return false;
                }
                tcp_output(_pcb);
            }
            if (n == 0) {
                std::unique_lock lock(_mu);
                _cv.wait_for(lock, std::chrono::seconds(1),
                             [&] { return _sentGen != gen || _failed || _closed; });
                if (_failed || _closed)
                    return false;
                continue;
            }
            data += n;
            len -= n;
        }
        return true;
    }

    void closeWrite() override {
        CoreLock core;
        if (_pcb) {
            tcp_shutdown(_pcb, 0, 1);
            if (_pcb)
                tcp_output(_pcb);
        }
    }

    void close() override {
        std::shared_ptr<TcpConn> keep;
        {
            CoreLock core;
            {
                std::lock_guard lock(_mu);
                _closed = true;
                for (auto* p : _rx)
                    pbuf_free(p);
                _rx.clear();
            }
            _cv.notify_all();
            if (_pcb) {
                detach(_pcb);
                if (tcp_close(_pcb) != ERR_OK)
                    tcp_abort(_pcb);
                _pcb = nullptr;
            }
            keep = std::move(_self);
        }
    }

private:
    long takePending(std::uint8_t* buf, std::size_t cap) {
        std::size_t n = std::min(cap, _pending.size() - _pendingAt);
        std::memcpy(buf, _pending.data() + _pendingAt, n);
        _pendingAt += n;
        return long(n);
    }

    static void detach(struct tcp_pcb* pcb) {
        tcp_arg(pcb, nullptr);
        tcp_recv(pcb, nullptr);
        tcp_sent(pcb, nullptr);
        tcp_err(pcb, nullptr);
    }

    static err_t onRecv(void* arg, struct tcp_pcb* pcb, struct pbuf* p, err_t) {
        auto* self = static_cast<TcpConn*>(arg);
        if (!self) {
            if (p) {
                tcp_recved(pcb, p->tot_len);
                pbuf_free(p);
            }
            return ERR_OK;
        }
        {
            std::lock_guard lock(self->_mu);
            if (p)
                self->_rx.push_back(p);
            else
                self->_eof = true;
        }
        self->_cv.notify_all();
        return ERR_OK;
    }

    static err_t onSent(void* arg, struct tcp_pcb*, u16_t) {
        auto* self = static_cast<TcpConn*>(arg);
        if (self) {
            {
                std::lock_guard lock(self->_mu);
                ++self->_sentGen;
            }
            self->_cv.notify_all();
        }
        return ERR_OK;
    }

    // The pcb is gone (reset, time-out or a completed close).
    static void onErr(void* arg, err_t) {
        auto* self = static_cast<TcpConn*>(arg);
        if (!self)
            return;
        self->_pcb = nullptr;
        {
            std::lock_guard lock(self->_mu);
            self->_failed = true;
        }
        self->_cv.notify_all();
        // Hand the stack's reference over; the owner still holds its own.
        std::shared_ptr<TcpConn> drop = std::move(self->_self);
    }

    struct tcp_pcb* _pcb; // under the core lock
    std::shared_ptr<TcpConn> _self;
    std::mutex _mu;
    std::condition_variable _cv;
    std::deque<struct pbuf*> _rx;
    bool _eof = false, _failed = false, _closed = false;
    std::uint64_t _sentGen = 0;
    std::vector<std::uint8_t> _pending; // read side only
    std::size_t _pendingAt = 0;
};

class Listener : public TcpAccept {
public:
    explicit Listener(struct tcp_pcb* lpcb)
        : _lpcb(lpcb) {}
    ~Listener() override {
        CoreLock core;
        closeListener();
    }

    void arm() { // core lock held
        tcp_arg(_lpcb, this);
        tcp_accept(_lpcb, onAccept);
    }

    std::shared_ptr<Conn> wait(Clock::time_point deadline, const std::atomic<bool>& cancelled) override {
        {
            std::unique_lock lock(_mu);
            _cv.wait_until(lock, deadline, [&] { return _conn || _cancelled || cancelled.load(); });
            if (_conn)
                return _conn;
        }
        CoreLock core;
        closeListener(); // a half-open attempt now dies in the stack on its own
        std::lock_guard lock(_mu);
        return _conn; // accepted just before the listener closed
    }

    void cancel() override {
        {
            std::lock_guard lock(_mu);
            _cancelled = true;
        }
        _cv.notify_all();
    }

private:
    void closeListener() { // core lock held
        if (_lpcb) {
            tcp_arg(_lpcb, nullptr);
            tcp_accept(_lpcb, nullptr);
            tcp_close(_lpcb);
            _lpcb = nullptr;
        }
    }

    static err_t onAccept(void* arg, struct tcp_pcb* pcb, err_t err) {
        auto* self = static_cast<Listener*>(arg);
        if (!self || err != ERR_OK || !pcb)
            return ERR_VAL;
        auto conn = std::make_shared<TcpConn>(pcb);
        conn->attach();
        self->closeListener(); // one connection per mapped port
        {
            std::lock_guard lock(self->_mu);
            self->_conn = conn;
        }
        self->_cv.notify_all();
        return ERR_OK;
    }

    struct tcp_pcb* _lpcb; // under the core lock
    std::mutex _mu;
    std::condition_variable _cv;
    std::shared_ptr<Conn> _conn;
    bool _cancelled = false;
};

// ---- UDP ----

class UdpConn : public UdpEndpoint {
public:
    static constexpr std::size_t kQueueBytes = 256 * 1024;

    UdpConn(struct udp_pcb* pcb, const IpBytes& peer, std::uint16_t peerPort)
        : _pcb(pcb)
        , _peer(toLwip(peer))
        , _peerPort(peerPort) {}
    ~UdpConn() override { close(); }

    void arm() { udp_recv(_pcb, onRecv, this); } // core lock held

    bool read(std::vector<std::uint8_t>& out, Clock::time_point deadline) override {
        std::unique_lock lock(_mu);
        if (!_cv.wait_until(lock, deadline, [&] { return !_rx.empty() || _closed; }))
            return false;
        if (_rx.empty())
            return false;
        out = std::move(_rx.front());
        _rx.pop_front();
        _queued -= out.size();
        return true;
    }

    bool write(std::span<const std::uint8_t> d) override {
        if (d.size() > 0xffff - 8)
            return false;
        CoreLock core;
        if (!_pcb)
            return false;
        struct pbuf* p = pbuf_alloc(PBUF_TRANSPORT, u16_t(d.size()), PBUF_RAM);
        if (!p)
            return false;
        pbuf_take(p, d.data(), u16_t(d.size()));
        err_t e = udp_sendto(_pcb, p, &_peer, _peerPort);
        pbuf_free(p);
        return e == ERR_OK;
    }

    void close() override {
        {
            CoreLock core;
            if (_pcb) {
                udp_recv(_pcb, nullptr, nullptr);
                udp_remove(_pcb);
                _pcb = nullptr;
            }
        }
        {
            std::lock_guard lock(_mu);
            _closed = true;
        }
        _cv.notify_all();
    }

private:
    static void onRecv(void* arg, struct udp_pcb*, struct pbuf* p, const ip_addr_t*, u16_t) {
        auto* self = static_cast<UdpConn*>(arg);
        if (self && p) {
            std::lock_guard lock(self->_mu);
            if (self->_queued + p->tot_len <= kQueueBytes) { // past it the datagram is dropped
                std::vector<std::uint8_t> d(p->tot_len);
                pbuf_copy_partial(p, d.data(), p->tot_len, 0);
                self->_queued += d.size();
                self->_rx.push_back(std::move(d));
            }
        }
        if (p)
            pbuf_free(p);
        if (self)
            self->_cv.notify_all();
    }

    struct udp_pcb* _pcb; // under the core lock
    ip_addr_t _peer;
    std::uint16_t _peerPort;
    std::mutex _mu;
    std::condition_variable _cv;
    std::deque<std::vector<std::uint8_t>> _rx;
    std::size_t _queued = 0;
    bool _closed = false;
};

} // namespace

const IpBytes& Stack::address4() {
    return kAddr4;
}
const IpBytes& Stack::address6() {
    return kAddr6;
}

Stack::Stack()
    : _translator(kAddr4, kAddr6) {
    _timers = std::thread([this] { runTimers(); });
    CoreLock core;
    gOut = this;
}

std::shared_ptr<Stack> Stack::acquire(std::string* error) {
    std::lock_guard life(gLife);
    if (!gCurrent) {
        {
            CoreLock core;
            if (!gLwipReady) {
                std::string why;
                if (!initLwip(&why)) {
                    if (error)
                        *error = why;
                    return nullptr;
                }
                gLwipReady = true;
            }
        }
        try {
            gCurrent = new Stack;
        } catch (const std::exception&) {
            if (error)
                *error = "cannot start the stack's timers";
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
    {
        std::lock_guard lock(_stopMu);
        _stop = true;
    }
    _stopCv.notify_all();
    _timers.join();
    CoreLock core;
    gOut = nullptr; // the translator and the sinks go with this object
}

void Stack::runTimers() {
    std::unique_lock lock(_stopMu);
    while (!_stop) {
        lock.unlock();
        std::uint32_t sleep;
        {
            CoreLock core;
            sys_check_timeouts();
            sleep = sys_timeouts_sleeptime();
        }
        lock.lock();
        // Work from other threads may add an earlier timer; lwIP's are at
        // least 100 ms apart, so waking every 100 ms keeps them on time.
        _stopCv.wait_for(lock, std::chrono::milliseconds(std::min<std::uint32_t>(sleep, 100)),
                         [&] { return _stop; });
    }
}

void Stack::setMtu(int mtu) {
    CoreLock core;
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
    CoreLock core;
    if (ip_input(p, &gNetif) != ERR_OK)
        pbuf_free(p);
}

std::uint64_t Stack::addSink(Sink sink) {
    std::lock_guard lock(_sinkMu);
    std::uint64_t id = _nextOwner++;
    _sinks.emplace(id, std::move(sink));
    return id;
}

void Stack::removeSink(std::uint64_t owner) {
    CoreLock core; // no output is running while the sink goes
    std::lock_guard lock(_sinkMu);
    _sinks.erase(owner);
}

void Stack::deliver(std::span<std::uint8_t> packet) {
    auto owner = _translator.fromStack(packet);
    if (!owner)
        return; // the stack's own chatter (solicitations, stray resets) stays inside
    std::lock_guard lock(_sinkMu);
    auto it = _sinks.find(*owner);
    if (it != _sinks.end())
        it->second(packet);
}

std::unique_ptr<TcpAccept> Stack::listen(std::uint8_t family, std::uint16_t port, std::string* error) {
    CoreLock core;
    struct tcp_pcb* pcb = tcp_new_ip_type(family == 4 ? IPADDR_TYPE_V4 : IPADDR_TYPE_V6);
    if (!pcb) {
        *error = "out of memory";
        return nullptr;
    }
    ip_set_option(pcb, SOF_REUSEADDR); // earlier flows on this port may linger in TIME-WAIT
    ip_addr_t local = toLwip(family == 4 ? kAddr4 : kAddr6);
    if (tcp_bind(pcb, &local, port) != ERR_OK) {
        tcp_abort(pcb);
        *error = "port in use";
        return nullptr;
    }
    err_t err = ERR_OK;
    struct tcp_pcb* lpcb = tcp_listen_with_backlog_and_err(pcb, 1, &err);
    if (!lpcb) {
        tcp_abort(pcb);
        *error = "cannot listen";
        return nullptr;
    }
    auto l = std::make_unique<Listener>(lpcb);
    l->arm();
    return l;
}

std::shared_ptr<UdpEndpoint> Stack::udp(std::uint16_t port, const IpBytes& peer, std::uint16_t peerPort,
                                        std::string* error) {
    CoreLock core;
    struct udp_pcb* pcb = udp_new_ip_type(peer.family == 4 ? IPADDR_TYPE_V4 : IPADDR_TYPE_V6);
    if (!pcb) {
        *error = "out of memory";
        return nullptr;
    }
    ip_addr_t local = toLwip(peer.family == 4 ? kAddr4 : kAddr6);
    if (udp_bind(pcb, &local, port) != ERR_OK) {
        udp_remove(pcb);
        *error = "port in use";
        return nullptr;
    }
    auto c = std::make_shared<UdpConn>(pcb, peer, peerPort);
    c->arm();
    return c;
}

} // namespace kestrivon::direct
