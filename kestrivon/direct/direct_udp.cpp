// The direct path's UDP flows: the stack's datagrams relayed over a socket of
// their own, answers from the local resolver, idle ends.
#include "kestrivon/direct/stack_direct.h"

namespace kestrivon::direct_detail {

// Compares the unmapped form, so _resolver has to hold its addresses in that form too.
bool StackDirect::localResolver(const Addr& dst) const {
    Addr a = toAddr(dst).unmap();
    return std::find(_resolver.begin(), _resolver.end(), a) != _resolver.end();
}

// Sets up the mapping, the pcb and the far socket before the first datagram goes into the stack,
// so that it takes the same way through onUdp as later ones. A failure drops the datagram without
// a reply. Steps before the flow is counted are undone by hand, later ones by endUdp.
void StackDirect::newUdp(const FlowTuple& t, std::vector<std::uint8_t> dgram) {
    if (_udpRelays.load() >= _limits.udpRelays || full())
        return; // dropped at the cap
    auto port = _stack->translator().add(t, _owner);
    if (!port)
        return;
    auto f = std::make_shared<UdpFlow>(_io, t);
    f->path = this;
    f->port = *port;
    f->dns = t.dstPort == 53;
    // Answered here only with port 53, a resolve function and a destination in _resolver together.
    // Such a flow never dials a far socket; other port 53 flows are relayed with the DNS idle
    // time.
    f->answer = f->dns && _opt.resolve && localResolver(t.dst);
    f->idle = f->answer ? _opt.timeouts.answerIdle : f->dns ? _opt.timeouts.dnsIdle : _opt.timeouts.udpIdle;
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
    // Nothing has been sent yet, so this normally just sets up the first read wait.
    if (!f->answer)
        fromFar(f);
    if (_stack->translator().toStack(dgram))
        _stack->input(dgram); // reaches onUdp
}

// Makes sure the socket is connected, so that it receives from that peer alone and an ICMP refusal
// shows up as a socket error. On false the caller cleans up with endUdp.
bool StackDirect::dialUdp(const std::shared_ptr<UdpFlow>& f) {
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
    // An error here means no peer is set yet. connect then overwrites ec, so the result tells of
    // the connect alone.
    if (f->sock.remote_endpoint(ec); ec)
        f->sock.connect(udp::endpoint(toAsio(toAddr(t.dst)), t.dstPort), ec);
    return !ec;
}

// Owns p and frees it whether or not the flow is still there. The payload is flattened into
// _scratch first, as a pbuf may be a chain.
void StackDirect::onUdp(void* arg, struct udp_pcb*, struct pbuf* p, const ip_addr_t*, u16_t) {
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
            // The query gets a copy of its own, because _scratch is reused by other flows before a
            // worker is done with it.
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

// The limit is the 16-bit UDP length less its 8-byte header: 65527 bytes go out, 65528 are
// dropped.
void StackDirect::toApplication(UdpFlow& f, std::span<const std::uint8_t> d) {
    if (d.size() > 0xffff - 8)
        return;
    struct pbuf* p = pbuf_alloc(PBUF_TRANSPORT, u16_t(d.size()), PBUF_RAM);
    if (!p)
        return;
    pbuf_take(p, d.data(), u16_t(d.size()));
    udp_sendto(f.pcb, p, &f.peer, f.tuple.srcPort);
    // udp_sendto leaves the pbuf with the caller, so it is freed whether or not the send worked.
    pbuf_free(p);
}

// Takes up to 64 datagrams a turn. A set readWait means a later call is already on its way, from
// whenReady or from the post at the end.
void StackDirect::fromFar(const std::shared_ptr<UdpFlow>& f) {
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
                   // Cleared first, or fromFar would return at once and the flow would stop
                   // reading.
                   f->readWait = false;
                   fromFar(f);
               }));
}

// Idle time counts from the quieter direction: with 60 s allowed, lastIn at 10 s and lastOut at 50
// s, the flow ends at 70 s unless the far end sends again. An answered flow goes by lastOut, as
// its lastIn never moves. Traffic leaves the timer alone; on expiry the times are read afresh.
void StackDirect::armIdle(const std::shared_ptr<UdpFlow>& f) {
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

// Resolves on a worker so that a slow lookup does not hold up the loop, then posts back to it
// before touching the flow. An empty answer sends nothing.
void StackDirect::ask(const std::shared_ptr<UdpFlow>& f, std::vector<std::uint8_t> query) {
    auto q = std::make_shared<std::vector<std::uint8_t>>(std::move(query));
    _workers.submit([this, f, q] {
        std::vector<std::uint8_t> a = _opt.resolve(*q);
        if (a.empty() || _cancel.load())
            return;
        auto answer = std::make_shared<std::vector<std::uint8_t>>(std::move(a));
        asio::post(_io, op([this, f, answer] {
                       // The flow may have ended during the lookup, and its pcb is then null.
                       if (f->done)
                           return;
                       if (_opt.onDNS)
                           _opt.onDNS(*answer);
                       toApplication(*f, *answer);
                   }));
    });
}

void StackDirect::endUdp(const std::shared_ptr<UdpFlow>& f) {
    if (f->done)
        return;
    // onUdp runs on the very pcb that udp_remove would free, so the end is posted. done stays
    // false until then, or the posted call would skip the cleanup.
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

} // namespace kestrivon::direct_detail
