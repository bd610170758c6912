#pragma once
// Which application owns a flow: the process that holds the local port of an
// outgoing packet, named by its executable's base name.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>

#include "kestrivon/packet.h"

namespace kestrivon {

// The platform's socket tables and processes.
class SocketOwners {
public:
    virtual ~SocketOwners() = default;
    // The process holding an IPv4 TCP (6) or UDP (17) socket on the local
    // port; 0 when none.
    virtual std::uint32_t pidOf(std::uint8_t proto, std::uint16_t localPort) = 0;
    // The process's start time in any platform unit; 0 when unknown.
    virtual std::uint64_t startTime(std::uint32_t pid) = 0;
    // Lower-case executable base name; empty on any failure.
    virtual std::string exeName(std::uint32_t pid) = 0;
};

// Reads an owner table as the system returns it: a 32-bit row count, then
// rows of rowSize bytes from byte 4, the local port big-endian in the first
// two bytes of the port field, the process id a 32-bit number in host
// order. The pid of the first row with the port; 0 when none.
std::uint32_t findInTable(std::span<const std::uint8_t> table, std::size_t rowSize, std::size_t portOffset,
                          std::size_t pidOffset, std::uint16_t port);

// The platform's tables (iphlpapi on Windows, /proc on Linux).
std::unique_ptr<SocketOwners> systemSocketOwners();

class Owners {
public:
    explicit Owners(std::unique_ptr<SocketOwners> sys)
        : _sys(std::move(sys)) {}

    // The owner of an outgoing packet's source port, possibly empty. Names
    // are cached by process id and start time, since process ids are reused.
    std::string of(const Packet& p);

private:
    std::unique_ptr<SocketOwners> _sys;
    std::mutex _mu;
    std::map<std::pair<std::uint32_t, std::uint64_t>, std::string> _names;
};

} // namespace kestrivon
