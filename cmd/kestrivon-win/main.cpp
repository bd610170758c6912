// kestrivon-win: the route helper. `keygen` prints a key pair; otherwise one
// route run driven by JSON lines on standard input.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kestrivon/adapter.h"
#include "kestrivon/config.h"
#include "kestrivon/control.h"
#include "kestrivon/dial.h"
#include "kestrivon/engine.h"
#include "kestrivon/host_route.h"
#include "kestrivon/keys.h"
#include "kestrivon/learned_routes.h"
#include "kestrivon/owners.h"
#include "kestrivon/protocol.h"
#include "kestrivon/stdio.h"

using namespace kestrivon;

namespace {

constexpr const char* kAdapterName = "Quelbor Kestrivon";

LineWriter& out() {
    static LineWriter w(stdout);
    return w;
}

void say(const Status& s) {
    out().write(statusLine(s));
}

void say(std::string state, std::string error = {}) {
    Status s;
    s.State = std::move(state);
    s.Error = std::move(error);
    say(s);
}

[[noreturn]] void fail(const Error& e) {
    say("failed", e.text());
    std::fflush(stdout);
    std::_Exit(1);
}

#ifndef KESTRIVON_WITH_WG
// Without the tunnel implementation in this build: keys are still checked,
// packets for the tunnel are discarded and no handshake ever happens.
class NullLink final : public Link {
public:
    explicit NullLink(ChanTUN& tun)
        : _drain([&tun] {
            std::vector<std::uint8_t> buf(65535);
            std::span<std::uint8_t> bufs[] = {buf};
            std::size_t sizes[1];
            while (tun.Read(bufs, sizes, 0)) {
            }
        }) {}
    // The engine closes the ChanTUN after Close and before destroying us, so
    // the drain has ended or is ending here.
    ~NullLink() override {
        if (_drain.joinable())
            _drain.join();
    }
    std::int64_t LastHandshake() override { return 0; }
    void Close() override {}

private:
    std::thread _drain;
};

Result<std::unique_ptr<Link>> makeLink(const LinkOptions& o) {
    auto mine = keyHex(o.privateKey);
    if (!mine)
        return mine.error();
    wipe(*mine);
    if (auto edge = keyHex(o.config->Edge.PublicKey); !edge)
        return edge.error();
    return std::unique_ptr<Link>(new NullLink(*o.tun));
}
#else
Result<std::unique_ptr<Link>> makeLink(const LinkOptions& o) {
    return Dial(o);
}
#endif

#ifndef KESTRIVON_WITH_DIRECT
// Without the direct path in this build: direct packets are dropped.
class NullDirect final : public DirectPath {
public:
    void Inject(std::span<const std::uint8_t>) override {}
    void Close() override {}
};
Result<std::unique_ptr<DirectPath>> makeDirect(DirectOptions) {
    return std::unique_ptr<DirectPath>(new NullDirect);
}
#else
Result<std::unique_ptr<DirectPath>> makeDirect(DirectOptions o) {
    return NewDirect(std::move(o));
}
#endif

// A failure leaves standard output empty (the application reads a pair only
// after exit code 0); its reason goes to standard error.
int keygen() {
    auto pair = GenerateKey();
    if (!pair) {
        std::fprintf(stderr, "%s\n", pair.error().text().c_str());
        return 1;
    }
    out().write(keyPairLine(*pair));
    wipe(pair->Private);
    return 0;
}

// Shared between the control task and the status loop.
struct EndOfInput {
    std::mutex mu;
    std::condition_variable cv;
    bool ended = false;

