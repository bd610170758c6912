/*
 * Sends one datagram through Winsock; with no per-call flag against waiting, the WSAEWOULDBLOCK
 * case, reported as success, arises only on a non-blocking socket.
 */
#include <winsock2.h>

#include <string>

#include "kestrivon/wg/udp_send.h"

namespace kestrivon::wg {

bool sendRaw(SocketHandle h, ByteView data, const void* addr, std::size_t addrLen, std::string& why) {
    int n = ::sendto(h, reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size()), 0,
                     static_cast<const sockaddr*>(addr), static_cast<int>(addrLen));
    if (n != SOCKET_ERROR)
        return true;
    int e = WSAGetLastError();
    if (e == WSAEWOULDBLOCK)
        return true;
    why = "socket error " + std::to_string(e);
    return false;
}

} // namespace kestrivon::wg
