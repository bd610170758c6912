#include "app/platform/single_instance.h"

#include <QCryptographicHash>

#include <windows.h>

#include <aclapi.h>

#include <vector>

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

// Whether the object's owner is the owner this process gives what it makes
// (its token's owner): then this account made it.
bool madeByThisAccount(HANDLE object) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                        nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    bool same = false;
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        DWORD size = 0;
        GetTokenInformation(token, TokenOwner, nullptr, 0, &size);
        std::vector<BYTE> buffer(size);
        if (size && GetTokenInformation(token, TokenOwner, buffer.data(), size, &size))
            same = EqualSid(reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner, owner) != FALSE;
        CloseHandle(token);
    }
    LocalFree(descriptor);
    return same;
}

// A mutex in the global namespace: every session sees it. It lives as long
// as a handle to it, so a crashed instance leaves none behind. Made with the
// default security, another account cannot open it (access denied).
std::unique_ptr<InstanceLock> globalMutex(const QString& name, InstanceLock::Holder* holder) {
    const std::wstring mutexName = (QStringLiteral("Global\\") + name).toStdWString();
    HANDLE h = CreateMutexW(nullptr, FALSE, mutexName.c_str());
    if (!h) {
        if (holder)
            *holder = GetLastError() == ERROR_ACCESS_DENIED ? InstanceLock::Holder::otherAccount
                                                            : InstanceLock::Holder::unknown;
        return nullptr;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        if (holder)
            *holder =
                madeByThisAccount(h) ? InstanceLock::Holder::thisAccount : InstanceLock::Holder::otherAccount;
        CloseHandle(h);
        return nullptr;
    }
    return std::make_unique<NamedMutex>(h);
}

} // namespace

std::unique_ptr<InstanceLock> InstanceLock::tryTake(const QString& name) {
    // This user's, whatever the session: the channel is the user's too.
    return globalMutex(name + QLatin1Char('-') + userTag(), nullptr);
}

std::unique_ptr<InstanceLock> InstanceLock::tryTakeMachineWide(const QString& name, Holder* holder) {
    return globalMutex(name, holder);
}

QString InstanceLock::channel(const QString& name) {
    return name + QLatin1Char('-') + userTag();
}

void InstanceLock::allowActivation() {
    AllowSetForegroundWindow(ASFW_ANY);
}

} // namespace quelbor
