#include "app/platform/single_instance.h"

#include "app/platform/connection_guard.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QLocalSocket>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <optional>
#include <thread>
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

// This process's account, as its token says (never a name from the environment).
std::vector<BYTE> tokenUser(HANDLE process) {
    std::vector<BYTE> buffer;
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token))
        return buffer;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    buffer.resize(size);
    if (!size || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        buffer.clear();
    CloseHandle(token);
    return buffer;
}

PSID sidOf(std::vector<BYTE>& user) {
    return user.empty() ? nullptr : reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
}

QString ownSidText() {
    static const QString text = [] {
        std::vector<BYTE> user = tokenUser(GetCurrentProcess());
        LPWSTR sid = nullptr;
        QString out;
        if (sidOf(user) && ConvertSidToStringSidW(sidOf(user), &sid)) {
            out = QString::fromWCharArray(sid);
            LocalFree(sid);
        }
        return out;
    }();
    return text;
}

// The names of this account's lock and channel carry its SID (as a digest).
QString userTag() {
    return QString::fromLatin1(
        QCryptographicHash::hash(ownSidText().toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

// The path of process `pid`'s executable as the kernel names it (a device
// path): asked of the system for any process, of whatever account, without
// opening it; else through the process (this account's own).
std::optional<QString> imageOf(DWORD pid) {
    struct ProcessIdInformation {
        HANDLE processId;
        USHORT length;
        USHORT maximumLength;
        PWSTR buffer;
    };
    using Query = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
    constexpr ULONG systemProcessIdInformation = 88;
    static const auto query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    std::vector<wchar_t> path(1024);
    if (query) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            ProcessIdInformation info{reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(pid)), 0,
                                      USHORT(path.size() * sizeof(wchar_t)), path.data()};
            const LONG status = query(systemProcessIdInformation, &info, sizeof info, nullptr);
            if (status >= 0 && info.length > 0)
                return QString::fromWCharArray(info.buffer, int(info.length / sizeof(wchar_t)));
            if (ULONG(status) != 0xC0000004UL || info.maximumLength <= path.size() * sizeof(wchar_t))
                break; // not a length mismatch: not answered
            path.resize(info.maximumLength / sizeof(wchar_t) + 1);
        }
    }
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return std::nullopt;
    path.assign(32768, L'\0');
    DWORD size = DWORD(path.size());
    std::optional<QString> out;
    if (QueryFullProcessImageNameW(process, PROCESS_NAME_NATIVE, path.data(), &size))
        out = QString::fromWCharArray(path.data(), int(size));
    CloseHandle(process);
    return out;
}

QString ownImage() {
    static const QString image = imageOf(GetCurrentProcessId()).value_or(QString());
    return image;
}

// Whether process `pid` runs as this account.
bool runsAsThisAccount(DWORD pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return false; // another account's: this one may not look
    std::vector<BYTE> theirs = tokenUser(process);
    CloseHandle(process);
    std::vector<BYTE> mine = tokenUser(GetCurrentProcess());
    return sidOf(theirs) && sidOf(mine) && EqualSid(sidOf(theirs), sidOf(mine));
}

// The server process of a connected pipe client handle.
std::optional<DWORD> pipeServer(HANDLE pipe) {
    ULONG pid = 0;
    if (!GetNamedPipeServerProcessId(pipe, &pid) || pid == 0)
        return std::nullopt;
    return DWORD(pid);
}

// Whether a kernel object's owner is `sid`.
bool ownerIs(HANDLE object, PSID sid) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!sid || GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                                nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    const bool same = owner && EqualSid(sid, owner);
    LocalFree(descriptor);
    return same;
}

// Owned by this account's own SID.
bool ownedByThisUser(HANDLE object) {
    std::vector<BYTE> mine = tokenUser(GetCurrentProcess());
    return ownerIs(object, sidOf(mine));
}

// A lock whose name something else took: this start goes on without one.
class Unheld : public InstanceLock {};

// Whether the object's owner is the owner this process gives what it makes
// (its token's owner): then this account made it.
bool madeByThisAccount(HANDLE object) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    DWORD size = 0;
    GetTokenInformation(token, TokenOwner, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    const bool read = size && GetTokenInformation(token, TokenOwner, buffer.data(), size, &size);
    CloseHandle(token);
    return read && ownerIs(object, reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner);
}

