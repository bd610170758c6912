#include "kestrivon/direct/direct_path.h"

#include <asio/ip/tcp.hpp>
#include <asio/ip/udp.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include <algorithm>
#include <atomic>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

#include "kestrivon/direct/ack_thin.h"
#include "kestrivon/direct/checksum.h"
#include "kestrivon/direct/lwip.h"
#include "kestrivon/direct/stack.h"
#include "kestrivon/direct/tasks.h"

namespace kestrivon {

using asio::ip::tcp;
using asio::ip::udp;
using direct::Clock;
using direct::Stack;
using direct::WorkerPool;

namespace {

Addr toAddr(const Addr& b) {
    return Addr::fromBytes(b.raw());
}

asio::ip::address toAsio(const Addr& a) {
    if (a.family == 4)
        return asio::ip::address_v4({a.bytes[0], a.bytes[1], a.bytes[2], a.bytes[3]});
    asio::ip::address_v6::bytes_type b;
    std::copy(a.bytes.begin(), a.bytes.end(), b.begin());
    return asio::ip::address_v6(b);
}

bool wouldBlock(const std::error_code& ec) {
    return ec == asio::error::would_block || ec == asio::error::try_again;
}

// Bytes the stack holds for a flow, taken in order as the outward socket
// drains them.
class PbufQueue {
public:
    ~PbufQueue() { clear(); }
    bool empty() const { return _q.empty(); }
    void push(struct pbuf* p) { _q.push_back(p); }
    // Up to max buffers from the front, in order.
    void gather(std::vector<asio::const_buffer>& out, std::size_t max) const {
        out.clear();
        std::size_t skip = _off;
        for (struct pbuf* head : _q) {
            for (struct pbuf* q = head; q && out.size() < max; q = q->next) {
                if (skip >= q->len) {
                    skip -= q->len;
                    continue;
                }
                out.emplace_back(static_cast<const std::uint8_t*>(q->payload) + skip, q->len - skip);
                skip = 0;
            }
            if (out.size() >= max)
                return;
        }
    }
    void consume(std::size_t n) {
        _off += n;
        while (!_q.empty() && _off >= _q.front()->tot_len) {
            _off -= _q.front()->tot_len;
            pbuf_free(_q.front());
            _q.pop_front();
        }
    }
    void clear() {
        for (struct pbuf* p : _q)
            pbuf_free(p);
        _q.clear();
        _off = 0;
    }

private:
    std::deque<struct pbuf*> _q;
    std::size_t _off = 0; // into the front chain
};

class StackDirect;

// One relayed TCP connection: the dialled socket and the stack's pcb, from
// the held SYN to the end of both directions.
struct TcpFlow {
    TcpFlow(asio::io_context& io, const FlowTuple& t, std::vector<std::uint8_t> s)
        : tuple(t)
        , syn(std::move(s))
        , sock(io)
        , timer(io) {}

    enum class Stage { dialling, accepting, relaying, done };
    StackDirect* path = nullptr;
    FlowTuple tuple;
    std::vector<std::uint8_t> syn; // held until the dial has succeeded
    tcp::socket sock;
    asio::steady_timer timer; // the dial and the handshake, then the grace
    // Bumped by every arm and cancel: a handler already queued when the timer
    // was cancelled or re-armed sees it is stale.
    std::uint64_t timerGen = 0;
    Stage stage = Stage::dialling;
    std::uint16_t port = 0;                // mapped
    struct tcp_pcb* listener = nullptr;    // while accepting
    struct tcp_pcb* pcb = nullptr;         // while relaying
    PbufQueue toFar;                       // the application's bytes not yet written out
    bool nearEnded = false;                // the application's FIN arrived
    bool upDone = false, downDone = false; // each direction finished
    bool writeWait = false, readWait = false;
    bool flushQueued = false;         // in the path's list of flows to write out
    std::vector<std::uint8_t> toNear; // read from the socket, not yet taken by the stack
};

struct UdpFlow {
    UdpFlow(asio::io_context& io, const FlowTuple& t)
        : tuple(t)
        , sock(io)
        , timer(io) {}