    void signal() {
        {
            std::lock_guard lock(mu);
            ended = true;
        }
        cv.notify_all();
    }
    // True when the input ended before the deadline.
    bool waitUntil(std::chrono::steady_clock::time_point t) {
        std::unique_lock lock(mu);
        return cv.wait_until(lock, t, [&] { return ended; });
    }
};

void applyControl(const ControlLine& c, Engine& engine, LearnedRoutes& routed) {
    if (c.Apps)
        engine.router().Choose(exeNames(*c.Apps));
    if (c.KillSwitch)
        engine.router().SetKillSwitch(*c.KillSwitch);
    if (c.Dns)
        routed.update(engine.dest().LearnAddrs(*c.Dns));
}

int run() {
    LineReader in(readStdin);

    auto line = in.readLine();
    if (!line)
        fail(line.error().wrap("no start line"));
    auto start = decodeStart(*line);
    wipe(*line);
    if (!start)
        fail(start.error());
    auto config = ParseConfig(start->Config);
    if (!config) {
        wipe(start->PrivateKey);
        fail(config.error());
    }

    say("starting");

    auto created = CreateAdapter(kAdapterName, config->MTU);
    if (!created) {
        wipe(start->PrivateKey);
        fail(created.error().wrap("adapter"));
    }
    std::unique_ptr<Adapter> adapter = std::move(*created);
    std::unique_ptr<PinnedRoute> edgeRoute;
    auto closeAndFail = [&](const Error& e) {
        wipe(start->PrivateKey);
        adapter->Close();
        edgeRoute.reset();
        fail(e);
    };

    if (auto e = adapter->SetAddress(*ParsePrefix(config->Address)))
        closeAndFail(e.wrap("address"));

    Addr edge = ParseAddrPort(config->Edge.Endpoint)->addr.unmap();
    const std::string* edgeRange = nullptr;
    for (auto& profile : config->Profiles.List)
        for (auto& range : profile.Ranges) {
            auto p = ParsePrefix(range);
            if (!p || !p->addr.is4())
                continue;
            Prefix masked = p->masked();
            if (!edgeRange && masked.contains(edge))
                edgeRange = &range;
            if (auto e = adapter->AddRoute(masked))
                closeAndFail(e.wrap("route " + range));
        }
    // A range holding the edge is routed too; the tunnel's own datagrams keep
    // to the default interface by a host route and by their bound sockets.
    if (edgeRange) {
        auto pinned = pinToDefaultRoute(edge, adapter->luid());
        if (!pinned)
            closeAndFail(pinned.error().wrap("route " + *edgeRange));
        edgeRoute = std::move(*pinned);
    }

    auto owners = std::make_shared<Owners>(systemSocketOwners());

    StartOptions opts;
    opts.Config = *config;
    opts.PrivateKey = start->PrivateKey;
    wipe(start->PrivateKey);
    Adapter* dev = adapter.get();
    opts.Write = [dev](std::span<const std::uint8_t> p) { (void)dev->Write(p); };
    opts.Dial = defaultInterfaceDial(adapter->luid());
    opts.KillSwitch = start->KillSwitch;
    opts.Apps = exeNames(start->Apps);
    opts.AppOf = [owners](const Packet& p) { return owners->of(p); };
    opts.MakeLink = makeLink;
    opts.MakeDirect = makeDirect;
    opts.Log = [](std::string_view m) { out().write(errorLogLine(m)); };
    if (edgeRange)
        opts.Protect = defaultInterfaceProtect(adapter->luid());
    auto started = Engine::Start(std::move(opts));
    if (!started)
        closeAndFail(started.error());
    std::unique_ptr<Engine> engine = std::move(*started);
    auto tunnelOpened = std::chrono::steady_clock::now();

    std::thread reader([&] {
        int batch = std::max(1, dev->BatchSize());
        std::vector<std::vector<std::uint8_t>> bufs(std::size_t(batch), std::vector<std::uint8_t>(65535));
        std::vector<std::size_t> sizes(static_cast<std::size_t>(batch));
        for (;;) {
            auto n = dev->Read(bufs, sizes);
            if (!n) {
                if (n.error().text() == kTooManySegments)
                    continue;
                return; // the run goes on without the adapter's packets
            }
            for (std::size_t i = 0; i < *n; ++i)
                engine->FromDevice({bufs[i].data(), sizes[i]});
        }
    });

    EndOfInput eoi;
    LearnedRoutes routed(*adapter, engine->dest());
    std::thread control([&] {
        runControl(in, [&](const ControlLine& c) { applyControl(c, *engine, routed); });
        eoi.signal();
    });

    auto mark = std::chrono::steady_clock::now();
    auto next = tunnelOpened + std::chrono::seconds(1);
    while (!eoi.waitUntil(next)) {
        next += std::chrono::seconds(1);
        auto now = std::chrono::steady_clock::now();
        if (next < now)
            next = now + std::chrono::seconds(1); // fell behind: no burst
        Status s;
        s.State = "running";
        s.Up = engine->Up();
        s.LastHandshake = engine->LastHandshake();
        std::tie(s.RateUp, s.RateDown) = engine->count().Rates();
        s.Apps = engine->count().Snapshot();
        if (engine->observing() && now - mark >= std::chrono::seconds(300)) {
            s.Observations = engine->Observations();
            mark = now;
        }
        say(s);
    }

    control.join();
    // The adapter goes first so that its reader has left the engine before the
    // engine closes its ways out (no packet is handed to a closed path).
    adapter->Close();
    reader.join();
    engine->Close();
    edgeRoute.reset();
    say("stopped");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    prepareStdio();
    if (argc >= 2 && std::string_view(argv[1]) == "keygen")
        return keygen();
    return run();
}
