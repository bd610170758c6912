#include "kestrivon/route_run.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

#include "kestrivon/config.h"
#include "kestrivon/control.h"
#include "kestrivon/protocol.h"

namespace kestrivon {

namespace {

constexpr std::size_t maxLearnedRoutes = 4096;

// Shared between the control task and the status loop.
class EndOfInput {
public:
    void signal() {
        {
            std::lock_guard lock(_mu);
            _ended = true;
        }
        _cv.notify_all();
    }
    // True when the input ended before the deadline.
    bool waitUntil(std::chrono::steady_clock::time_point t) {
        std::unique_lock lock(_mu);
        return _cv.wait_until(lock, t, [&] { return _ended; });
    }

private:
    std::mutex _mu;
    std::condition_variable _cv;
    bool _ended = false;
};

// Learned IPv4 addresses routed into the adapter: each once per run, at
// most maxLearnedRoutes at a time, the oldest route giving way first.
class RoutedSet {
public:
    explicit RoutedSet(Adapter& a)
        : _adapter(a) {}
    void route(const Addr& a) {
        if (!a.is4() || _set.contains(a))
            return;
        if (_order.size() >= maxLearnedRoutes) {
            Addr old = _order.front();
            _order.pop_front();
            _set.erase(old);
            (void)_adapter.DeleteRoute(Prefix{old, 32});
        }
        _set.insert(a);
        _order.push_back(a);
        (void)_adapter.AddRoute(Prefix{a, 32}); // a refused route is not retried
    }

private:
    Adapter& _adapter;
    std::unordered_set<Addr, AddrHash> _set;
    std::deque<Addr> _order;
};

void applyControl(const ControlLine& c, Engine& engine, RoutedSet& routed) {
    if (c.Apps)
        engine.router().Choose(exeNames(*c.Apps));
    if (c.KillSwitch)
        engine.router().SetKillSwitch(*c.KillSwitch);
    if (c.Dns)
        for (auto& a : engine.dest().LearnAddrs(*c.Dns))
            routed.route(a);
}

class Run {
public:
    explicit Run(const RouteRunOptions& o)
        : _o(o) {}

    int run();

private:
    void say(const Status& s) { _o.writeLine(statusLine(s)); }
    void say(std::string state, std::string error = {}) {
        Status s;
        s.State = std::move(state);
        s.Error = std::move(error);
        say(s);
    }
    int fail(const Error& e) {
        say("failed", e.text());
        return 1;
    }
    void readAdapter();
    void statusLoop(EndOfInput& eoi, std::chrono::steady_clock::time_point opened);

    const RouteRunOptions& _o;
    std::unique_ptr<Adapter> _adapter;
    std::unique_ptr<Engine> _engine;
};

int Run::run() {
    auto line = _o.in->readLine();
    if (!line)
        return fail(line.error().wrap(line.error().code() == ErrorCode::lineTooLong ? "start line"
                                                                                    : "no start line"));
    auto start = decodeStart(line->view());
    line->clear();
    if (!start)
        return fail(start.error());
    auto config = ParseConfig(start->Config);
    if (!config)
        return fail(config.error());

    say("starting");

    auto created = _o.createAdapter(adapterName, config->MTU);
    if (!created)
        return fail(created.error().wrap("adapter"));
    _adapter = std::move(*created);
    auto closeAndFail = [&](const Error& e) {
        _adapter->Close();
        return fail(e);
    };

    if (auto e = _adapter->SetAddress(*ParsePrefix(config->Address)))
        return closeAndFail(e.wrap("address"));

    Addr edge = ParseAddrPort(config->Edge.Endpoint)->addr.unmap();
    for (auto& profile : config->Profiles.List)
        for (auto& range : profile.Ranges) {
            auto p = ParsePrefix(range);
            if (!p || !p->addr.is4())
                continue;
            Prefix masked = p->masked();
            // Routing the edge into the adapter would send the tunnel into itself.
            if (masked.contains(edge))
                continue;
            if (auto e = _adapter->AddRoute(masked))
                return closeAndFail(e.wrap("route " + range));
        }

    StartOptions opts;
    opts.Config = *config;
    opts.PrivateKey = std::move(start->PrivateKey);
    Adapter* dev = _adapter.get();
    opts.Write = [dev](std::span<const std::uint8_t> p) { (void)dev->Write(p); };
    opts.Dial = _o.dialFor ? _o.dialFor(_adapter->luid()) : DialFunc();
    opts.KillSwitch = start->KillSwitch;
    opts.Apps = exeNames(start->Apps);
    opts.AppOf = _o.appOf;
    opts.makeLink = _o.makeLink;
    opts.makeDirect = _o.makeDirect;
    opts.log = [this](std::string_view m) { _o.writeLine(errorLogLine(m)); };
    auto started = Engine::Start(std::move(opts));
    if (!started)
        return closeAndFail(started.error());
    _engine = std::move(*started);
    auto tunnelOpened = std::chrono::steady_clock::now();

    std::thread reader([this] { readAdapter(); });

    EndOfInput eoi;
    RoutedSet routed(*_adapter);
    std::thread control([&] {
        runControl(*_o.in, [&](const ControlLine& c) { applyControl(c, *_engine, routed); });
        eoi.signal();
    });

    statusLoop(eoi, tunnelOpened);

    control.join();
    // The adapter goes first so that its reader has left the engine before the
    // engine closes its ways out (no packet is handed to a closed path).
    _adapter->Close();
    reader.join();
    _engine->Close();
    say("stopped");
    return 0;
}

void Run::readAdapter() {
    Adapter& dev = *_adapter;
    int batch = std::max(1, dev.BatchSize());
    std::vector<std::vector<std::uint8_t>> bufs(std::size_t(batch), std::vector<std::uint8_t>(65535));
    std::vector<std::size_t> sizes(static_cast<std::size_t>(batch));
    for (;;) {
        auto n = dev.Read(bufs, sizes);
        if (!n) {
            if (n.error().code() == ErrorCode::tooManySegments)
                continue;
            return; // the run goes on without the adapter's packets
        }
        for (std::size_t i = 0; i < *n; ++i)
            _engine->FromDevice({bufs[i].data(), sizes[i]});
    }
}

void Run::statusLoop(EndOfInput& eoi, std::chrono::steady_clock::time_point opened) {
    auto mark = std::chrono::steady_clock::now();
    auto next = opened + _o.tick;
    while (!eoi.waitUntil(next)) {
        next += _o.tick;
        auto now = std::chrono::steady_clock::now();
        if (next < now)
            next = now + _o.tick; // fell behind: no burst
        Status s;
        s.State = "running";
        s.Up = _engine->Up();
        s.LastHandshake = _engine->LastHandshake();
        std::tie(s.RateUp, s.RateDown) = _engine->count().Rates();
        s.Apps = _engine->count().Snapshot();
        if (_engine->observing() && now - mark >= _o.observeEvery) {
            s.Observations = _engine->Observations();
            mark = now;
        }
        say(s);
    }
}

} // namespace

int runRoute(const RouteRunOptions& options) {
    return Run(options).run();
}

} // namespace kestrivon
