#include <winsock2.h>

#include <algorithm>

#include "kestrivon/direct/socket_io.h"

namespace kestrivon::direct {

namespace {
class SocketConn : public Conn {
public:
    explicit SocketConn(Socket s)
        : _s(std::move(s)) {}

    long read(std::uint8_t* buf, std::size_t cap) override {
        int n = ::recv(SOCKET(_s.handle()), reinterpret_cast<char*>(buf),
                       int(std::min<std::size_t>(cap, 1 << 30)), 0);
        if (n == SOCKET_ERROR)
            return -1;
        return _closed ? -1 : long(n);
    }

    bool write(const std::uint8_t* data, std::size_t len) override {
        while (len > 0) {
            int n = ::send(SOCKET(_s.handle()), reinterpret_cast<const char*>(data),
                           int(std::min<std::size_t>(len, 1 << 30)), 0);
            if (n == SOCKET_ERROR)
                return false;
            data += n;
            len -= std::size_t(n);
        }
        return true;
    }

    void closeWrite() override { ::shutdown(SOCKET(_s.handle()), SD_SEND); }

    // The handle stays open until the relay lets go of the connection.
    void close() override {
        _closed = true;
        ::shutdown(SOCKET(_s.handle()), SD_BOTH);
    }

private:
    Socket _s;
    std::atomic<bool> _closed{false};
};
} // namespace

std::shared_ptr<Conn> socketConn(Socket socket) {
    return std::make_shared<SocketConn>(std::move(socket));
}

long recvDatagram(SocketHandle s, std::uint8_t* buf, std::size_t cap, Clock::time_point deadline,
                  const std::atomic<bool>& cancelled) {
    for (;;) {
        if (cancelled.load())
            return -1;
        auto now = Clock::now();
        if (now >= deadline)
            return -1;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        WSAPOLLFD p{};
        p.fd = SOCKET(s);
        p.events = POLLRDNORM;
        int r = ::WSAPoll(&p, 1, int(std::min<long long>(left + 1, 200)));
        if (r == SOCKET_ERROR)
            return -1;
        if (r == 0)
            continue;
        int n = ::recv(SOCKET(s), reinterpret_cast<char*>(buf), int(std::min<std::size_t>(cap, 65535)), 0);
        if (n != SOCKET_ERROR)
            return long(n);
        int e = ::WSAGetLastError();
        if (e == WSAEWOULDBLOCK || e == WSAEINTR)
            continue;
        return -1; // a refused port (ICMP) ends the flow like any read error
    }
}

bool sendDatagram(SocketHandle s, std::span<const std::uint8_t> d) {
    return ::send(SOCKET(s), reinterpret_cast<const char*>(d.data()), int(d.size()), 0) != SOCKET_ERROR;
}

} // namespace kestrivon::direct