    StackDirect* path = nullptr;
    FlowTuple tuple;
    udp::socket sock;
    asio::steady_timer timer;
    std::uint16_t port = 0;
    struct udp_pcb* pcb = nullptr;
    ip_addr_t peer{};
    bool dns = false, answer = false, readWait = false, done = false;
    std::chrono::milliseconds idle{};
    Clock::time_point lastIn, lastOut;
};

class StackDirect final : public DirectPath {
public:
    StackDirect(DirectOptions o, std::shared_ptr<Stack> stack)
        : _opt(std::move(o))
        , _stack(std::move(stack))
        , _io(_stack->io())
        , _reap(_io)
        , _workers(maxPings + 8) {
        if (!_opt.dial)
            _opt.dial = plainDial;
        if (!_opt.echo)
            _opt.echo = platformEcho;
        for (const Addr& a : _opt.resolver)
            _resolver.push_back(a.unmap());
        _scratch.resize(65535);
        _stack->runOnLoop([this] {
            _stack->setMtu(_opt.mtu);
            _owner = _stack->addSink([this](std::span<const std::uint8_t> p) {
                if (_holding)
                    _out.add(p);
                else
                    _opt.write(p);
            });
        });
    }

    ~StackDirect() override { Close(); }

    void Inject(std::span<const std::uint8_t> packet) override {
        if (packet.empty() || _cancel.load())
            return;
        if (auto e = echoRequest(packet)) {
            ping(*e);
            return;
        }
        std::uint8_t version = packet[0] >> 4;
        if (version != 4 && version != 6)
            return;
        std::lock_guard lock(_inMu);
        if (_closed || _in.size() >= inboundQueue)
            return;
        // Buffers go round between this thread and the loop: no allocation
        // per packet.
        if (_free.empty()) {
            _in.emplace_back().reserve(std::max(packet.size(), spareSize));
        } else {
            _in.push_back(std::move(_free.back()));
            _free.pop_back();
        }
        _in.back().assign(packet.begin(), packet.end());
        if (!_drainPosted) {
            _drainPosted = true;
            asio::post(_io, [this] { drain(); });
        }
    }

    void Close() override {
        {
            std::lock_guard lock(_inMu);
            if (_closed)
                return;
            _closed = true;
            _cancel = true;
        }
        // Echo and answer jobs first: what they post back runs before the
        // shutdown below.
        _workers.close();
        _stack->runOnLoop([this] { shutdown(); });
        // Handlers of the flows' sockets and timers, cancelled by the
        // shutdown, run before the path may go.
        bool idle = false;
        while (!idle)
            _stack->runOnLoop([&] { idle = _ops == 0; });
        _stack->runOnLoop([this] { _stack->removeSink(_owner); });
    }

    DirectCounts counts() const { return {_attempts.load(), _tcpRelays.load(), _udpRelays.load()}; }
    const DirectLimits& limits() const { return _limits; }

private:
    // ---- the loop's bookkeeping ----

    // Every descriptor the caps allow is taken.
    bool full() const { return _attempts.load() + _tcpRelays.load() + _udpRelays.load() >= _limits.flows; }

    // Wraps a handler of an asynchronous operation: counted until it has run,
    // so Close can wait for the last one.
    template <class F> auto op(F f) {
        ++_ops;
        return [this, f = std::move(f)](auto&&... args) mutable {
            --_ops;
            if (!_shut)
                f(std::forward<decltype(args)>(args)...);
        };
    }

    void drain() {
        {
            std::lock_guard lock(_inMu);
            _drainPosted = false;
            _batch.swap(_in);
        }
        if (!_shut) {
            Holding hold(this);
            for (auto& p : _batch)
                take(p);
        }
        std::lock_guard lock(_inMu);
        for (auto& p : _batch)
            if (_free.size() < spareBuffers && p.capacity() == spareSize)
                _free.push_back(std::move(p));
        _batch.clear();
    }

    // The stack's packets wait until the end of a batch (see AckThinner).
    struct Holding {
        explicit Holding(StackDirect* s)
            : self(s) {
            self->_holding = true;
        }
        ~Holding() {
            self->_holding = false;
            self->_out.flush(self->_opt.write);
        }
        Holding(const Holding&) = delete;
        Holding& operator=(const Holding&) = delete;
        StackDirect* self;
    };

    void take(std::vector<std::uint8_t>& buf) {
        if (!_lingerSerial.empty()) {
            auto v = PacketView::of(buf);
            if (v && v->proto == protoTcp && v->hasPorts && (buf[v->l4 + 13] & 0x12) == 0x02)
                endLinger(v->tuple(buf));
        }
        if (_stack->translator().toStack(buf)) {
            _stack->input(buf);
            return;
        }
        auto v = PacketView::of(buf);
        if (!v || !v->hasPorts)
            return; // other protocols, or a fragment of no known flow
        FlowTuple t = v->tuple(buf);
        if (v->proto == protoTcp)
            newTcp(t, std::move(buf), *v);
        else if (v->proto == protoUdp)
            newUdp(t, std::move(buf));
    }

