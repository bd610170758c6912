#include "app/platform/single_instance.h"

#include <QCryptographicHash>

#include <windows.h>

namespace quelbor {

namespace {

class NamedMutex : public InstanceLock {
public:
    explicit NamedMutex(HANDLE h)
        : handle(h) {}
    ~NamedMutex() override { CloseHandle(handle); }
    HANDLE handle;
};

// The user's name as Windows knows it (not the environment's).
QString userName() {
    wchar_t buffer[257];
    DWORD size = 257;
    if (!GetUserNameW(buffer, &size) || size == 0)
        return QStringLiteral("user");
    return QString::fromWCharArray(buffer, static_cast<int>(size - 1));
}

QString userTag() {
    return QString::fromLatin1(
        QCryptographicHash::hash(userName().toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

} // namespace

std::unique_ptr<InstanceLock> InstanceLock::tryTake(const QString& name) {
    // In this session's namespace. A mutex lives as long as a handle to it:
    // a crashed instance leaves none behind.
    const std::wstring mutexName =
        (QStringLiteral("Local\\") + name + QLatin1Char('-') + userTag()).toStdWString();
    HANDLE h = CreateMutexW(nullptr, FALSE, mutexName.c_str());
    if (!h)
        return nullptr;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(h);
        return nullptr;
    }
    return std::make_unique<NamedMutex>(h);
}

QString InstanceLock::channel(const QString& name) {
    return name + QLatin1Char('-') + userTag();
}

void InstanceLock::allowActivation() {
    AllowSetForegroundWindow(ASFW_ANY);
}

} // namespace quelbor
