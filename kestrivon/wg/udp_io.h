#pragma once
// Datagrams by plain system calls on the socket handle, so they are safe
// beside the receive pending on the io thread, in batches where the platform
// has calls for them.
#include <cstddef>
#include <span>
#include <string>

#include <asio/ip/udp.hpp>

#include "kestrivon/os/dial.h"
#include "kestrivon/wg/crypto.h"

namespace kestrivon::wg {

struct OutDatagram {
    ByteView data;
    const asio::ip::udp::endpoint* to = nullptr;
};

// Sends the datagrams in order, without waiting: a full socket buffer drops
// the rest, as the network would. False (with the reason) on another failure.
bool sendBatch(SocketHandle h, std::span<const OutDatagram> batch, std::string& why);

struct InDatagram {
    std::span<std::uint8_t> buf;
    std::size_t size = 0;
    asio::ip::udp::endpoint from;
};

// Takes datagrams already waiting on the socket into the slots, without
// waiting; returns how many. A datagram larger than its slot is dropped.
std::size_t receiveReady(SocketHandle h, std::span<InDatagram> slots);

// Asks for socket buffers that absorb a burst of a batch or two.
void widenBuffers(SocketHandle h);

} // namespace kestrivon::wg