    void shutdown() {
        _shut = true;
        std::vector<std::shared_ptr<TcpFlow>> tcp;
        for (auto& [raw, f] : _tcp)
            tcp.push_back(f);
        for (auto& f : tcp)
            endTcp(f, true);
        std::vector<std::shared_ptr<UdpFlow>> udp;
        for (auto& [raw, f] : _udp)
            udp.push_back(f);
        for (auto& f : udp)
            endUdp(f);
        _flush.clear();
        _reap.cancel();
        for (auto& [port, serial] : _lingerSerial)
            _stack->translator().remove(protoTcp, port);
        _lingerSerial.clear();
        _lingering.clear();
    }

    // A finished TCP flow keeps its mapping a while, so the stack's last
    // segments (FIN, its retransmissions, ACKs in TIME-WAIT) still reach the
    // application.
    static constexpr auto lingerTime = std::chrono::seconds(60);

    void linger(std::uint16_t port) {
        std::uint64_t serial = ++_lingerSerials;
        _lingerSerial[port] = serial;
        _lingering.push_back({Clock::now() + lingerTime, port, serial});
        if (_lingering.size() == 1)
            armReap();
    }

    // A new connection (a SYN without ACK) on the tuple of a finished flow:
    // the finished flow's mapping goes at once, so the SYN starts a new flow
    // instead of reaching the old pcb (in TIME-WAIT, or gone).
    void endLinger(const FlowTuple& t) {
        auto port = _stack->translator().lookup(t);
        if (!port)
            return;
        if (auto it = _lingerSerial.find(*port); it != _lingerSerial.end()) {
            _lingerSerial.erase(it);
            _stack->translator().remove(protoTcp, *port);
        }
    }

    void armReap() {
        _reap.expires_at(_lingering.front().until);
        _reap.async_wait(op([this](const std::error_code& ec) {
            if (ec)
                return;
            auto now = Clock::now();
            while (!_lingering.empty() && _lingering.front().until <= now) {
                const Linger& l = _lingering.front();
                // Ended early by a new SYN, or lingering again after a later flow.
                if (auto it = _lingerSerial.find(l.port);
                    it != _lingerSerial.end() && it->second == l.serial) {
                    _lingerSerial.erase(it);
                    _stack->translator().remove(protoTcp, l.port);
                }
                _lingering.pop_front();
            }
            if (!_lingering.empty())
                armReap();
        }));
    }

    void refuse(const std::vector<std::uint8_t>& syn) {
        if (auto rst = resetFor(syn))
            _opt.write(*rst);
    }

    // ---- TCP ----

    void newTcp(const FlowTuple& t, std::vector<std::uint8_t> seg, const PacketView& v) {
        std::uint8_t flags = seg[v.l4 + 13];
        if (flags & 0x04)
            return; // a reset of nothing we know
        if (!(flags & 0x02) || (flags & 0x10)) {
            // A segment of a connection this path does not hold: refuse it.
            refuse(seg);
            return;
        }
        if (_pending.count(t) || _attempts.load() >= _limits.tcpAttempts || full())
            return; // a retransmitted SYN while dialling; or dropped, the application retries
        auto f = std::make_shared<TcpFlow>(_io, t, std::move(seg));
        f->path = this;
        _pending.insert(t);
        ++_attempts;
        _tcp.emplace(f.get(), f);
        DialContext ctx{Clock::now() + _opt.timeouts.dial, &_cancel, true};
        auto sock = _opt.dial(ctx, "tcp", target(t.dstPort, toAddr(t.dst)));
        std::error_code ec;
        if (sock.ok())
            f->sock.assign(t.dst.family == 4 ? tcp::v4() : tcp::v6(), sock->release(), ec);
        if (!sock.ok() || ec) {
            refuse(f->syn);
            endTcp(f, false);
            return;
        }
        f->sock.non_blocking(true, ec);
        armTimer(f, _opt.timeouts.dial, [this, f] {
            if (f->stage == TcpFlow::Stage::dialling)
                refuse(f->syn); // the far end never answered
            endTcp(f, true);
        });
        if (f->sock.remote_endpoint(ec); !ec) {
            dialled(f); // a dial function that connects by itself
            return;
        }
        f->sock.async_connect(tcp::endpoint(toAsio(toAddr(t.dst)), t.dstPort),
                              op([this, f](const std::error_code& ec) {
                                  if (f->stage != TcpFlow::Stage::dialling)
                                      return;
                                  if (ec) {
                                      refuse(f->syn);
                                      endTcp(f, false);
                                      return;
                                  }
                                  dialled(f);
                              }));
    }

