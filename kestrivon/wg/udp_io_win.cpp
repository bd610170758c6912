#include <winsock2.h>

#include <string>

#include "kestrivon/wg/udp_io.h"

namespace kestrivon::wg {

// Windows has no call for several datagrams at once: one call each.

bool sendBatch(SocketHandle h, std::span<const OutDatagram> batch, std::string& why) {
    for (const auto& d : batch) {
        int n = ::sendto(h, reinterpret_cast<const char*>(d.data.data()), static_cast<int>(d.data.size()), 0,
                         static_cast<const sockaddr*>(static_cast<const void*>(d.to->data())),
                         static_cast<int>(d.to->size()));
        if (n != SOCKET_ERROR)
            continue;
        int e = WSAGetLastError();
        if (e == WSAEWOULDBLOCK)
            return true;
        why = "socket error " + std::to_string(e);
        return false;
    }
    return true;
}

std::size_t receiveReady(SocketHandle h, std::span<InDatagram> slots) {
    std::size_t kept = 0;
    while (kept < slots.size()) {
        // Only what is already there: FIONREAD is non-zero while a datagram
        // waits, and the io thread is the socket's only reader.
        u_long waiting = 0;
        if (::ioctlsocket(h, FIONREAD, &waiting) != 0 || waiting == 0)
            break;
        auto& s = slots[kept];
        int len = static_cast<int>(s.from.capacity());
        int n = ::recvfrom(h, reinterpret_cast<char*>(s.buf.data()), static_cast<int>(s.buf.size()), 0,
                           static_cast<sockaddr*>(static_cast<void*>(s.from.data())), &len);
        if (n == SOCKET_ERROR) {
            if (WSAGetLastError() == WSAEMSGSIZE)
                continue; // too large for the slot: dropped
            break;
        }
        s.from.resize(static_cast<std::size_t>(len));
        s.size = static_cast<std::size_t>(n);
        ++kept;
    }
    return kept;
}

void widenBuffers(SocketHandle h) {
    int v = 4 << 20;
    (void)::setsockopt(h, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&v), sizeof v);
    (void)::setsockopt(h, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&v), sizeof v);
}

} // namespace kestrivon::wg
