#pragma once
// One route run of the helper, from the start line to "stopped": the adapter
// with its address and routes, the engine, the adapter reader, the control
// task with the routed set, and the one-second status loop. The program
// hands in the real adapter, tunnel and direct path; tests hand in fakes.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "kestrivon/direct.h"
#include "kestrivon/engine.h"
#include "kestrivon/link.h"
#include "kestrivon/os/adapter.h"
#include "kestrivon/os/dial.h"
#include "kestrivon/os/host_route.h"
#include "kestrivon/os/stdio.h"

namespace kestrivon {

inline constexpr const char* adapterName = "Quelbor Kestrivon";

struct RouteRunOptions {
    LineReader* in = nullptr;                             // the start line, then control lines
    std::function<void(std::string_view line)> writeLine; // one whole output line; thread-safe
    std::function<Result<std::unique_ptr<Adapter>>(std::string_view name, int mtu)> createAdapter;
    std::function<DialFunc(std::uint64_t adapterLuid)> dialFor; // direct flows' dial
    std::function<std::string(const Packet&)> appOf;            // flow owner; may be empty
    // When a routed range holds the edge: a host route for the edge by the
    // default interface, and the tunnel's sockets bound to it (and kept on
    // it as it moves). Either may be empty (tests without a system routing
    // table).
    std::function<Result<std::unique_ptr<PinnedRoute>>(const Addr& edge, std::uint64_t adapterLuid)> pinEdge;
    std::function<std::shared_ptr<InterfaceProtector>(std::uint64_t adapterLuid)> protectFor;
    LinkDial makeLink;
    DirectMaker makeDirect;
    std::chrono::milliseconds tick = std::chrono::seconds(1); // between "running" lines
    std::chrono::milliseconds observeEvery = std::chrono::seconds(300);
};

// Runs to the end of input and returns 0 after "stopped", or writes one
// "failed" line and returns 1 (the exit codes of the program).
int runRoute(const RouteRunOptions& options);

} // namespace kestrivon
