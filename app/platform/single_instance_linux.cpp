#include "app/platform/single_instance.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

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

} // namespace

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
