#pragma once
// The packet engine between the adapter and the two ways out: the tunnel
// (through ChanTUN and the link) and the direct path.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "kestrivon/chan_tun.h"
#include "kestrivon/config.h"
#include "kestrivon/count.h"
#include "kestrivon/direct.h"
#include "kestrivon/learn.h"
#include "kestrivon/link.h"
#include "kestrivon/observe.h"
#include "kestrivon/packet.h"
#include "kestrivon/route.h"
#include "kestrivon/secret_text.h"

namespace kestrivon {

struct StartOptions {
    kestrivon::Config Config; // as ParseConfig returned it
    SecretText PrivateKey;    // base64; zeroed once the link is made
    WriteFunc Write;          // one packet to the adapter
    DialFunc Dial;            // for the direct path; empty: plainDial
    ProtectFunc protect;      // may be empty
    int ListenPort = 0;
    bool KillSwitch = false;
    std::vector<std::string> Apps; // already reduced by exeNames
    std::function<void(bool up)> OnState;
    std::function<std::string(const Packet&)> AppOf; // owner lookup; may be slow
    std::vector<Addr> Resolver;
    ResolveFunc Resolve;
    // How the two ways out are made (the real ones in the program, fakes in
    // tests); both required.
    LinkDial makeLink;
    DirectMaker makeDirect;
    std::function<void(std::string_view)> log; // the link's error log lines
};

class Engine {
public:
    static Result<std::unique_ptr<Engine>> Start(StartOptions options);
    ~Engine(); // closes

    // One packet read from the adapter (borrowed for the call); adapter
    // reader thread only.
    void FromDevice(std::span<const std::uint8_t> packet, std::string_view app = {});

    ObservationReport Observations();
    bool Up() const { return _up.load(); }
    std::int64_t LastHandshake() const;
    bool observing() const { return _watch.has_value(); }

    // Stops the tasks, closes the link, the ChanTUN and the direct path. Once.
    void Close();

    Router& router() { return *_router; }
    Destinations& dest() { return *_dest; }
    Counter& count() { return _count; }

private:
    struct FlowKey {
        std::uint8_t proto;
        Addr remote;
        std::uint16_t remotePort, localPort;
        bool operator==(const FlowKey&) const = default;
    };
    struct FlowHash {
        std::size_t operator()(const FlowKey& k) const noexcept {
            return AddrHash{}(k.remote) ^ (std::size_t(k.proto) << 40) ^ (std::size_t(k.remotePort) << 16) ^
                   k.localPort;
        }
    };
    struct FlowVal {
        std::string app, profile;
        std::chrono::steady_clock::time_point seen;
    };

    Engine() = default;
    void fromTunnel(std::vector<std::uint8_t> packet);
    void setUp(bool up);
    void note(const std::string& app, const std::string& profile, const Packet& p);
    std::pair<std::string, bool> appNew(const Packet& p);
    std::pair<std::string, std::string> of(const Packet& p);
    void forget(std::chrono::seconds age);
    bool waitStop(std::chrono::milliseconds d); // true when stopped

    std::unique_ptr<Destinations> _dest;
    std::unique_ptr<Router> _router;
    Counter _count;
    std::optional<Observer> _watch;
    WriteFunc _write;
    std::unique_ptr<ChanTUN> _tun;
    std::unique_ptr<Link> _link;
    std::unique_ptr<DirectPath> _direct;
    std::mutex _flowsMu;
    std::unordered_map<FlowKey, FlowVal, FlowHash> _flows;
    std::mutex _upMu; // one change of the up flag at a time
    std::atomic<bool> _up{false};
    std::function<void(bool)> _onState;
    std::function<std::string(const Packet&)> _appOf;
    std::mutex _stopMu;
    std::condition_variable _stopCv;
    bool _stop = false;
    bool _closed = false;
    std::thread _watchTask, _sweepTask;
};

} // namespace kestrivon
