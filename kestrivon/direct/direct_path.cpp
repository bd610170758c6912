#include "kestrivon/direct/stack_direct.h"

namespace kestrivon::direct_detail {

StackDirect::StackDirect(DirectOptions o, std::shared_ptr<Stack> stack)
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

void StackDirect::Inject(std::span<const std::uint8_t> packet) {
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

void StackDirect::Close() {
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

void StackDirect::drain() {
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

void StackDirect::take(std::vector<std::uint8_t>& buf) {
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

void StackDirect::shutdown() {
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

void StackDirect::linger(std::uint16_t port) {
    std::uint64_t serial = ++_lingerSerials;
    _lingerSerial[port] = serial;
    _lingering.push_back({Clock::now() + lingerTime, port, serial});
    if (_lingering.size() == 1)
        armReap();
}

void StackDirect::endLinger(const FlowTuple& t) {
    auto port = _stack->translator().lookup(t);
    if (!port)
        return;
    if (auto it = _lingerSerial.find(*port); it != _lingerSerial.end()) {
        _lingerSerial.erase(it);
        _stack->translator().remove(protoTcp, *port);
    }
}

void StackDirect::armReap() {
    _reap.expires_at(_lingering.front().until);
    _reap.async_wait(op([this](const std::error_code& ec) {
        if (ec)
            return;
        auto now = Clock::now();
        while (!_lingering.empty() && _lingering.front().until <= now) {
            const Linger& l = _lingering.front();
            // Ended early by a new SYN, or lingering again after a later flow.
            if (auto it = _lingerSerial.find(l.port); it != _lingerSerial.end() && it->second == l.serial) {
                _lingerSerial.erase(it);
                _stack->translator().remove(protoTcp, l.port);
            }
            _lingering.pop_front();
        }
        if (!_lingering.empty())
            armReap();
    }));
}

void StackDirect::refuse(const std::vector<std::uint8_t>& syn) {
    if (auto rst = resetFor(syn))
        _opt.write(*rst);
}

void StackDirect::ping(const EchoRequest& e) {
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

} // namespace kestrivon::direct_detail

namespace kestrivon {

using direct::Stack;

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
    if (auto* p = dynamic_cast<const direct_detail::StackDirect*>(&path))
        return p->limits();
    return {};
}

DirectCounts directCounts(const DirectPath& path) {
    if (auto* p = dynamic_cast<const direct_detail::StackDirect*>(&path))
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
    return std::unique_ptr<DirectPath>(
        std::make_unique<direct_detail::StackDirect>(std::move(options), std::move(stack)));
}

} // namespace kestrivon
