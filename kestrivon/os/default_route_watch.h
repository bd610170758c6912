#pragma once
// The computer's IPv4 default interface as the direct dials and the tunnel's
// protected sockets use it: read once, then again only when the system
// reports a change of its IPv4 routes (rtnetlink's route group on Linux, the
// IP helper's route change notice on Windows), so that a new flow never
// waits for a read of the whole routing table.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "kestrivon/error.h"

namespace kestrivon {

// Calls onChange (on a thread of its own) after the system's IPv4 routes
// changed; bursts may be told once. Stopped by destruction, after which
// onChange no longer runs.
class RouteNotice {
public:
    virtual ~RouteNotice() = default;
};
// Null with an error text when the system's notice cannot be had.
std::unique_ptr<RouteNotice> startRouteNotice(std::function<void()> onChange, std::string* error);

class DefaultRouteWatch {
public:
    using Reader = std::function<Result<std::uint32_t>()>;
    using Listener = std::function<void(std::uint32_t index)>;

    // Reads with reader now and on every refresh (a test's own watch).
    explicit DefaultRouteWatch(Reader reader);
    // defaultIndex(adapterLuid), refreshed on the system's notice; without a
    // notice every index() reads the table.
    static std::unique_ptr<DefaultRouteWatch> system(std::uint64_t adapterLuid);
    ~DefaultRouteWatch();
    DefaultRouteWatch(const DefaultRouteWatch&) = delete;
    DefaultRouteWatch& operator=(const DefaultRouteWatch&) = delete;

    // The default interface's index as last read. Thread-safe.
    Result<std::uint32_t> index();
    // Reads the table again; listeners hear of a new index.
    void refresh();
    std::uint64_t reads() const { return _reads.load(); }

    // Told of each new index, on the refreshing thread. After unlisten
    // returns the listener no longer runs.
    std::uint64_t listen(Listener l);
    void unlisten(std::uint64_t id);

private:
    Reader _reader;
    std::mutex _mu; // the index
    Result<std::uint32_t> _index{Error("no default route")};
    std::mutex _refreshMu; // one refresh at a time, and the listeners
    std::map<std::uint64_t, Listener> _listeners;
    std::uint64_t _nextListener = 0;
    std::atomic<std::uint64_t> _reads{0};
    bool _readEach = false;               // no notice: every index() reads
    std::unique_ptr<RouteNotice> _notice; // last: stopped first
};

// A watch of the system's default route made on first use, on the thread
// that first asks (the direct path's loop, inside its network namespace).
class LazyRouteWatch {
public:
    explicit LazyRouteWatch(std::uint64_t adapterLuid)
        : _luid(adapterLuid) {}
    DefaultRouteWatch& get();

private:
    std::uint64_t _luid;
    std::once_flag _once;
    std::unique_ptr<DefaultRouteWatch> _watch;
};

} // namespace kestrivon