    // The outward connection stands: the stack now takes the held SYN and
    // completes the handshake towards the application.
    void dialled(const std::shared_ptr<TcpFlow>& f) {
        f->stage = TcpFlow::Stage::accepting;
        auto port = _stack->translator().add(f->tuple, _owner);
        if (port)
            f->port = *port;
        if (!port || !(f->listener = listen(f->tuple.dst.family, *port, f.get()))) {
            refuse(f->syn);
            endTcp(f, false);
            return;
        }
        _pending.erase(f->tuple); // from now on the application's segments pass the translator
        std::vector<std::uint8_t> syn = std::move(f->syn);
        if (_stack->translator().toStack(syn))
            _stack->input(syn);
    }

    static struct tcp_pcb* listen(std::uint8_t family, std::uint16_t port, TcpFlow* f) {
        struct tcp_pcb* pcb = tcp_new_ip_type(family == 4 ? IPADDR_TYPE_V4 : IPADDR_TYPE_V6);
        if (!pcb)
            return nullptr;
        ip_set_option(pcb, SOF_REUSEADDR); // earlier flows on this port may linger in TIME-WAIT
        ip_addr_t local = direct::toLwip(family == 4 ? Stack::address4() : Stack::address6());
        if (tcp_bind(pcb, &local, port) != ERR_OK) {
            tcp_abort(pcb);
            return nullptr;
        }
        err_t err = ERR_OK;
        struct tcp_pcb* l = tcp_listen_with_backlog_and_err(pcb, 1, &err);
        if (!l) {
            tcp_abort(pcb);
            return nullptr;
        }
        tcp_arg(l, f);
        tcp_accept(l, onAccept);
        return l;
    }

    static void closeListener(TcpFlow& f) {
        if (f.listener) {
            tcp_arg(f.listener, nullptr);
            tcp_accept(f.listener, nullptr);
            tcp_close(f.listener);
            f.listener = nullptr;
        }
    }

    // Inside lwIP's callbacks a pcb must not be closed (lwIP still works on
    // it): ending a flow there waits for the loop's next turn.
    struct InStack {
        explicit InStack(StackDirect* s)
            : self(s) {
            ++self->_inStack;
        }
        ~InStack() { --self->_inStack; }
        InStack(const InStack&) = delete;
        InStack& operator=(const InStack&) = delete;
        StackDirect* self;
    };

    static err_t onAccept(void* arg, struct tcp_pcb* pcb, err_t err) {
        auto* f = static_cast<TcpFlow*>(arg);
        if (!f || err != ERR_OK || !pcb)
            return ERR_VAL;
        StackDirect* self = f->path;
        InStack in(self);
        closeListener(*f); // one connection per mapped port
        f->pcb = pcb;
        f->stage = TcpFlow::Stage::relaying;
        cancelTimer(*f);
        --self->_attempts;
        ++self->_tcpRelays;
        tcp_arg(pcb, f);
        tcp_recv(pcb, onRecv);
        tcp_sent(pcb, onSent);
        tcp_err(pcb, onErr);
        tcp_nagle_disable(pcb); // bytes go on as the far end sent them
        ip_set_option(pcb, SOF_KEEPALIVE);
        // Not from here: lwIP sets the pcb's state after this returns (a FIN
        // in the completing ACK would undo a shutdown made now and its FIN
        // would go out twice).
        asio::post(self->_io, self->op([self, sp = self->_tcp.at(f)] { self->toNear(sp); }));
        return ERR_OK;
    }

    static err_t onRecv(void* arg, struct tcp_pcb* pcb, struct pbuf* p, err_t) {
        auto* f = static_cast<TcpFlow*>(arg);
        if (!f) {
            if (p) {
                tcp_recved(pcb, p->tot_len);
                pbuf_free(p);
            }
            return ERR_OK;
        }
        StackDirect* self = f->path;
        InStack in(self);
        if (p)
            f->toFar.push(p);
        else
            f->nearEnded = true;
        self->flushLater(self->_tcp.at(f));
        return ERR_OK;
    }

    static err_t onSent(void* arg, struct tcp_pcb*, u16_t) {
        if (auto* f = static_cast<TcpFlow*>(arg)) {
            StackDirect* self = f->path;
            InStack in(self);
            self->toNear(self->_tcp.at(f));
        }
        return ERR_OK;
    }

    // The pcb is gone (reset, time-out or a completed close).
    static void onErr(void* arg, err_t) {
        auto* f = static_cast<TcpFlow*>(arg);
        if (!f)
            return;
        f->pcb = nullptr;
        StackDirect* self = f->path;
        self->endTcp(self->_tcp.at(f), true);
    }

