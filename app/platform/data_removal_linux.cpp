#include "app/platform/data_removal.h"

#include <QDebug>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace quelbor {

namespace {

struct Folders {
    std::vector<int> fds;
    ~Folders() {
        for (int fd : fds)
            ::close(fd);
    }
};

enum class Opened { all, absent, link };

// Each folder opened from the one above it, refusing a link: once open, the
// folder is the one removed from, whatever is renamed meanwhile.
Opened openChain(const QString& base, const QStringList& below, Folders* chain) {
    const int root = ::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0)
        return errno == ENOENT ? Opened::absent : Opened::link;
    chain->fds.push_back(root);
    for (const QString& name : below) {
        const int fd = ::openat(chain->fds.back(), QFile::encodeName(name).constData(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT)
                return Opened::absent;
            qDebug().noquote() << "data: not a folder, left as it is:" << name;
            return Opened::link;
        }
        chain->fds.push_back(fd);
    }
    return Opened::all;
}

} // namespace

bool ownFoldersAreReal(const QString& base, const QStringList& below) {
    Folders chain;
    return openChain(base, below, &chain) != Opened::link;
}

bool removeOwnData(const QString& base, const QStringList& below, const QStringList& names) {
    Folders chain;
    if (const Opened o = openChain(base, below, &chain); o != Opened::all)
        return o == Opened::absent; // nothing of ours there, or a link
    bool ok = true;
    for (const QString& name : names) {
        const QByteArray n = QFile::encodeName(name);
        struct stat s {};
        if (::fstatat(chain.fds.back(), n.constData(), &s, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        // A link goes itself; a folder of that name is not ours.
        if (S_ISDIR(s.st_mode) || ::unlinkat(chain.fds.back(), n.constData(), 0) != 0) {
            qDebug().noquote() << "data: not removed:" << name;
            ok = false;
        }
    }
    // Folders only when empty; one that holds anything else stays.
    for (qsizetype i = below.size() - 1; i >= 0; --i)
        if (::unlinkat(chain.fds[size_t(i)], QFile::encodeName(below[i]).constData(), AT_REMOVEDIR) != 0)
            break;
    return ok;
}

} // namespace quelbor
