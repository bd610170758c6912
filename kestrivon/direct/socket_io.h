#pragma once
// The dialled side of a relay: blocking I/O on the sockets the dial function
// returns (this machine's layer and the Windows one share this interface).

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

#include "kestrivon/dial.h"
#include "kestrivon/direct/stack.h"

namespace kestrivon::direct {

// A connected TCP socket as one side of a relay; close() wakes blocked calls.
std::shared_ptr<Conn> socketConn(Socket socket);

// One datagram from a connected UDP socket, waiting until the deadline (in
// short slices, so that cancel is seen). Bytes read, or -1.
long recvDatagram(SocketHandle s, std::uint8_t* buf, std::size_t cap, Clock::time_point deadline,
                  const std::atomic<bool>& cancelled);
bool sendDatagram(SocketHandle s, std::span<const std::uint8_t> datagram);

} // namespace kestrivon::direct
