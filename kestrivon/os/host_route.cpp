#include "kestrivon/os/host_route.h"

#include "kestrivon/os/dial.h"

namespace kestrivon {

InterfaceProtector::InterfaceProtector(std::unique_ptr<DefaultRouteWatch> watch, BindFunc bind)
    : _watch(std::move(watch))
    , _bind(std::move(bind)) {
    _listener = _watch->listen([this](std::uint32_t index) { moved(index); });
    auto index = _watch->index();
    std::lock_guard lock(_mu);
    if (index && !_current)
        _current = *index; // unless a change was told meanwhile
}

InterfaceProtector::~InterfaceProtector() {
    stop();
}

bool InterfaceProtector::protect(SocketHandle s) {
    // Outside _mu: without a notice this reads the table, and a change it
    // finds comes back through moved().
    (void)_watch->index();
    std::lock_guard lock(_mu);
    if (_stopped)
        return false;
    if (_current && !_bind(s, *_current))
        return false;
    _sockets.push_back(s);
    return true;
}

void InterfaceProtector::stop() {
    {
        std::lock_guard lock(_mu);
        if (_stopped)
            return;
        _stopped = true;
        _sockets.clear();
    }
    _watch->unlisten(_listener); // outside _mu: moved() may be waiting for it
}

void InterfaceProtector::moved(std::uint32_t index) {
    std::lock_guard lock(_mu);
    if (_stopped)
        return;
    _current = index;
    // A socket the system refuses now stays where it was; the tunnel's
    // handshakes tell whether it still gets through.
    for (SocketHandle s : _sockets)
        (void)_bind(s, index);
}

std::shared_ptr<InterfaceProtector> defaultInterfaceProtector(std::uint64_t adapterLuid) {
    return std::make_shared<InterfaceProtector>(DefaultRouteWatch::system(adapterLuid), bindToInterface);
}

} // namespace kestrivon
