#include "kestrivon/direct/direct_path.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "kestrivon/direct/checksum.h"
#include "kestrivon/direct/socket_io.h"
#include "kestrivon/direct/stack.h"
#include "kestrivon/direct/tasks.h"

namespace kestrivon {

using direct::Clock;
using direct::Conn;
using direct::Stack;
using direct::TaskGroup;
using direct::UdpEndpoint;

namespace {

std::mutex gConfigMu;
DirectTimeouts gTimeouts;
EchoFunc gEcho;

Addr toAddr(const IpBytes& b) {
    return Addr::fromBytes(b.raw());
}

// Both directions of one relayed TCP connection.
struct TcpRelay {
    std::shared_ptr<Conn> a, b; // the stack's connection, the dialled one
    std::mutex mu;
    std::condition_variable cv;
    int ended = 0;
    bool aborted = false;

    void abort() {
        {
            std::lock_guard lock(mu);
            aborted = true;
        }
        cv.notify_all();
        a->close();
        b->close();
    }
};

struct UdpRelay {
    std::shared_ptr<UdpEndpoint> ep;
    std::atomic<bool> stop{false};
    void abort() {
        stop = true;
        ep->close();
    }
};

class StackDirect final : public DirectPath {
public:
    StackDirect(DirectOptions o, std::shared_ptr<Stack> stack)
        : _opt(std::move(o))
        , _stack(std::move(stack)) {
        if (!_opt.dial)
            _opt.dial = plainDial;
        for (const Addr& a : _opt.resolver)
            _resolver.push_back(a.unmap());
        _owner = _stack->addSink([this](std::span<const std::uint8_t> p) { queueOut(p); });
    }

    ~StackDirect() override { Close(); }

    bool startPump() {
        return _wg.spawn([this] { pump(); });
    }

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
        std::vector<std::uint8_t> buf(packet.begin(), packet.end());
        if (_stack->translator().toStack(buf)) {
            _stack->input(buf);
            return;
        }
        auto v = PacketView::of(buf);
        if (!v || !v->hasPorts)
            return; // other protocols, or a fragment of no known flow
        FlowTuple t = v->tuple(buf);
        if (v->proto == kProtoTcp)
            newTcp(t, std::move(buf), *v);
        else
            newUdp(t, std::move(buf));
    }

    void Close() override {
        std::vector<std::shared_ptr<TcpRelay>> tcp;
        std::vector<std::shared_ptr<UdpRelay>> udp;
        std::vector<direct::TcpAccept*> accepts;
        {
            std::lock_guard lock(_mu);
            if (_closed)
                return;
            _closed = true;
            _cancel = true;
            tcp.assign(_tcpRelays.begin(), _tcpRelays.end());
            udp.assign(_udpRelays.begin(), _udpRelays.end());
            accepts.assign(_accepts.begin(), _accepts.end());
            for (auto* a : accepts)
                a->cancel();
        }
        for (auto& r : tcp)
            r->abort();
        for (auto& r : udp)
            r->abort();
        {
            std::lock_guard lock(_outMu);
            _outStop = true;
        }
        _outCv.notify_all();
        _wg.wait(); // pump, dials, relays (both kinds), answering and echo tasks
        _stack->removeSink(_owner);
        std::lock_guard lock(_mu);
        for (auto& [when, port] : _lingering)
            _stack->translator().remove(kProtoTcp, port);
        _lingering.clear();
    }

    DirectCounts counts() const {
        std::lock_guard lock(_mu);
        return {_attempts, int(_tcpRelays.size()), _udpCount};
    }

private:
    // A task started from the adapter's side: never once Close has begun, so
    // Close's wait covers every task (tasks start their own helpers while they
    // are still counted).
    bool spawnIfOpen(std::function<void()> fn) {
        std::lock_guard lock(_mu);
        if (_closed)
            return false;
        return _wg.spawn(std::move(fn));
    }

    // ---- outbound ----

    void queueOut(std::span<const std::uint8_t> p) { // under the stack's lock
        std::lock_guard lock(_outMu);
        if (_outStop || _out.size() >= kOutboundQueue)
            return; // full: the stack retransmits
        _out.emplace_back(p.begin(), p.end());
        _outCv.notify_one();
    }

