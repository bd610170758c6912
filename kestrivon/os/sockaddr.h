#pragma once
// The system's socket address for one of our addresses and ports.

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <cstring>

#include "kestrivon/addr.h"

namespace kestrivon {

// Fills `ss` and returns the length to hand to connect or bind.
inline int toSockaddr(const AddrPort& ap, sockaddr_storage& ss) {
    ss = {};
    if (ap.addr.is4()) {
        auto* sin = reinterpret_cast<sockaddr_in*>(&ss);
        sin->sin_family = AF_INET;
        sin->sin_port = htons(ap.port);
        std::memcpy(&sin->sin_addr, ap.addr.bytes.data(), 4);
        return int(sizeof(sockaddr_in));
    }
    auto* sin6 = reinterpret_cast<sockaddr_in6*>(&ss);
    sin6->sin6_family = AF_INET6;
    sin6->sin6_port = htons(ap.port);
    std::memcpy(&sin6->sin6_addr, ap.addr.bytes.data(), 16);
    return int(sizeof(sockaddr_in6));
}

} // namespace kestrivon