    // Waits until the socket can go on; waiting (a flag of the flow, which
    // then keeps alive) is set meanwhile.
    template <class Socket, class Then>
    void whenReady(Socket& s, typename Socket::wait_type w, bool& waiting, Then then) {
        waiting = true;
        s.async_wait(w, op([&waiting, then](const std::error_code& ec) {
                         waiting = false;
                         if (!ec)
                             then();
                     }));
    }

    // Segments that arrive together go out in one write: the flows they fill
    // are written once the loop's current turn (a batch of packets) is done.
    void flushLater(const std::shared_ptr<TcpFlow>& f) {
        if (f->flushQueued)
            return;
        f->flushQueued = true;
        _flush.push_back(f);
        if (_flush.size() == 1)
            asio::post(_io, op([this] {
                           std::vector<std::shared_ptr<TcpFlow>> flows;
                           flows.swap(_flush);
                           Holding hold(this);
                           for (auto& f : flows) {
                               f->flushQueued = false;
                               toFar(f);
                           }
                       }));
    }

    // The application's bytes to the far end; the stack's window opens only
    // as the socket takes them.
    void toFar(const std::shared_ptr<TcpFlow>& f) {
        if (f->writeWait || f->upDone || f->stage != TcpFlow::Stage::relaying)
            return;
        while (!f->toFar.empty()) {
            f->toFar.gather(_gather, 64);
            std::error_code ec;
            std::size_t n = f->sock.write_some(_gather, ec);
            if (wouldBlock(ec)) {
                whenReady(f->sock, tcp::socket::wait_write, f->writeWait, [this, f] { toFar(f); });
                return;
            }
            if (ec) {
                endTcp(f, true);
                return;
            }
            f->toFar.consume(n);
            for (std::size_t left = n; left > 0 && f->pcb;) {
                auto k = u16_t(std::min<std::size_t>(left, 0xffff));
                tcp_recved(f->pcb, k);
                left -= k;
            }
        }
        if (f->nearEnded) {
            std::error_code ec;
            f->sock.shutdown(tcp::socket::shutdown_send, ec);
            f->upDone = true;
            sideEnded(f);
        }
    }

    // The far end's bytes to the application, read only while the stack's
    // send buffer has room.
    void toNear(const std::shared_ptr<TcpFlow>& f) {
        if (f->readWait || f->downDone || !f->pcb)
            return;
        bool wrote = false;
        for (;;) {
            if (!f->toNear.empty()) {
                std::size_t room = std::min<std::size_t>(tcp_sndbuf(f->pcb), f->toNear.size());
                if (room == 0 ||
                    tcp_write(f->pcb, f->toNear.data(), u16_t(room), TCP_WRITE_FLAG_COPY) != ERR_OK)
                    break;
                wrote = true;
                f->toNear.erase(f->toNear.begin(), f->toNear.begin() + long(room));
                if (!f->toNear.empty())
                    break;
            }
            std::size_t room = tcp_sndbuf(f->pcb);
            std::size_t segs =
                TCP_SND_QUEUELEN - std::min<std::size_t>(tcp_sndqueuelen(f->pcb), TCP_SND_QUEUELEN);
            room = std::min({room, _scratch.size(), segs > 2 ? (segs - 2) * tcp_mss(f->pcb) : 0});
            if (room == 0)
                break; // onSent comes back
            std::error_code ec;
            std::size_t n = f->sock.read_some(asio::buffer(_scratch.data(), room), ec);
            if (wouldBlock(ec)) {
                whenReady(f->sock, tcp::socket::wait_read, f->readWait, [this, f] { toNear(f); });
                break;
            }
            if (ec == asio::error::eof) {
                f->downDone = true;
                tcp_shutdown(f->pcb, 0, 1);
                if (f->pcb)
                    tcp_output(f->pcb);
                sideEnded(f);
                return;
            }
            if (ec) {
                endTcp(f, true);
                return;
            }
            if (tcp_write(f->pcb, _scratch.data(), u16_t(n), TCP_WRITE_FLAG_COPY) != ERR_OK) {
                f->toNear.assign(_scratch.begin(), _scratch.begin() + long(n)); // taken when room comes back
                break;
            }
            wrote = true;
        }
        if (wrote && f->pcb)
            tcp_output(f->pcb);
    }

    // One direction has finished: the other gets the grace time.
    void sideEnded(const std::shared_ptr<TcpFlow>& f) {
        if (f->upDone && f->downDone) {
            endTcp(f, false);
            return;
        }
        armTimer(f, _opt.timeouts.grace, [this, f] { endTcp(f, true); });
    }

