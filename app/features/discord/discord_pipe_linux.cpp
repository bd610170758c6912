#include "app/features/discord/discord_socket_pipe.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace quelbor {

SocketDiscordPipe::SocketDiscordPipe(std::vector<std::string> folders)
    : _folders(std::move(folders)) {}

std::vector<std::string> SocketDiscordPipe::defaultFolders() {
    std::vector<std::string> out;
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"})
        if (const char* v = std::getenv(name); v && *v)
            out.emplace_back(v);
    out.emplace_back("/tmp");
    return out;
}

bool SocketDiscordPipe::open() {
    close();
    for (const auto& folder : _folders)
        for (int n = 0; n < 10; ++n) {
            const std::string path = folder + "/discord-ipc-" + std::to_string(n);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            if (path.size() >= sizeof(addr.sun_path))
                continue;
            std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                return false;
            if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
                _fd = fd;
                return true;
            }
            ::close(fd);
        }
    return false;
}

bool SocketDiscordPipe::write(const std::string& bytes) {
    if (_fd < 0)
        return false;
    const auto until = std::chrono::steady_clock::now() + writeLimit;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return false;
        // A peer that stops reading fills the socket: wait for room, not for ever.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{_fd, POLLOUT, 0};
        if (::poll(&p, 1, int(left.count())) < 0 && errno != EINTR)
            return false;
    }
    return true;
}

std::string SocketDiscordPipe::readAvailable(std::size_t most) {
    if (_fd < 0)
        return {};
    int waiting = 0;
    if (::ioctl(_fd, FIONREAD, &waiting) != 0)
        return {};
    if (waiting == 0) {
        // Nothing waiting: has the peer gone?
        char probe;
        const ssize_t n = ::recv(_fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            close();
        return {};
    }
    std::string out(std::min({size_t(waiting), most, maxRead}), '\0');
    if (out.empty())
        return {};
    const ssize_t n = ::recv(_fd, out.data(), out.size(), MSG_DONTWAIT);
    if (n <= 0)
        return {};
    out.resize(size_t(n));
    return out;
}

void SocketDiscordPipe::close() {
    if (_fd >= 0) {
        ::close(_fd);
        _fd = -1;
    }
}

std::shared_ptr<DiscordPipe> makeSystemDiscordPipe() {
    return std::make_shared<SocketDiscordPipe>();
}

} // namespace quelbor
