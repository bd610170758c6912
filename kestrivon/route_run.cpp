/*
 * Takes one start line, builds adapter, routes and engine from it, then runs until the input ends.
 * One thread moves packets from the adapter into the engine, one applies control lines, and the
 * calling thread writes a status at each tick. The end of input wakes the status loop, which
 * starts the shutdown; the closing order matters because the threads and callbacks hold plain
 * references to the adapter and engine.
 */
#include "kestrivon/route_run.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "kestrivon/config.h"
#include "kestrivon/control.h"
#include "kestrivon/learned_routes.h"
#include "kestrivon/protocol.h"

namespace kestrivon {

namespace {

// Shared between the control task and the status loop.
class EndOfInput {
public:
    void signal() {
        {
            std::lock_guard lock(_mu);
            // Set under the mutex so that a waiter cannot test the flag, miss this change and then
            // sleep through the notification.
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

void applyControl(const ControlLine& c, Engine& engine, LearnedRoutes& routed) {
    if (c.Apps)
        engine.router().Choose(exeNames(*c.Apps));
    if (c.KillSwitch)
        engine.router().SetKillSwitch(*c.KillSwitch);
    if (c.Dns)
        routed.update(engine.dest().LearnAddrs(*c.Dns));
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
    std::unique_ptr<PinnedRoute> _edgeRoute;
    std::shared_ptr<InterfaceProtector> _protector;
    std::unique_ptr<Engine> _engine;
};

int Run::run() {
    auto line = _o.in->readLine();
    if (!line)
        return fail(line.error().wrap(line.error().code() == ErrorCode::lineTooLong ? "start line"
                                                                                    : "no start line"));
    auto start = decodeStart(line->view());
    // The decoded start holds what is needed from here, and the line carries the private key, so
    // it is cleared before either outcome is handled.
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
    // The protector and the pinned route may not exist yet, hence the test and a reset that
    // accepts null. It is called only before _engine is set, so no thread or running engine has to
    // be ended here.
    auto closeAndFail = [&](const Error& e) {
        if (_protector)
            _protector->stop();
        _adapter->Close();
        _edgeRoute.reset();
        return fail(e);
    };

    if (auto e = _adapter->SetAddress(*ParsePrefix(config->Address)))
        return closeAndFail(e.wrap("address"));

    Addr edge = ParseAddrPort(config->Edge.Endpoint)->addr.unmap();
    const std::string* edgeRange = nullptr;
    for (auto& profile : config->Profiles.List)
        for (auto& range : profile.Ranges) {
            auto p = ParsePrefix(range);
            if (!p || !p->addr.is4())
                continue;
            Prefix masked = p->masked();
            // Only the first range holding the edge is kept: one is enough to call for the pin,
            // and its text names the failure.
            if (!edgeRange && masked.contains(edge))
                edgeRange = &range;
            if (auto e = _adapter->AddRoute(masked))
                return closeAndFail(e.wrap("route " + range));
        }
    // A range holding the edge is routed too; the tunnel's own datagrams keep
    // to the default interface by a host route and by their bound sockets.
    if (edgeRange && _o.pinEdge) {
        auto pinned = _o.pinEdge(edge, _adapter->luid());
        if (!pinned)
            return closeAndFail(pinned.error().wrap("route " + *edgeRange));
        _edgeRoute = std::move(*pinned);
    }

    StartOptions opts;
    opts.Config = *config;
    opts.PrivateKey = std::move(start->PrivateKey);
    // A plain pointer is enough for the callback: _engine is declared after _adapter and so is
    // destroyed before it.
    Adapter* dev = _adapter.get();
    opts.Write = [dev](std::span<const std::uint8_t> p) { (void)dev->Write(p); };
    opts.Dial = _o.dialFor ? _o.dialFor(_adapter->luid()) : DialFunc();
    opts.KillSwitch = start->KillSwitch;
    opts.Apps = exeNames(start->Apps);
    opts.AppOf = _o.appOf;
    opts.makeLink = _o.makeLink;
    opts.makeDirect = _o.makeDirect;
    opts.log = [this](std::string_view m) { _o.writeLine(errorLogLine(m)); };
    if (edgeRange && _o.protectFor) {
        _protector = _o.protectFor(_adapter->luid());
        opts.protect = [p = _protector](SocketHandle s) { return p->protect(s); };
    }
    auto started = Engine::Start(std::move(opts));
    if (!started)
        return closeAndFail(started.error());
    _engine = std::move(*started);
    auto tunnelOpened = std::chrono::steady_clock::now();

    // Started only now because the reader calls _engine without a null test.
    std::thread reader([this] { readAdapter(); });

    EndOfInput eoi;
    LearnedRoutes routed(*_adapter, _engine->dest());
    std::thread control([&] {
        runControl(*_o.in, [&](const ControlLine& c) { applyControl(c, *_engine, routed); });
        eoi.signal();
    });

    statusLoop(eoi, tunnelOpened);

    // The control task signals as its last act, so this join does not wait for more input, and
    // after it nothing else uses routed or eoi.
    control.join();
    // The adapter goes first so that its reader has left the engine before the
    // engine closes its ways out (no packet is handed to a closed path).
    _adapter->Close();
    reader.join();
    // The tunnel's sockets are forgotten before the engine closes them.
    if (_protector)
        _protector->stop();
    _engine->Close();
    _edgeRoute.reset();
    say("stopped");
    return 0;
}

void Run::readAdapter() {
    Adapter& dev = *_adapter;
    // A batch size of zero or less still gives one buffer; each holds 65535 bytes, the largest
    // total length an IPv4 packet can state.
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
        // Deadlines advance from the planned time, not from now, so small delays do not add up.
        // With a 1 s tick, a wake at 13.2 s for the 10 s deadline gives 11 s, which is past, so
        // the next is 14.2 s.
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
        // mark moves only when observations are sent, so the interval counts from the last
        // sending, or from the loop's start for the first.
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
