#include "app/platform/single_instance.h"

#include <QDir>
#include <QLockFile>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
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

class LockFile : public InstanceLock {
public:
    explicit LockFile(const QString& path)
        : file(path) {}
    QLockFile file;
};

// A socket in the abstract namespace: one per network namespace, open to
// every account, gone with its process. It listens only so that a later start
// can connect and read whose it is (the connection's peer credentials); each
// connection is closed at once.
class AbstractSocketLock : public InstanceLock {
public:
    explicit AbstractSocketLock(int socket)
        : fd(socket)
        , notifier(socket, QSocketNotifier::Read) {
        QObject::connect(&notifier, &QSocketNotifier::activated, [this] {
            for (int c; (c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0;)
                ::close(c);
        });
    }
    ~AbstractSocketLock() override {
        notifier.setEnabled(false);
        ::close(fd);
    }
    int fd;
    QSocketNotifier notifier;
};

socklen_t abstractAddress(const QString& name, sockaddr_un* address) {
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    const QByteArray bytes = name.toUtf8().left(int(sizeof address->sun_path) - 1);
    std::memcpy(address->sun_path + 1, bytes.constData(), size_t(bytes.size()));
    return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(bytes.size()));
}

InstanceLock::Holder holderOf(const sockaddr_un& address, socklen_t length) {
    const int c = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (c < 0)
        return InstanceLock::Holder::unknown;
    InstanceLock::Holder holder = InstanceLock::Holder::unknown;
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::connect(c, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
        ::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0)
        holder =
            peer.uid == ::getuid() ? InstanceLock::Holder::thisAccount : InstanceLock::Holder::otherAccount;
    ::close(c);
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
        return std::make_unique<AbstractSocketLock>(fd);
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

void InstanceLock::allowActivation() {}

} // namespace quelbor