    void pump() {
        std::unique_lock lock(_outMu);
        auto nextReap = Clock::now() + std::chrono::seconds(1);
        for (;;) {
            _outCv.wait_until(lock, nextReap, [&] { return !_out.empty() || _outStop; });
            if (_outStop)
                return;
            while (!_out.empty()) {
                std::vector<std::uint8_t> p = std::move(_out.front());
                _out.pop_front();
                lock.unlock();
                _opt.write(p);
                lock.lock();
                if (_outStop)
                    return;
            }
            if (Clock::now() >= nextReap) {
                lock.unlock();
                reapLingering();
                lock.lock();
                nextReap = Clock::now() + std::chrono::seconds(1);
            }
        }
    }

    void writeNow(const std::vector<std::uint8_t>& p) {
        if (!_cancel.load())
            _opt.write(p);
    }

    // A finished TCP flow keeps its mapping a while, so the stack's last
    // segments (FIN, its retransmissions, ACKs in TIME-WAIT) still reach the
    // application.
    static constexpr auto kLinger = std::chrono::seconds(60);

    void reapLingering() {
        auto now = Clock::now();
        std::lock_guard lock(_mu);
        while (!_lingering.empty() && _lingering.front().first <= now) {
            _stack->translator().remove(kProtoTcp, _lingering.front().second);
            _lingering.pop_front();
        }
    }

    // ---- TCP ----

    void newTcp(const FlowTuple& t, std::vector<std::uint8_t> seg, const PacketView& v) {
        std::uint8_t flags = seg[v.l4 + 13];
        if (flags & 0x04)
            return; // a reset of nothing we know
        if (!(flags & 0x02) || (flags & 0x10)) {
            // A segment of a connection this path does not hold: refuse it.
            if (auto rst = resetFor(seg))
                writeNow(*rst);
            return;
        }
        {
            std::lock_guard lock(_mu);
            if (_closed || _pending.count(t))
                return; // a retransmitted SYN while dialling
            if (_attempts >= kMaxTcpAttempts)
                return; // dropped; the application retries
            _pending.insert(t);
            ++_attempts;
        }
        auto held = std::make_shared<std::vector<std::uint8_t>>(std::move(seg));
        if (!spawnIfOpen([this, t, held] { tcp(t, *held); }))
            endAttempt(t, true);
    }

    void endAttempt(const FlowTuple& t, bool pendingToo) {
        std::lock_guard lock(_mu);
        if (pendingToo)
            _pending.erase(t);
        --_attempts;
    }

    void refuse(const std::vector<std::uint8_t>& syn) {
        if (auto rst = resetFor(syn))
            writeNow(*rst);
    }

    void tcp(const FlowTuple& t, std::vector<std::uint8_t> syn) {
        DirectTimeouts to = directTimeouts();
        DialContext ctx{Clock::now() + to.dial, &_cancel};
        auto sock = _opt.dial(ctx, "tcp", target(t.dstPort, toAddr(t.dst)));
        if (!sock.ok()) {
            endAttempt(t, true);
            refuse(syn);
            return;
        }
        auto port = _stack->translator().add(t, _owner);
        std::string err;
        std::unique_ptr<direct::TcpAccept> accept;
        if (port)
            accept = _stack->listen(t.dst.family, *port, &err);
        if (!accept) {
            if (port)
                _stack->translator().remove(kProtoTcp, *port);
            endAttempt(t, true);
            refuse(syn);
            return;
        }
        {
            std::lock_guard lock(_mu);
            _pending.erase(t); // from now on the application's segments pass the translator
            if (_closed)
                accept->cancel();
            _accepts.insert(accept.get());
        }
        std::shared_ptr<Conn> near;
        if (_stack->translator().toStack(syn)) {
            _stack->input(syn); // the held SYN: the stack completes the handshake
            near = accept->wait(Clock::now() + to.dial, _cancel);
        }
        {
            std::lock_guard lock(_mu);
            _accepts.erase(accept.get());
        }
        accept.reset();
        endAttempt(t, false);
        if (!near) {
            _stack->translator().remove(kProtoTcp, *port);
            return; // the dialled socket closes with sock
        }
        auto relay = std::make_shared<TcpRelay>();
        relay->a = near;
        relay->b = direct::socketConn(std::move(*sock));
        bool abort;
        {
            std::lock_guard lock(_mu);
            abort = _closed;
            _tcpRelays.insert(relay);
        }
        if (abort)
            relay->abort();
        relayTCP(relay, to.grace);
        {
            std::lock_guard lock(_mu);
            _tcpRelays.erase(relay);
            _lingering.emplace_back(Clock::now() + kLinger, *port);
        }
    }

