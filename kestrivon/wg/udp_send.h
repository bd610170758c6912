#pragma once
// One datagram by a plain system call on the socket handle, so it is safe
// beside the receive pending on the io thread. False (with the reason) on a
// failure other than a full buffer.
#include <cstddef>
#include <string>

#include "kestrivon/dial.h"
#include "kestrivon/wg/crypto.h"

namespace kestrivon::wg {

bool sendRaw(SocketHandle h, ByteView data, const void* addr, std::size_t addrLen, std::string& why);

} // namespace kestrivon::wg
