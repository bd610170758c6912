#include <windows.h>
#include <sddl.h>

#include <memory>
#include <vector>

#include "app/features/kestrivon/helper/helper_pipes.h"

namespace quelbor {

namespace {

// The current user's SID as text ("S-1-5-21-…"); empty when unknown.
std::wstring currentUserSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buf(size ? size : 1);
    std::wstring text;
    if (size && GetTokenInformation(token, TokenUser, buf.data(), size, &size)) {
        wchar_t* s = nullptr;
        if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid, &s)) {
            text = s;
            LocalFree(s);
        }
    }
    CloseHandle(token);
    return text;
}

struct LocalDeleter {
    void operator()(void* p) const { LocalFree(p); }
};

HANDLE createOne(const std::wstring& name, DWORD direction, SECURITY_ATTRIBUTES* sa) {
    return CreateNamedPipeW(name.c_str(), direction | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
                            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                            64 * 1024, 64 * 1024, 0, sa);
}

} // namespace

unsigned long createHelperPipes(const std::wstring& tag, HelperPipes& pipes) {
    closeHelperPipes(pipes);
    const std::wstring user = currentUserSid();
    if (user.empty())
        return GetLastError() ? GetLastError() : ERROR_NO_TOKEN;
    // Protected (nothing inherited): read and write for this user and for
    // Administrators, nobody else.
    const std::wstring sddl = L"D:P(A;;GRGW;;;" + user + L")(A;;GRGW;;;BA)";
    PSECURITY_DESCRIPTOR raw = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &raw, nullptr))
        return GetLastError();
    std::unique_ptr<void, LocalDeleter> sd(raw);
    SECURITY_ATTRIBUTES sa{sizeof sa, sd.get(), FALSE};
    const std::wstring base = L"\\\\.\\pipe\\" + tag;
    pipes.inName = base + L"-in";
    pipes.outName = base + L"-out";
    HANDLE in = createOne(pipes.inName, PIPE_ACCESS_OUTBOUND, &sa);
    if (in == INVALID_HANDLE_VALUE)
        return GetLastError();
    HANDLE out = createOne(pipes.outName, PIPE_ACCESS_INBOUND, &sa);
    if (out == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        CloseHandle(in);
        return e;
    }
    pipes.in = in;
    pipes.out = out;
    return 0;
}

void closeHelperPipes(HelperPipes& pipes) {
    for (void** end : {&pipes.in, &pipes.out})
        if (*end) {
            CloseHandle(static_cast<HANDLE>(*end));
            *end = nullptr;
        }
}

std::wstring helperPipeParameters(const HelperPipes& pipes, unsigned long serverPid) {
    return L"--pipes \"" + pipes.inName + L"\" \"" + pipes.outName + L"\" --server-pid " +
           std::to_wstring(serverPid);
}

} // namespace quelbor