    static void copy(Conn& from, Conn& to) {
        std::vector<std::uint8_t> buf(32 * 1024);
        for (;;) {
            long n = from.read(buf.data(), buf.size());
            if (n <= 0 || !to.write(buf.data(), std::size_t(n)))
                break;
        }
        to.closeWrite();
    }

    // Copies both ways; once one direction has ended the other gets the grace
    // time, then both connections close.
    void relayTCP(const std::shared_ptr<TcpRelay>& r, std::chrono::milliseconds grace) {
        auto sideDone = [r, grace] {
            std::unique_lock lock(r->mu);
            if (++r->ended == 1) {
                r->cv.wait_for(lock, grace, [&] { return r->ended == 2 || r->aborted; });
                lock.unlock();
                r->a->close();
                r->b->close();
            } else {
                r->cv.notify_all();
            }
        };
        bool spawned = _wg.spawn([r, sideDone] {
            copy(*r->b, *r->a);
            sideDone();
        });
        if (!spawned) {
            r->a->close();
            r->b->close();
            return;
        }
        copy(*r->a, *r->b);
        sideDone();
        std::unique_lock lock(r->mu);
        r->cv.wait(lock, [&] { return r->ended == 2; });
        lock.unlock();
        r->a->close();
        r->b->close();
    }

    // ---- UDP ----

    void newUdp(const FlowTuple& t, std::vector<std::uint8_t> dgram) {
        {
            std::lock_guard lock(_mu);
            if (_closed || _udpCount >= kMaxUdpRelays)
                return; // dropped at the cap
            ++_udpCount;
        }
        auto port = _stack->translator().add(t, _owner);
        std::string err;
        std::shared_ptr<UdpEndpoint> ep;
        if (port)
            ep = _stack->udp(*port, t.src, t.srcPort, &err);
        if (!ep) {
            if (port)
                _stack->translator().remove(kProtoUdp, *port);
            endUdp();
            return;
        }
        auto relay = std::make_shared<UdpRelay>();
        relay->ep = ep;
        {
            std::lock_guard lock(_mu);
            _udpRelays.insert(relay);
        }
        if (_stack->translator().toStack(dgram))
            _stack->input(dgram); // waits in the endpoint
        std::uint16_t mapped = *port;
        if (!spawnIfOpen([this, t, relay, mapped] {
                udp(t, relay);
                finishUdp(relay, mapped);
            })) {
            finishUdp(relay, mapped);
        }
    }

    void endUdp() {
        std::lock_guard lock(_mu);
        --_udpCount;
    }

    void finishUdp(const std::shared_ptr<UdpRelay>& relay, std::uint16_t mapped) {
        relay->ep->close();
        _stack->translator().remove(kProtoUdp, mapped);
        std::lock_guard lock(_mu);
        _udpRelays.erase(relay);
        --_udpCount;
    }

    bool localResolver(const IpBytes& dst) const {
        Addr a = toAddr(dst).unmap();
        return std::find(_resolver.begin(), _resolver.end(), a) != _resolver.end();
    }

    void udp(const FlowTuple& t, const std::shared_ptr<UdpRelay>& r) {
        DirectTimeouts to = directTimeouts();
        if (t.dstPort == 53 && _opt.resolve && localResolver(t.dst)) {
            answer(r, to.answerIdle);
            return;
        }
        bool dns = t.dstPort == 53;
        auto idle = dns ? to.dnsIdle : to.udpIdle;
        DialContext ctx{Clock::now() + to.dial, &_cancel};
        auto sock = _opt.dial(ctx, "udp", target(t.dstPort, toAddr(t.dst)));
        if (!sock.ok())
            return;
        SocketHandle s = sock->handle();

        std::mutex mu;
        std::condition_variable cv;
        bool farDone = false;
        bool spawned = _wg.spawn([&, s] {
            std::vector<std::uint8_t> buf(65535);
            for (;;) {
                long n = direct::recvDatagram(s, buf.data(), buf.size(), Clock::now() + idle, r->stop);
                if (n < 0)
                    break;
                std::span<const std::uint8_t> d(buf.data(), std::size_t(n));
                if (dns && _opt.onDNS)
                    _opt.onDNS(d); // learned before the application sees it
                if (!r->ep->write(d))
                    break;
            }
            r->ep->close();
            std::lock_guard lock(mu);
            farDone = true;
            cv.notify_all();
        });
        if (spawned) {
            std::vector<std::uint8_t> d;
            while (!r->stop.load() && r->ep->read(d, Clock::now() + idle)) {
                if (!direct::sendDatagram(s, d))
                    break;
            }
            r->stop = true;
            r->ep->close();
            std::unique_lock lock(mu);
            cv.wait(lock, [&] { return farDone; });
        }
    }

