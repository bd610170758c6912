// The direct path's TCP flows: the held SYN, the dial, the stack's listener and
// callbacks, the relay both ways and the end of a flow.
#include "kestrivon/direct/stack_direct.h"

namespace kestrivon::direct_detail {

// Keeps the SYN unanswered in the flow until the dial settles, so the application sees a
// connection only if the far end took one: dialled replays the SYN into the stack, refuse turns it
// down. Once the flow is counted, a failure has to go through endTcp, which gives back _attempts
// and the _pending entry.
void StackDirect::newTcp(const FlowTuple& t, std::vector<std::uint8_t> seg, const PacketView& v) {
    // Byte 13 of the TCP header holds the flags: 0x02 SYN, 0x04 RST, 0x10 ACK. A first SYN (0x02)
    // opens a flow; 0x12 or 0x10 is refused.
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
    // The map owns the flow. lwIP callbacks carry a raw pointer and get the shared_ptr back from
    // here.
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
    // One timer covers the dial and the wait for the application's handshake; it runs on until
    // onAccept cancels it. The SYN is there to refuse only while dialling, as dialled moves it
    // away.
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
                              // The timer may have ended the flow already; closing the socket then
                              // completes this handler with an error, and the SYN must not be
                              // refused twice.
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

// Gives a connected far socket its near side: a mapped port, a listener on it, then the held SYN.
// The order matters, as a SYN fed in earlier would find no listener.
void StackDirect::dialled(const std::shared_ptr<TcpFlow>& f) {
    f->stage = TcpFlow::Stage::accepting;
    auto port = _stack->translator().add(f->tuple, _owner);
    // Recorded before listen is tried, so that endTcp can drop the mapping if listen fails.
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

// Returns a listener on the stack's own address, or null with nothing left allocated. Its argument
// is a raw flow pointer, which closeListener clears before the flow goes.
struct tcp_pcb* StackDirect::listen(std::uint8_t family, std::uint16_t port, TcpFlow* f) {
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
    // On success lwIP frees pcb and returns a different one, so pcb must not be used after that;
    // on failure it is still ours to abort.
    struct tcp_pcb* l = tcp_listen_with_backlog_and_err(pcb, 1, &err);
    if (!l) {
        tcp_abort(pcb);
        return nullptr;
    }
    tcp_arg(l, f);
    tcp_accept(l, onAccept);
    return l;
}

// Clears the argument and callback first so that no late accept reaches the flow. A second call
// does nothing, which endTcp relies on after onAccept has closed the listener.
void StackDirect::closeListener(TcpFlow& f) {
    if (f.listener) {
        tcp_arg(f.listener, nullptr);
        tcp_accept(f.listener, nullptr);
        tcp_close(f.listener);
        f.listener = nullptr;
    }
}

// Moves the flow from accepting to relaying and trades its attempt for a relay in the counters.
// lwIP aborts the new connection when this returns an error.
err_t StackDirect::onAccept(void* arg, struct tcp_pcb* pcb, err_t err) {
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

// Queues the data and leaves the socket write to flushLater. A null p means the application has
// closed its sending half. Returning ERR_OK makes the pbuf ours, so it stays in the flow's queue
// until toFar has written it.
err_t StackDirect::onRecv(void* arg, struct tcp_pcb* pcb, struct pbuf* p, err_t) {
    auto* f = static_cast<TcpFlow*>(arg);
    if (!f) {
        // With no flow to take the data, it is credited back to the window and freed here.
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

// Acknowledged bytes free send-buffer room, which restarts a relay that toNear stopped for want of
// it.
err_t StackDirect::onSent(void* arg, struct tcp_pcb*, u16_t) {
    if (auto* f = static_cast<TcpFlow*>(arg)) {
        StackDirect* self = f->path;
        InStack in(self);
        self->toNear(self->_tcp.at(f));
    }
    return ERR_OK;
}

// lwIP has already freed the pcb when it calls this, so the pointer is cleared before endTcp could
// close it. With no pcb or listener left, endTcp runs at once instead of being posted.
void StackDirect::onErr(void* arg, err_t) {
    auto* f = static_cast<TcpFlow*>(arg);
    if (!f)
        return;
    f->pcb = nullptr;
    StackDirect* self = f->path;
    self->endTcp(self->_tcp.at(f), true);
}

// Collects flows and posts one handler for them all: the push that makes the list one long posts
// it, and flushQueued keeps a flow from being listed twice. Three segments for one flow and one
// for another make one post and two toFar calls.
void StackDirect::flushLater(const std::shared_ptr<TcpFlow>& f) {
    if (f->flushQueued)
        return;
    f->flushQueued = true;
    _flush.push_back(f);
    if (_flush.size() == 1)
        asio::post(_io, op([this] {
                       std::vector<std::shared_ptr<TcpFlow>> flows;
                       // Swapped out so that a flushLater during the loop starts a new list and a
                       // new post instead of growing the vector being walked.
                       flows.swap(_flush);
                       Holding hold(this);
                       for (auto& f : flows) {
                           f->flushQueued = false;
                           toFar(f);
                       }
                   }));
}

// Writes until the queue is empty or the socket would block, then passes on the application's end
// of stream. While writeWait is set it returns, as the wait calls it again.
void StackDirect::toFar(const std::shared_ptr<TcpFlow>& f) {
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
        // The window reopens only for bytes the far socket has taken, so a slow far end holds the
        // application back. tcp_recved takes 16 bits: 150000 bytes are credited as 65535, 65535
        // and 18930.
        for (std::size_t left = n; left > 0 && f->pcb;) {
            auto k = u16_t(std::min<std::size_t>(left, 0xffff));
            tcp_recved(f->pcb, k);
            left -= k;
        }
    }
    // The queue is empty here, so the far end gets all data before the FIN.
    if (f->nearEnded) {
        std::error_code ec;
        f->sock.shutdown(tcp::socket::shutdown_send, ec);
        f->upDone = true;
        sideEnded(f);
    }
}

// Reads no more than lwIP has room for, so a slow application holds the far end back. f->toNear
// keeps a chunk that tcp_write turned down after it was read; it goes out first to preserve the
// order.
void StackDirect::toNear(const std::shared_ptr<TcpFlow>& f) {
    if (f->readWait || f->downDone || !f->pcb)
        return;
    bool wrote = false;
    for (;;) {
        if (!f->toNear.empty()) {
            std::size_t room = std::min<std::size_t>(tcp_sndbuf(f->pcb), f->toNear.size());
            if (room == 0 || tcp_write(f->pcb, f->toNear.data(), u16_t(room), TCP_WRITE_FLAG_COPY) != ERR_OK)
                break;
            wrote = true;
            f->toNear.erase(f->toNear.begin(), f->toNear.begin() + long(room));
            if (!f->toNear.empty())
                break;
        }
        std::size_t room = tcp_sndbuf(f->pcb);
        // The inner min keeps the unsigned subtraction from wrapping. Two queue slots stay in
        // reserve: with 10 free and an MSS of 1460, at most 8 * 1460 = 11680 bytes are read; with
        // 2 free, none.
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
        // No parked bytes can be left behind the FIN, since a read happens only with f->toNear
        // empty. Only the sending half is shut; the application may still send.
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

// Both directions finished means an orderly close. With one finished, the other has the grace time
// to follow before an abort; data moved by toFar or toNear does not extend it.
void StackDirect::sideEnded(const std::shared_ptr<TcpFlow>& f) {
    if (f->upDone && f->downDone) {
        endTcp(f, false);
        return;
    }
    armTimer(f, _opt.timeouts.grace, [this, f] { endTcp(f, true); });
}

void StackDirect::cancelTimer(TcpFlow& f) {
    // cancel cannot recall a handler asio has already queued; the new generation number tells such
    // a wait from a later one.
    ++f.timerGen;
    f.timer.cancel();
}

// Ends a flow from any stage and undoes what that stage holds. Timers, socket handlers and lwIP
// callbacks may each ask for the end, so calls after the first return at the done stage.
void StackDirect::endTcp(const std::shared_ptr<TcpFlow>& f, bool abort) {
    if (f->stage == TcpFlow::Stage::done)
        return;
    // lwIP wants ERR_ABRT from a callback that aborts its own pcb, and the callbacks here return
    // ERR_OK, so the work is posted. The stage stays unchanged, or the posted call would do
    // nothing.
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
        // Detached first: tcp_abort calls the error callback, and a closed pcb can live on in lwIP
        // after the flow is gone.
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
    // A relayed connection may still have closing segments to exchange, so its port goes to
    // linger; one that was never accepted is unmapped at once.
    if (f->port) {
        if (was == TcpFlow::Stage::relaying)
            linger(f->port);
        else
            _stack->translator().remove(protoTcp, f->port);
    }
    _tcp.erase(f.get());
}

} // namespace kestrivon::direct_detail
