#include "kestrivon/engine.h"

namespace kestrivon {

namespace {
std::int64_t unixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}
} // namespace

Result<std::unique_ptr<Engine>> Engine::Start(StartOptions o) {
    std::unique_ptr<Engine> e(new Engine());
    std::vector<Addr> never;
    if (auto ep = ParseAddrPort(o.Config.Edge.Endpoint))
        never.push_back(ep->addr);
    e->_dest = std::make_unique<Destinations>(o.Config.Profiles.List, never);
    e->_router = std::make_unique<Router>(*e->_dest, o.Config.Profiles.List);
    e->_onState = std::move(o.OnState);
    e->_appOf = std::move(o.AppOf);
    e->_write = std::move(o.Write);
    e->_router->SetKillSwitch(o.KillSwitch);
    e->_router->Choose(o.Apps);
    if (o.Config.Observe)
        e->_watch.emplace();
    Engine* self = e.get();
    e->_tun = std::make_unique<ChanTUN>(
        o.Config.MTU, [self](std::vector<std::uint8_t> p) { self->fromTunnel(std::move(p)); });

    if (!o.makeDirect || !o.makeLink)
        return Error("kestrivon: no way out");
    DirectOptions d;
    d.mtu = o.Config.MTU;
    d.write = e->_write;
    d.dial = o.Dial;
    d.onDNS = [self](std::span<const std::uint8_t> answer) { self->_dest->LearnAddrs(answer); };
    d.protect = o.protect;
    if (o.Resolve) {
        d.resolve = std::move(o.Resolve);
        for (auto& a : o.Resolver)
            d.resolver.push_back(a.unmap());
    }
    auto direct = o.makeDirect(std::move(d));
    if (!direct)
        return direct.error();
    e->_direct = std::move(*direct);

    e->_sweepTask = std::thread([self] {
        while (!self->waitStop(std::chrono::seconds(60))) {
            self->_dest->Forget();
            self->forget(std::chrono::seconds(300));
        }
    });

    LinkOptions lo;
    lo.config = &o.Config;
    lo.privateKey = o.PrivateKey.view();
    lo.tun = e->_tun.get();
    lo.listenPort = o.ListenPort;
    lo.protect = o.protect;
    lo.log = o.log;
    auto link = o.makeLink(lo);
    o.PrivateKey.clear();
    if (!link) {
        Error err = link.error();
        e->Close();
        return err;
    }
    e->_link = std::move(*link);

    e->_watchTask = std::thread([self] {
        do {
            std::int64_t hs = self->LastHandshake();
            self->setUp(hs > 0 && unixNow() - hs < 180);
        } while (!self->waitStop(std::chrono::seconds(2)));
    });
    return e;
}

Engine::~Engine() {
    Close();
}

bool Engine::waitStop(std::chrono::milliseconds d) {
    std::unique_lock lock(_stopMu);
    return _stopCv.wait_for(lock, d, [&] { return _stop; });
}

std::int64_t Engine::LastHandshake() const {
    return _link ? _link->LastHandshake() : 0;
}

// The flag shows a change only after the router has it and onState has run,
// so whoever reads Up() sees the decisions and the callback that go with it.
void Engine::setUp(bool up) {
    std::lock_guard lock(_upMu);
    if (_up.load() == up)
        return;
    _router->SetTunnelUp(up);
    if (_onState)
        _onState(up);
    _up.store(up);
}

void Engine::note(const std::string& app, const std::string& profile, const Packet& p) {
    FlowKey k{p.Proto, p.Dst, p.DstPort, p.SrcPort};
    std::lock_guard lock(_flowsMu);
    _flows[k] = FlowVal{app, profile, std::chrono::steady_clock::now()};
}

std::pair<std::string, bool> Engine::appNew(const Packet& p) {
    FlowKey k{p.Proto, p.Dst, p.DstPort, p.SrcPort};
    {
        std::lock_guard lock(_flowsMu);
        if (auto it = _flows.find(k); it != _flows.end()) {
            it->second.seen = std::chrono::steady_clock::now();
            return {it->second.app, false};
        }
    }
    // The owner lookup may take time: never under the lock.
    std::string app = _appOf(p);
    std::lock_guard lock(_flowsMu);
    _flows[k] = FlowVal{app, {}, std::chrono::steady_clock::now()};
    return {app, true};
}

std::pair<std::string, std::string> Engine::of(const Packet& p) {
    FlowKey k{p.Proto, p.Src, p.SrcPort, p.DstPort};
    std::lock_guard lock(_flowsMu);
    if (auto it = _flows.find(k); it != _flows.end())
        return {it->second.app, it->second.profile};
    return {};
}

void Engine::forget(std::chrono::seconds age) {
    auto cut = std::chrono::steady_clock::now() - age;
    std::lock_guard lock(_flowsMu);
    std::erase_if(_flows, [&](auto& kv) { return kv.second.seen < cut; });
}

void Engine::FromDevice(std::span<const std::uint8_t> bytes, std::string_view givenApp) {
    auto parsed = Parse(bytes);
    if (!parsed)
        return;
    const Packet& p = *parsed;
    bool watchable = _watch && Watchable(p);
    std::string app(givenApp);
    bool newFlow = false;
    if (app.empty() && _appOf && (watchable || !_dest->Of(p.Dst).empty())) {
        std::tie(app, newFlow) = appNew(p);
    }
    Decision d = _router->Decide(app, p);
    switch (d.verdict) {
    case Verdict::Direct:
        if (watchable && d.profile.empty() && _router->Watched(app))
            _watch->Add(app, _dest->Of(p.Dst), newFlow, p);
        _direct->Inject(bytes);
        break;
    case Verdict::Tunnel:
        note(app, d.profile, p);
        if (_tun->SendCopy(bytes))
            _count.Add(app, d.profile, true, std::int64_t(p.Len));
        break;
    case Verdict::Drop:
        break;
    }
}

void Engine::fromTunnel(std::vector<std::uint8_t> packet) {
    if (auto p = Parse(packet)) {
        auto [app, profile] = of(*p);
        _count.Add(app, profile, false, std::int64_t(p->Len));
    }
    if (_write)
        _write(packet);
}

ObservationReport Engine::Observations() {
    if (_watch)
        return _watch->Take();
    ObservationReport r;
    r.Since = r.Until = unixNow();
    return r;
}

void Engine::Close() {
    {
        std::lock_guard lock(_stopMu);
        if (_closed)
            return;
        _closed = true;
        _stop = true;
    }
    _stopCv.notify_all();
    if (_watchTask.joinable())
        _watchTask.join();
    if (_sweepTask.joinable())
        _sweepTask.join();
    if (_link)
        _link->Close();
    if (_tun)
        _tun->Close();
    if (_direct)
        _direct->Close();
    setUp(false);
}

} // namespace kestrivon