    // The flow's one timer; fire runs only if the timer was neither cancelled
    // nor re-armed since, even when its handler was already queued.
    template <class Fire> void armTimer(const std::shared_ptr<TcpFlow>& f, Clock::duration after, Fire fire) {
        std::uint64_t gen = ++f->timerGen;
        f->timer.expires_after(after);
        f->timer.async_wait(op([f, gen, fire = std::move(fire)](const std::error_code& ec) mutable {
            if (!ec && gen == f->timerGen && f->stage != TcpFlow::Stage::done)
                fire();
        }));
    }

    static void cancelTimer(TcpFlow& f) {
        ++f.timerGen;
        f.timer.cancel();
    }

    void endTcp(const std::shared_ptr<TcpFlow>& f, bool abort) {
        if (f->stage == TcpFlow::Stage::done)
            return;
        if (_inStack > 0 && (f->pcb || f->listener)) {
            asio::post(_io, op([this, f, abort] { endTcp(f, abort); }));
            return;
        }
        auto was = f->stage;
        f->stage = TcpFlow::Stage::done;
        if (was == TcpFlow::Stage::relaying)
            --_tcpRelays;
        else {
            --_attempts;
            _pending.erase(f->tuple);
        }
        closeListener(*f);
        if (struct tcp_pcb* pcb = f->pcb) {
            f->pcb = nullptr;
            tcp_arg(pcb, nullptr);
            tcp_recv(pcb, nullptr);
            tcp_sent(pcb, nullptr);
            tcp_err(pcb, nullptr);
            if (abort || tcp_close(pcb) != ERR_OK)
                tcp_abort(pcb);
        }
        f->toFar.clear();
        std::error_code ec;
        cancelTimer(*f);
        f->sock.close(ec);
        if (f->port) {
            if (was == TcpFlow::Stage::relaying)
                linger(f->port);
            else
                _stack->translator().remove(protoTcp, f->port);
        }
        _tcp.erase(f.get());
    }

    // ---- UDP ----

    bool localResolver(const Addr& dst) const {
        Addr a = toAddr(dst).unmap();
        return std::find(_resolver.begin(), _resolver.end(), a) != _resolver.end();
    }

    void newUdp(const FlowTuple& t, std::vector<std::uint8_t> dgram) {
        if (_udpRelays.load() >= _limits.udpRelays || full())
            return; // dropped at the cap
        auto port = _stack->translator().add(t, _owner);
        if (!port)
            return;
        auto f = std::make_shared<UdpFlow>(_io, t);
        f->path = this;
        f->port = *port;
        f->dns = t.dstPort == 53;
        f->answer = f->dns && _opt.resolve && localResolver(t.dst);
        f->idle = f->answer ? _opt.timeouts.answerIdle
                  : f->dns  ? _opt.timeouts.dnsIdle
                            : _opt.timeouts.udpIdle;
        f->lastIn = f->lastOut = Clock::now();
        f->peer = direct::toLwip(t.src);
        f->pcb = udp_new_ip_type(t.src.family == 4 ? IPADDR_TYPE_V4 : IPADDR_TYPE_V6);
        ip_addr_t local = direct::toLwip(t.src.family == 4 ? Stack::address4() : Stack::address6());
        if (!f->pcb || udp_bind(f->pcb, &local, *port) != ERR_OK) {
            if (f->pcb)
                udp_remove(f->pcb);
            _stack->translator().remove(protoUdp, *port);
            return;
        }
        ++_udpRelays;
        _udp.emplace(f.get(), f);
        udp_recv(f->pcb, onUdp, f.get());
        if (!f->answer && !dialUdp(f)) {
            endUdp(f);
            return;
        }
        armIdle(f);
        if (!f->answer)
            fromFar(f);
        if (_stack->translator().toStack(dgram))
            _stack->input(dgram); // reaches onUdp
    }

    bool dialUdp(const std::shared_ptr<UdpFlow>& f) {
        const FlowTuple& t = f->tuple;
        DialContext ctx{Clock::now() + _opt.timeouts.dial, &_cancel, true};
        auto sock = _opt.dial(ctx, "udp", target(t.dstPort, toAddr(t.dst)));
        if (!sock.ok())
            return false;
        std::error_code ec;
        f->sock.assign(t.dst.family == 4 ? udp::v4() : udp::v6(), sock->release(), ec);
        if (ec)
            return false;
        f->sock.non_blocking(true, ec);
        if (f->sock.remote_endpoint(ec); ec)
            f->sock.connect(udp::endpoint(toAsio(toAddr(t.dst)), t.dstPort), ec);
        return !ec;
    }

