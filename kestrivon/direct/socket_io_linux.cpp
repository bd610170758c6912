#include "kestrivon/direct/socket_io.h"

#include <cerrno>
#include <mutex>

#include <poll.h>
#include <sys/socket.h>

namespace kestrivon::direct {

namespace {
class SocketConn : public Conn {
public:
    explicit SocketConn(Socket s)
        : _s(std::move(s)) {}

    long read(std::uint8_t* buf, std::size_t cap) override {
        for (;;) {
            ssize_t n = ::recv(_s.handle(), buf, cap, 0);
            if (n >= 0)
                return _closed ? -1 : long(n);
            if (errno != EINTR)
                return -1;
        }
    }

    bool write(const std::uint8_t* data, std::size_t len) override {
        while (len > 0) {
            ssize_t n = ::send(_s.handle(), data, len, MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            data += n;
            len -= std::size_t(n);
        }
        return true;
    }

    void closeWrite() override { ::shutdown(_s.handle(), SHUT_WR); }

    // The descriptor stays open until the relay lets go of the connection, so
    // no blocked call can meet a reused number.
    void close() override {
        _closed = true;
        ::shutdown(_s.handle(), SHUT_RDWR);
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
        pollfd p{s, POLLIN, 0};
        int r = ::poll(&p, 1, int(std::min<long long>(left + 1, 200)));
        if (r < 0 && errno != EINTR)
            return -1;
        if (r <= 0)
            continue;
        ssize_t n = ::recv(s, buf, cap, MSG_DONTWAIT);
        if (n >= 0)
            return long(n);
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            continue;
        return -1; // a refused port (ICMP) ends the flow like any read error
    }
}

bool sendDatagram(SocketHandle s, std::span<const std::uint8_t> d) {
    for (;;) {
        ssize_t n = ::send(s, d.data(), d.size(), MSG_NOSIGNAL);
        if (n >= 0)
            return true;
        if (errno == EINTR)
            continue;
        return false;
    }
}

} // namespace kestrivon::direct