// A mutex in the global namespace: every session sees it. It lives as long
// as a handle to it, so a crashed instance leaves none behind. Made with the
// default security, another account cannot open it (access denied).
// `created`: false when the name was there already (or refused).
HANDLE globalMutexHandle(const QString& name, bool* created) {
    const std::wstring mutexName = (QStringLiteral("Global\\") + name).toStdWString();
    HANDLE h = CreateMutexW(nullptr, FALSE, mutexName.c_str());
    *created = h && GetLastError() != ERROR_ALREADY_EXISTS;
    return h;
}

std::wstring guardPipeName(const QString& name) {
    return L"\\\\.\\pipe\\" + name.toStdWString();
}

// One overlapped transfer on `pipe`, waited for at most the guard's limit.
bool waitFor(HANDLE pipe, OVERLAPPED* o, BOOL started, DWORD* done) {
    if (!started && GetLastError() != ERROR_IO_PENDING)
        return false;
    if (!started &&
        WaitForSingleObject(o->hEvent, DWORD(connectionGuard::answerLimit.count())) != WAIT_OBJECT_0)
        CancelIoEx(pipe, o);
    return GetOverlappedResult(pipe, o, done, TRUE) != FALSE;
}

// The machine-wide lock: the mutex, and the guard's own pipe, whose first
// instance this copy makes (so no one else can), open for reading to every
// account and for making instances to none: every connection gets the
// handshake line. Its owner, which the system sets, says whose copy it is.
class MachineGuard : public InstanceLock {
public:
    MachineGuard(HANDLE mutex, const QString& name)
        : _mutex(mutex)
        , _stop(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;GA;;;SY)(A;;GA;;;OW)(A;;GR;;;WD)",
                                                                  SDDL_REVISION_1, &descriptor, nullptr))
            return;
        SECURITY_ATTRIBUTES sa{sizeof sa, descriptor, FALSE};
        _pipe = CreateNamedPipeW(guardPipeName(name).c_str(),
                                 PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                 PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                 1, 256, 256, 0, &sa);
        LocalFree(descriptor);
        if (_pipe == INVALID_HANDLE_VALUE || !_stop)
            return; // the pipe's name is taken: later starts find no copy here
        _answering = std::thread([this] { answer(); });
    }
    bool answers() const { return _answering.joinable(); }
    ~MachineGuard() override {
        if (_stop)
            SetEvent(_stop);
        if (_answering.joinable())
            _answering.join();
        if (_pipe != INVALID_HANDLE_VALUE)
            CloseHandle(_pipe);
        if (_stop)
            CloseHandle(_stop);
        if (_mutex)
            CloseHandle(_mutex);
    }

private:
    void answer() {
        HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        const QByteArray line = connectionGuard::handshake();
        while (event) {
            OVERLAPPED o{};
            o.hEvent = event;
            ResetEvent(event);
            bool connected = ConnectNamedPipe(_pipe, &o) || GetLastError() == ERROR_PIPE_CONNECTED;
            if (!connected && GetLastError() == ERROR_IO_PENDING) {
                HANDLE waits[2] = {event, _stop};
                if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
                    CancelIoEx(_pipe, &o);
                    DWORD ignored = 0;
                    GetOverlappedResult(_pipe, &o, &ignored, TRUE);
                    break;
                }
                DWORD ignored = 0;
                connected = GetOverlappedResult(_pipe, &o, &ignored, FALSE) != FALSE;
            }
            if (connected) {
                // The line, then until the client closes (bounded): only then
                // is the pipe disconnected, which drops what is unread.
                DWORD done = 0;
                ResetEvent(event);
                if (waitFor(_pipe, &o, WriteFile(_pipe, line.constData(), DWORD(line.size()), nullptr, &o),
                            &done)) {
                    char c;
                    ResetEvent(event);
                    waitFor(_pipe, &o, ReadFile(_pipe, &c, 1, nullptr, &o), &done);
                }
            }
            DisconnectNamedPipe(_pipe);
            if (WaitForSingleObject(_stop, 0) == WAIT_OBJECT_0)
                break;
        }
        if (event)
            CloseHandle(event);
    }

    HANDLE _mutex;
    HANDLE _stop;
    HANDLE _pipe = INVALID_HANDLE_VALUE;
    std::thread _answering;
};

