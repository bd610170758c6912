#include "app/platform/data_folder.h"

#include <QDebug>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace quelbor {

struct DataFolder::Native {
    std::vector<int> fds; // the base, then each folder below it
    QStringList below;
    ~Native() { closeFrom(0); }
    void closeFrom(size_t n) {
        while (fds.size() > n) {
            ::close(fds.back());
            fds.pop_back();
        }
    }
    int folder() const { return fds.back(); }
};

namespace {

QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

bool ours(const struct stat& s) {
    return s.st_uid == ::geteuid() || s.st_uid == ::getuid();
}

} // namespace

DataFolder::~DataFolder() = default;

std::shared_ptr<DataFolder> DataFolder::open(const QString& base, const QStringList& below) {
    std::shared_ptr<DataFolder> out(new DataFolder);
    out->_path = base;
    out->_native = std::make_unique<Native>();
    Native& n = *out->_native;
    n.below = below;
    const int root = ::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
        const int error = errno;
        out->_state = error == ENOENT ? State::absent : State::refused;
        out->_why = base + QStringLiteral(": ") + errorText(error);
        return out;
    }
    n.fds.push_back(root);
    for (const QString& name : below) {
        out->_path += QLatin1Char('/') + name;
        // Refuses a link in place of the folder; once open, this is the folder
        // used, whatever is renamed meanwhile.
        const int fd = ::openat(n.folder(), QFile::encodeName(name).constData(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            out->_state = error == ENOENT ? State::absent : State::refused;
            out->_why = error == ELOOP || error == ENOTDIR
                            ? QStringLiteral("%1 is a link or not a folder").arg(out->_path)
                            : out->_path + QStringLiteral(": ") + errorText(error);
            n.closeFrom(0);
            return out;
        }
        n.fds.push_back(fd);
        struct stat s {};
        if (::fstat(fd, &s) != 0 || !ours(s)) {
            out->_state = State::refused;
            out->_why = QStringLiteral("%1 belongs to another account").arg(out->_path);
            n.closeFrom(0);
            return out;
        }
    }
    out->_state = State::held;
    return out;
}

std::optional<QByteArray> DataFolder::read(const QString& name, QString* error) const {
    if (!held())
        return std::nullopt;
    // Non-blocking: a pipe of that name does not hold the run up.
    const int fd = ::openat(_native->folder(), QFile::encodeName(name).constData(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT && error)
            *error =
                name + QStringLiteral(": ") + (errno == ELOOP ? QStringLiteral("a link") : errorText(errno));
        return std::nullopt;
    }
    QByteArray bytes;
    struct stat s {};
    if (::fstat(fd, &s) != 0 || !S_ISREG(s.st_mode)) {
        if (error)
            *error = name + QStringLiteral(": not a file");
        ::close(fd);
        return std::nullopt;
    }
    char chunk[16384];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            if (error)
                *error = name + QStringLiteral(": ") + errorText(errno);
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0)
            break;
        bytes.append(chunk, got);
    }
    ::close(fd);
    return bytes;
}

bool DataFolder::write(const QString& name, const QByteArray& bytes, QString* error, bool ownerOnly) {
    if (!held()) {
        if (error)
            *error = _path + QStringLiteral(" is not held");
        return false;
    }
    const int dir = _native->folder();
    const QByteArray target = QFile::encodeName(name);
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temp = '.' + target + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 16);
        fd = ::openat(dir, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      ownerOnly ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        if (error)
            *error = name + QStringLiteral(": ") + errorText(errno);
        return false;
    }
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    const bool stored = done == bytes.size() && ::fsync(fd) == 0;
    const int writeError = errno;
    ::close(fd);
    // The rename replaces `name` itself, a link of that name included.
    if (!stored || ::renameat(dir, temp.constData(), dir, target.constData()) != 0) {
        const int e = stored ? errno : writeError;
        ::unlinkat(dir, temp.constData(), 0);
        if (error)
            *error = name + QStringLiteral(": ") + errorText(e);
        return false;
    }
    return true;
}

bool DataFolder::remove(const QString& name) {
    if (!held())
        return _state == State::absent;
    const QByteArray n = QFile::encodeName(name);
    struct stat s {};
    if (::fstatat(_native->folder(), n.constData(), &s, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    // A link goes itself; a folder of that name is not ours.
    if (S_ISDIR(s.st_mode) || ::unlinkat(_native->folder(), n.constData(), 0) != 0) {
        qDebug().noquote() << "data: not removed:" << name;
        return false;
    }
    return true;
}

bool DataFolder::removeAll(const QStringList& names) {
    if (!held())
        return _state == State::absent;
    bool ok = true;
    for (const QString& name : names)
        ok = remove(name) && ok;
    // Folders only when empty; one that holds anything else stays.
    Native& n = *_native;
    for (qsizetype i = n.below.size() - 1; i >= 0; --i) {
        if (::unlinkat(n.fds[size_t(i)], QFile::encodeName(n.below[i]).constData(), AT_REMOVEDIR) != 0)
            break;
        n.closeFrom(size_t(i) + 1);
        _state = State::absent;
    }
    return ok;
}

} // namespace quelbor
