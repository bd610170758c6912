/*
 * Sends one datagram without waiting: MSG_DONTWAIT turns a full buffer into EAGAIN, which is
 * reported as success although the datagram is dropped.
 */
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "kestrivon/wg/udp_send.h"

namespace kestrivon::wg {

bool sendRaw(SocketHandle h, ByteView data, const void* addr, std::size_t addrLen, std::string& why) {
    ssize_t n = ::sendto(h, data.data(), data.size(), MSG_DONTWAIT, static_cast<const sockaddr*>(addr),
                         static_cast<socklen_t>(addrLen));
    if (n >= 0 || errno == EAGAIN || errno == EWOULDBLOCK)
        return true;
    why = std::strerror(errno);
    return false;
}

} // namespace kestrivon::wg
