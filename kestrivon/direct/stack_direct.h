#pragma once
// The direct path's implementation, shared by its three files: the loop, its
// bookkeeping and the echo (direct_path.cpp), the TCP flows with their stack
// callbacks (direct_tcp.cpp) and the UDP flows (direct_udp.cpp). Only those
// files include this.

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

namespace kestrivon::direct_detail {

using asio::ip::tcp;
using asio::ip::udp;
using direct::Clock;
using direct::Stack;
using direct::WorkerPool;

inline Addr toAddr(const Addr& b) {
    return Addr::fromBytes(b.raw());
}

inline asio::ip::address toAsio(const Addr& a) {
    if (a.family == 4)
        return asio::ip::address_v4({a.bytes[0], a.bytes[1], a.bytes[2], a.bytes[3]});
    asio::ip::address_v6::bytes_type b;
    std::copy(a.bytes.begin(), a.bytes.end(), b.begin());
    return asio::ip::address_v6(b);
}

inline bool wouldBlock(const std::error_code& ec) {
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
    StackDirect(DirectOptions o, std::shared_ptr<Stack> stack);

    ~StackDirect() override { Close(); }

    void Inject(std::span<const std::uint8_t> packet) override;

    void Close() override;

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

    void drain();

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

    void take(std::vector<std::uint8_t>& buf);

    void shutdown();

    // A finished TCP flow keeps its mapping a while, so the stack's last
    // segments (FIN, its retransmissions, ACKs in TIME-WAIT) still reach the
    // application.
    static constexpr auto lingerTime = std::chrono::seconds(60);

    void linger(std::uint16_t port);

    // A new connection (a SYN without ACK) on the tuple of a finished flow:
    // the finished flow's mapping goes at once, so the SYN starts a new flow
    // instead of reaching the old pcb (in TIME-WAIT, or gone).
    void endLinger(const FlowTuple& t);

    void armReap();

    void refuse(const std::vector<std::uint8_t>& syn);

    // ---- TCP ----

    void newTcp(const FlowTuple& t, std::vector<std::uint8_t> seg, const PacketView& v);

    // The outward connection stands: the stack now takes the held SYN and
    // completes the handshake towards the application.
    void dialled(const std::shared_ptr<TcpFlow>& f);

    static struct tcp_pcb* listen(std::uint8_t family, std::uint16_t port, TcpFlow* f);

    static void closeListener(TcpFlow& f);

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

    static err_t onAccept(void* arg, struct tcp_pcb* pcb, err_t err);

    static err_t onRecv(void* arg, struct tcp_pcb* pcb, struct pbuf* p, err_t);

    static err_t onSent(void* arg, struct tcp_pcb*, u16_t);

    // The pcb is gone (reset, time-out or a completed close).
    static void onErr(void* arg, err_t);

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
    void flushLater(const std::shared_ptr<TcpFlow>& f);

    // The application's bytes to the far end; the stack's window opens only
    // as the socket takes them.
    void toFar(const std::shared_ptr<TcpFlow>& f);

    // The far end's bytes to the application, read only while the stack's
    // send buffer has room.
    void toNear(const std::shared_ptr<TcpFlow>& f);

    // One direction has finished: the other gets the grace time.
    void sideEnded(const std::shared_ptr<TcpFlow>& f);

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

    static void cancelTimer(TcpFlow& f);

    void endTcp(const std::shared_ptr<TcpFlow>& f, bool abort);

    // ---- UDP ----

    bool localResolver(const Addr& dst) const;

    void newUdp(const FlowTuple& t, std::vector<std::uint8_t> dgram);

    bool dialUdp(const std::shared_ptr<UdpFlow>& f);

    // A datagram of the application, from the stack.
    static void onUdp(void* arg, struct udp_pcb*, struct pbuf* p, const ip_addr_t*, u16_t);

    void toApplication(UdpFlow& f, std::span<const std::uint8_t> d);

    // Datagrams of the far end, to the application.
    void fromFar(const std::shared_ptr<UdpFlow>& f);

    // Ends the flow once either direction has been silent for its idle time.
    void armIdle(const std::shared_ptr<UdpFlow>& f);

    void ask(const std::shared_ptr<UdpFlow>& f, std::vector<std::uint8_t> query);

    void endUdp(const std::shared_ptr<UdpFlow>& f);

    // ---- echo ----

    void ping(const EchoRequest& e);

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

} // namespace kestrivon::direct_detail
