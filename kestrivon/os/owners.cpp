/*
 * Turns a packet's source port into the name of the process holding it. The pid is asked for on
 * each lookup and just the name is cached, so a port that changes hands is noticed. The mutex
 * guards the map alone: system queries run outside it, two threads may resolve one process at
 * once, and emplace then keeps the first entry.
 */
#include "kestrivon/os/owners.h"

#include <cstring>

namespace kestrivon {

std::uint32_t findInTable(std::span<const std::uint8_t> t, std::size_t rowSize, std::size_t portOffset,
                          std::size_t pidOffset, std::uint16_t port) {
    // Checking both fields against the row size here lets the loop get by with one bounds test per
    // row.
    if (t.size() < 4 || rowSize == 0 || portOffset + 2 > rowSize || pidOffset + 4 > rowSize)
        return 0;
    std::uint32_t count;
    std::memcpy(&count, t.data(), 4);
    for (std::uint64_t i = 0; i < count; ++i) {
        std::size_t at = 4 + std::size_t(i) * rowSize;
        // The count may promise more rows than there are bytes: with 12-byte rows and 16 bytes, i
        // = 1 gives at = 16, and 28 > 16 ends the scan.
        if (at + rowSize > t.size())
            break;
        std::uint16_t p = std::uint16_t(t[at + portOffset] << 8 | t[at + portOffset + 1]);
        if (p != port)
            continue;
        std::uint32_t pid;
        std::memcpy(&pid, t.data() + at + pidOffset, 4);
        return pid;
    }
    return 0;
}

std::string Owners::of(const Packet& p) {
    if (!_sys || (p.Proto != protoTcp && p.Proto != protoUdp))
        return {};
    std::uint32_t pid = _sys->pidOf(p.Proto, p.SrcPort);
    if (pid == 0)
        return {};
    std::uint64_t started = _sys->startTime(pid);
    if (started) {
        std::lock_guard lock(_mu);
        if (auto it = _names.find({pid, started}); it != _names.end())
            return it->second;
    }
    std::string name = _sys->exeName(pid);
    // Without a start time a cached name could belong to a reused pid.
    if (!name.empty() && started) {
        std::lock_guard lock(_mu);
        _names.emplace(std::make_pair(pid, started), name);
    }
    return name;
}

} // namespace kestrivon