    // A datagram of the application, from the stack.
    static void onUdp(void* arg, struct udp_pcb*, struct pbuf* p, const ip_addr_t*, u16_t) {
        auto* f = static_cast<UdpFlow*>(arg);
        if (!p)
            return;
        if (f && !f->done) {
            StackDirect* self = f->path;
            InStack in(self);
            f->lastOut = Clock::now();
            std::vector<std::uint8_t>& buf = self->_scratch;
            std::size_t n =
                pbuf_copy_partial(p, buf.data(), u16_t(std::min<std::size_t>(p->tot_len, buf.size())), 0);
            if (f->answer) {
                self->ask(self->_udp.at(f), std::vector<std::uint8_t>(buf.begin(), buf.begin() + long(n)));
            } else {
                std::error_code ec;
                f->sock.send(asio::buffer(buf.data(), n), 0, ec);
                if (ec && !wouldBlock(ec)) // a full socket drops the datagram, as a network would
                    self->endUdp(self->_udp.at(f));
            }
        }
        pbuf_free(p);
    }

    void toApplication(UdpFlow& f, std::span<const std::uint8_t> d) {
        if (d.size() > 0xffff - 8)
            return;
        struct pbuf* p = pbuf_alloc(PBUF_TRANSPORT, u16_t(d.size()), PBUF_RAM);
        if (!p)
            return;
        pbuf_take(p, d.data(), u16_t(d.size()));
        udp_sendto(f.pcb, p, &f.peer, f.tuple.srcPort);
        pbuf_free(p);
    }

    // Datagrams of the far end, to the application.
    void fromFar(const std::shared_ptr<UdpFlow>& f) {
        if (f->readWait || f->done)
            return;
        for (int i = 0; i < 64; ++i) {
            std::error_code ec;
            std::size_t n = f->sock.receive(asio::buffer(_scratch), 0, ec);
            if (wouldBlock(ec)) {
                whenReady(f->sock, udp::socket::wait_read, f->readWait, [this, f] { fromFar(f); });
                return;
            }
            if (ec) { // a refused port (ICMP) ends the flow like any read error
                endUdp(f);
                return;
            }
            f->lastIn = Clock::now();
            std::span<const std::uint8_t> d(_scratch.data(), n);
            if (f->dns && _opt.onDNS)
                _opt.onDNS(d); // learned before the application sees it
            toApplication(*f, d);
        }
        // Other flows get their turn before this one reads on.
        f->readWait = true;
        asio::post(_io, op([this, f] {
                       f->readWait = false;
                       fromFar(f);
                   }));
    }

    // Ends the flow once either direction has been silent for its idle time.
    void armIdle(const std::shared_ptr<UdpFlow>& f) {
        auto quiet = f->answer ? f->lastOut : std::min(f->lastIn, f->lastOut);
        f->timer.expires_at(quiet + f->idle);
        f->timer.async_wait(op([this, f](const std::error_code& ec) {
            if (ec || f->done)
                return;
            auto quiet = f->answer ? f->lastOut : std::min(f->lastIn, f->lastOut);
            if (Clock::now() >= quiet + f->idle)
                endUdp(f);
            else
                armIdle(f);
        }));
    }

    void ask(const std::shared_ptr<UdpFlow>& f, std::vector<std::uint8_t> query) {
        auto q = std::make_shared<std::vector<std::uint8_t>>(std::move(query));
        _workers.submit([this, f, q] {
            std::vector<std::uint8_t> a = _opt.resolve(*q);
            if (a.empty() || _cancel.load())
                return;
            auto answer = std::make_shared<std::vector<std::uint8_t>>(std::move(a));
            asio::post(_io, op([this, f, answer] {
                           if (f->done)
                               return;
                           if (_opt.onDNS)
                               _opt.onDNS(*answer);
                           toApplication(*f, *answer);
                       }));
        });
    }

    void endUdp(const std::shared_ptr<UdpFlow>& f) {
        if (f->done)
            return;
        if (_inStack > 0) {
            asio::post(_io, op([this, f] { endUdp(f); }));
            return;
        }
        f->done = true;
        std::error_code ec;
        f->timer.cancel();
        f->sock.close(ec);
        udp_recv(f->pcb, nullptr, nullptr);
        udp_remove(f->pcb);
        f->pcb = nullptr;
        _stack->translator().remove(protoUdp, f->port);
        --_udpRelays;
        _udp.erase(f.get());
    }

    // ---- echo ----

