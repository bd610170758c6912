#include "app/platform/single_instance.h"

#include "app/platform/connection_guard.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace quelbor {

namespace {

// $XDG_RUNTIME_DIR, or Qt's private fallback for this user.
QString runtimeFolder() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir;
}

// The executable of process `pid`, as the kernel names it; nullopt when this
// account may not look (another account's process, unless root).
std::optional<QString> imageOf(pid_t pid) {
    const QString link = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    if (link.isEmpty())
        return std::nullopt;
    return link;
}

QString ownImage() {
    return imageOf(::getpid()).value_or(QString());
}

// The peer of a connected socket, as the kernel says.
std::optional<connectionGuard::ServerFacts> peerOf(int socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return std::nullopt;
    return connectionGuard::ServerFacts{imageOf(peer.pid), peer.uid == ::getuid()};
}

class LockFile : public InstanceLock {
public:
    explicit LockFile(const QString& path)
        : file(path) {}
    QLockFile file;
};

// A socket in the abstract namespace: one per network namespace, open to
// every account, gone with its process. Its name alone proves nothing (any
// account may bind it first), so on every connection the holder writes the
// guard's handshake line, from a thread of its own so that it answers while
// its event loop is busy, and closes it.
class AbstractSocketLock : public InstanceLock {
public:
    AbstractSocketLock(int socket, QByteArray line)
        : fd(socket) {
        if (::pipe2(stop, O_CLOEXEC) != 0)
            stop[0] = stop[1] = -1;
        answering = std::thread([this, line = std::move(line)] {
            for (;;) {
                pollfd p[2] = {{fd, POLLIN, 0}, {stop[0], POLLIN, 0}};
                if (::poll(p, stop[0] >= 0 ? 2 : 1, -1) < 0 && errno != EINTR)
                    return;
                if (p[1].revents || (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)))
                    return;
                for (int c; (c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0;) {
                    (void)::send(c, line.constData(), size_t(line.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
                    ::close(c);
                }
            }
        });
    }
    ~AbstractSocketLock() override {
        if (stop[1] >= 0)
            (void)::write(stop[1], "x", 1);
        else
            ::shutdown(fd, SHUT_RDWR);
        answering.join();
        ::close(fd);
        for (int s : stop)
            if (s >= 0)
                ::close(s);
    }
    int fd;
    int stop[2] = {-1, -1};
    std::thread answering;
};

socklen_t abstractAddress(const QString& name, sockaddr_un* address) {
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    const QByteArray bytes = name.toUtf8().left(int(sizeof address->sun_path) - 1);
    std::memcpy(address->sun_path + 1, bytes.constData(), size_t(bytes.size()));
    return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(bytes.size()));
}

// Connects to the name's holder: who it is (the kernel says) and its
// handshake line, if one comes within the limit.
InstanceLock::Holder holderOf(const sockaddr_un& address, socklen_t length) {
    const int c = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (c < 0)
        return InstanceLock::Holder::unknown;
    std::optional<connectionGuard::ServerFacts> peer;
    if (::connect(c, reinterpret_cast<const sockaddr*>(&address), length) != 0 || !(peer = peerOf(c))) {
        // A running copy always takes the connection: one that does not is none.
        ::close(c);
        return InstanceLock::Holder::notACopy;
    }
    QByteArray line;
    const auto until = std::chrono::steady_clock::now() + connectionGuard::answerLimit;
    while (!line.contains('\n') && line.size() < connectionGuard::maxLine) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd p{c, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0)
            break;
        char buffer[256];
        const ssize_t n = ::recv(c, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0)
            break;
        line.append(buffer, qsizetype(n));
    }
    ::close(c);
    const InstanceLock::Holder holder = connectionGuard::holderFrom(line, *peer, ownImage());
    if (holder == InstanceLock::Holder::notACopy && line.startsWith(connectionGuard::handshake()))
        qDebug().noquote() << "instance: the connection's name is answered by another program"
                           << peer->image.value_or(QStringLiteral("(not named)")) << "- ignored";
    return holder;
}

} // namespace

std::unique_ptr<InstanceLock> InstanceLock::tryTakeMachineWide(const QString& name, Holder* holder) {
    sockaddr_un address;
    const socklen_t length = abstractAddress(name, &address);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        if (holder)
            *holder = Holder::unknown;
        return nullptr;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 && ::listen(fd, 16) == 0)
        return std::make_unique<AbstractSocketLock>(fd, connectionGuard::handshake());
    const int error = errno;
    ::close(fd);
    if (holder)
        *holder = error == EADDRINUSE ? holderOf(address, length) : Holder::unknown;
    return nullptr;
}

std::unique_ptr<InstanceLock> InstanceLock::tryTake(const QString& name) {
    auto lock =
        std::make_unique<LockFile>(runtimeFolder() + QLatin1Char('/') + name + QStringLiteral(".lock"));
    // A lock whose process has ended is stale whatever its age; a live one
    // never is.
    lock->file.setStaleLockTime(0);
    if (!lock->file.tryLock(0))
        return nullptr;
    return lock;
}

QString InstanceLock::channel(const QString& name) {
    return runtimeFolder() + QLatin1Char('/') + name + QStringLiteral(".socket");
}

bool InstanceLock::servedByOurCopy(QLocalSocket& socket) {
    const auto peer = peerOf(int(socket.socketDescriptor()));
    return peer && connectionGuard::mayHandOverTo(*peer, ownImage());
}

void InstanceLock::allowActivation() {}

} // namespace quelbor