// Who holds the guard, by its pipe's answer and owner: no pipe, no answer in
// time or another answer is no running copy.
InstanceLock::Holder guardHolder(const QString& name) {
    const std::wstring pipe = guardPipeName(name);
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 2 && h == INVALID_HANDLE_VALUE; ++attempt) {
        h = CreateFileW(pipe.c_str(), GENERIC_READ | READ_CONTROL, 0, nullptr, OPEN_EXISTING,
                        FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
        if (h == INVALID_HANDLE_VALUE &&
            (GetLastError() != ERROR_PIPE_BUSY ||
             !WaitNamedPipeW(pipe.c_str(), DWORD(connectionGuard::answerLimit.count()))))
            break;
    }
    if (h == INVALID_HANDLE_VALUE)
        return InstanceLock::Holder::notACopy;
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    QByteArray line;
    while (event && !line.contains('\n') && line.size() < connectionGuard::maxLine) {
        char buffer[64];
        OVERLAPPED o{};
        o.hEvent = event;
        ResetEvent(event);
        DWORD n = 0;
        if (!waitFor(h, &o, ReadFile(h, buffer, sizeof buffer, nullptr, &o), &n) || n == 0)
            break;
        line.append(buffer, qsizetype(n));
    }
    if (event)
        CloseHandle(event);
    connectionGuard::ServerFacts server;
    server.sameAccount = madeByThisAccount(h);
    if (const auto pid = pipeServer(h))
        server.image = imageOf(*pid);
    CloseHandle(h);
    const InstanceLock::Holder holder = connectionGuard::holderFrom(line, server, ownImage());
    if (holder == InstanceLock::Holder::notACopy && line.startsWith(connectionGuard::handshake()))
        qDebug().noquote() << "instance: the connection's pipe is answered by another program"
                           << server.image.value_or(QStringLiteral("(not named)")) << "- ignored";
    return holder;
}

} // namespace

std::unique_ptr<InstanceLock> InstanceLock::tryTake(const QString& name) {
    // This user's in this session (another account's programs elsewhere
    // cannot make names here), named from its SID, owned by it and open to it
    // and SYSTEM alone. Another session of the same user runs a copy of its
    // own, which the connection's guard then stops.
    const QString sid = ownSidText();
    const std::wstring sddl = (QStringLiteral("O:%1D:P(A;;GA;;;SY)(A;;GA;;;%1)").arg(sid)).toStdWString();
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (sid.isEmpty() || !ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                               &descriptor, nullptr))
        return nullptr; // no account to name it by: held, as nothing can be said
    SECURITY_ATTRIBUTES sa{sizeof sa, descriptor, FALSE};
    const std::wstring mutexName =
        (QStringLiteral("Local\\") + name + QLatin1Char('-') + userTag()).toStdWString();
    HANDLE h = CreateMutexW(&sa, FALSE, mutexName.c_str());
    const DWORD error = GetLastError();
    LocalFree(descriptor);
    if (h && error != ERROR_ALREADY_EXISTS)
        return std::make_unique<NamedMutex>(h);
    // Made by this account: a copy of ours runs. Anyone else may have made
    // the name first (another account refuses us access, or owns it): that
    // holds no one back.
    const bool ours = h && ownedByThisUser(h);
    if (h)
        CloseHandle(h);
    if (ours)
        return nullptr;
    qDebug().noquote() << "instance: this account's lock is held by something else (error" << error
                       << "); going on without it";
    return std::make_unique<Unheld>();
}

std::unique_ptr<InstanceLock> InstanceLock::tryTakeMachineWide(const QString& name, Holder* holder) {
    bool created = false;
    HANDLE h = globalMutexHandle(name, &created);
    if (h && created)
        return std::make_unique<MachineGuard>(h, name);
    if (h)
        CloseHandle(h);
    // Taken, by anyone: only the guard's pipe says whether a copy holds it.
    const Holder found = guardHolder(name);
    if (holder)
        *holder = found;
    if (found != Holder::notACopy)
        return nullptr;
    // The mutex's name was taken by something else: the pipe alone guards
    // the connection, so a later copy still finds this one.
    auto guard = std::make_unique<MachineGuard>(nullptr, name);
    if (!guard->answers())
        return nullptr;
    return guard;
}

QString InstanceLock::channel(const QString& name) {
    return name + QLatin1Char('-') + userTag();
}

bool InstanceLock::servedByOurCopy(QLocalSocket& socket) {
    const auto pid = pipeServer(reinterpret_cast<HANDLE>(socket.socketDescriptor()));
    if (!pid)
        return false;
    const connectionGuard::ServerFacts server{imageOf(*pid), runsAsThisAccount(*pid)};
    return connectionGuard::mayHandOverTo(server, ownImage());
}

void InstanceLock::allowActivation() {
    AllowSetForegroundWindow(ASFW_ANY);
}

} // namespace quelbor