    void ping(const EchoRequest& e) {
        if (!takePingSlot())
            return; // the 65th in progress is dropped at once
        std::uint16_t id = load16(&e.icmp[4]);
        std::uint16_t seq = load16(&e.icmp[6]);
        auto payload = std::make_shared<std::vector<std::uint8_t>>(e.icmp.begin() + 8, e.icmp.end());
        Addr src = e.src, dst = e.dst;
        bool ok = _workers.submit([this, id, seq, payload, src, dst] {
            DialContext ctx{Clock::time_point::max(), &_cancel};
            EchoResult res;
            try {
                res = _opt.echo(ctx, toAddr(dst), seq, *payload, _opt.protect);
            } catch (...) {
                givePingSlot();
                throw;
            }
            if (res.error.empty() && !_cancel.load())
                _opt.write(echoReply(src, dst, id, seq, res.ttl, res.payload));
            givePingSlot();
        });
        if (!ok)
            givePingSlot();
    }

    DirectOptions _opt;
    const DirectLimits _limits = directLimitsFor(fileLimit(), filesInUse());
    std::shared_ptr<Stack> _stack; // released after Close: the last path stops the stack
    asio::io_context& _io;
    std::uint64_t _owner = 0;
    std::vector<Addr> _resolver;
    std::atomic<bool> _cancel{false};

    std::mutex _inMu;
    bool _closed = false; // under _inMu
    static constexpr std::size_t spareSize = 2048, spareBuffers = 512;
    std::vector<std::vector<std::uint8_t>> _in, _free;
    std::vector<std::vector<std::uint8_t>> _batch; // the loop's
    bool _drainPosted = false;

    // The loop's own: no lock.
    bool _shut = false;
    std::atomic<int> _ops{0}; // also made by workers (answers posted back)
    int _inStack = 0;
    bool _holding = false;
    direct::AckThinner _out;
    std::set<FlowTuple> _pending;
    std::unordered_map<TcpFlow*, std::shared_ptr<TcpFlow>> _tcp;
    std::unordered_map<UdpFlow*, std::shared_ptr<UdpFlow>> _udp;
    struct Linger {
        Clock::time_point until;
        std::uint16_t port = 0;
        std::uint64_t serial = 0;
    };
    std::deque<Linger> _lingering;                                  // in order of their end
    std::unordered_map<std::uint16_t, std::uint64_t> _lingerSerial; // mapped port: its current linger
    std::uint64_t _lingerSerials = 0;
    asio::steady_timer _reap;
    std::vector<std::uint8_t> _scratch;
    std::vector<asio::const_buffer> _gather;
    std::vector<std::shared_ptr<TcpFlow>> _flush;

    std::atomic<int> _attempts{0}, _tcpRelays{0}, _udpRelays{0};

    WorkerPool _workers; // last: closed (joined) before the rest goes
};

} // namespace

std::string target(std::uint16_t port, const Addr& address) {
    std::string a = address.text();
    if (a.find(':') != std::string::npos)
        a = "[" + a + "]";
    return a + ":" + std::to_string(port);
}

EchoResult platformEcho(const DialContext&, const Addr&, std::uint16_t, std::span<const std::uint8_t>,
                        const ProtectFunc&) {
    EchoResult r;
    r.error = "kestrivon: ping not carried here";
    return r;
}

DirectLimits directLimitsFor(std::uint64_t limit, std::uint64_t inUse) {
    DirectLimits l;
    constexpr std::uint64_t most = std::uint64_t(std::numeric_limits<int>::max());
    std::uint64_t left = limit == noFileLimit ? most : limit - std::min(limit, inUse + fileReserve);
    l.flows = int(std::min(left, most));
    l.tcpAttempts = std::min(maxTcpAttempts, l.flows);
    const int tcpShare = std::max(l.flows / 4, std::min(l.flows, 1));
    l.udpRelays = std::min(maxUdpRelays, l.flows - tcpShare);
    return l;
}

DirectLimits directLimits(const DirectPath& path) {
    if (auto* p = dynamic_cast<const StackDirect*>(&path))
        return p->limits();
    return {};
}

DirectCounts directCounts(const DirectPath& path) {
    if (auto* p = dynamic_cast<const StackDirect*>(&path))
        return p->counts();
    return {};
}

Result<std::unique_ptr<DirectPath>> NewDirect(DirectOptions options) {
    if (!options.write)
        return Error("kestrivon: direct: no write function");
    if (options.mtu < 576 || options.mtu > 65535)
        return Error("kestrivon: direct: bad MTU");
    std::string err;
    auto stack = Stack::acquire(&err);
    if (!stack)
        return Error("kestrivon: direct: " + err);
    return std::unique_ptr<DirectPath>(std::make_unique<StackDirect>(std::move(options), std::move(stack)));
}

} // namespace kestrivon
