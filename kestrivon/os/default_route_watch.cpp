/*
 * Keeps the last read of the default interface's index, so that index() normally just copies it
 * under _mu. refresh() holds _refreshMu across the read, the store and the listener calls, which
 * keeps listeners in step with the reads. Without a notice, _readEach sends every index() through
 * refresh() first.
 */
#include "kestrivon/os/default_route_watch.h"

#include "kestrivon/os/dial.h"

namespace kestrivon {

DefaultRouteWatch::DefaultRouteWatch(Reader reader)
    : _reader(std::move(reader)) {
    refresh();
}

std::unique_ptr<DefaultRouteWatch> DefaultRouteWatch::system(std::uint64_t adapterLuid) {
    auto w = std::make_unique<DefaultRouteWatch>([adapterLuid] { return defaultIndex(adapterLuid); });
    std::string error;
    DefaultRouteWatch* self = w.get();
    w->_notice = startRouteNotice([self] { self->refresh(); }, &error);
    if (w->_notice)
        w->refresh(); // a change between the first read and the notice's start
    else
        w->_readEach = true;
    return w;
}

DefaultRouteWatch::~DefaultRouteWatch() {
    _notice.reset();
}

Result<std::uint32_t> DefaultRouteWatch::index() {
    if (_readEach)
        refresh();
    std::lock_guard lock(_mu);
    return _index;
}

void DefaultRouteWatch::refresh() {
    std::lock_guard refreshing(_refreshMu);
    Result<std::uint32_t> now = _reader();
    ++_reads;
    bool changed;
    {
        std::lock_guard lock(_mu);
        // A failed read replaces the index but tells nobody. Reads of 7, error, 7 tell 7 twice, as
        // the stored error makes the second 7 new.
        changed = now.ok() && (!_index.ok() || *_index != *now);
        _index = now;
    }
    // _refreshMu is still held: a listener must not call refresh, listen or unlisten.
    if (changed)
        for (auto& [id, l] : _listeners)
            l(*now);
}

std::uint64_t DefaultRouteWatch::listen(Listener l) {
    std::lock_guard lock(_refreshMu);
    _listeners.emplace(++_nextListener, std::move(l));
    return _nextListener;
}

void DefaultRouteWatch::unlisten(std::uint64_t id) {
    std::lock_guard lock(_refreshMu);
    _listeners.erase(id);
}

DefaultRouteWatch& LazyRouteWatch::get() {
    std::call_once(_once, [this] { _watch = DefaultRouteWatch::system(_luid); });
    return *_watch;
}

} // namespace kestrivon