    void answer(const std::shared_ptr<UdpRelay>& r, std::chrono::milliseconds idle) {
        std::vector<std::uint8_t> q;
        while (!_cancel.load() && r->ep->read(q, Clock::now() + idle)) {
            auto query = std::make_shared<std::vector<std::uint8_t>>(std::move(q));
            _wg.spawn([this, r, query] {
                std::vector<std::uint8_t> a = _opt.resolve(*query);
                if (a.empty() || _cancel.load())
                    return;
                if (_opt.onDNS)
                    _opt.onDNS(a);
                r->ep->write(a);
            });
        }
    }

    // ---- echo ----

    void ping(const EchoRequest& e) {
        if (!takePingSlot())
            return; // the 65th in progress is dropped at once
        std::uint16_t id = load16(&e.icmp[4]);
        std::uint16_t seq = load16(&e.icmp[6]);
        auto payload = std::make_shared<std::vector<std::uint8_t>>(e.icmp.begin() + 8, e.icmp.end());
        IpBytes src = e.src, dst = e.dst;
        bool ok = spawnIfOpen([this, id, seq, payload, src, dst] {
            EchoFunc echo;
            {
                std::lock_guard lock(gConfigMu);
                echo = gEcho;
            }
            DialContext ctx{Clock::time_point::max(), &_cancel};
            EchoResult res = echo ? echo(ctx, toAddr(dst), seq, *payload, _opt.protect)
                                  : platformEcho(ctx, toAddr(dst), seq, *payload, _opt.protect);
            if (res.error.empty() && !_cancel.load())
                _opt.write(echoReply(src, dst, id, seq, res.ttl, res.payload));
            givePingSlot();
        });
        if (!ok)
            givePingSlot();
    }

    DirectOptions _opt;
    std::shared_ptr<Stack> _stack; // released after Close: the last path stops the stack
    std::uint64_t _owner = 0;
    std::vector<Addr> _resolver;
    std::atomic<bool> _cancel{false};
    TaskGroup _wg;

    std::mutex _outMu;
    std::condition_variable _outCv;
    std::deque<std::vector<std::uint8_t>> _out;
    bool _outStop = false;

    mutable std::mutex _mu;
    bool _closed = false;
    std::set<FlowTuple> _pending;
    int _attempts = 0;
    int _udpCount = 0;
    std::set<std::shared_ptr<TcpRelay>> _tcpRelays;
    std::set<std::shared_ptr<UdpRelay>> _udpRelays;
    std::set<direct::TcpAccept*> _accepts;
    std::deque<std::pair<Clock::time_point, std::uint16_t>> _lingering;
};

} // namespace

std::string target(std::uint16_t port, const Addr& address) {
    std::string a = address.String();
    if (a.find(':') != std::string::npos)
        a = "[" + a + "]";
    return a + ":" + std::to_string(port);
}

void setDirectTimeouts(const DirectTimeouts& t) {
    std::lock_guard lock(gConfigMu);
    gTimeouts = t;
}

DirectTimeouts directTimeouts() {
    std::lock_guard lock(gConfigMu);
    return gTimeouts;
}

EchoResult platformEcho(const DialContext&, const Addr&, std::uint16_t, std::span<const std::uint8_t>,
                        const ProtectFunc&) {
    EchoResult r;
    r.error = "kestrivon: ping not carried here";
    return r;
}

void setEchoFunc(EchoFunc echo) {
    std::lock_guard lock(gConfigMu);
    gEcho = std::move(echo);
}

DirectCounts directCounts(const DirectPath& path) {
    if (auto* p = dynamic_cast<const StackDirect*>(&path))
        return p->counts();
    return {};
}

Result<std::unique_ptr<DirectPath>> NewDirect(DirectOptions options) {
    std::string err;
    auto stack = Stack::acquire(&err);
    if (!stack)
        return Error("kestrivon: direct: " + err);
    if (!options.write)
        return Error("kestrivon: direct: no write function");
    if (options.mtu < 576 || options.mtu > 65535)
        return Error("kestrivon: direct: bad MTU");
    stack->setMtu(options.mtu);
    auto path = std::make_unique<StackDirect>(std::move(options), std::move(stack));
    if (!path->startPump())
        return Error("kestrivon: direct: cannot start the pump");
    return std::unique_ptr<DirectPath>(std::move(path));
}

} // namespace kestrivon
