// Plain Win32 (no Qt): the route helper's elevated start compiles it too.
#include "app/platform/machine_environment.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <userenv.h>

namespace quelbor {

namespace {

std::wstring knownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::wstring out;
    // KF_FLAG_DONT_VERIFY: the path as the system keeps it, not made.
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path)) && path)
        out = path;
    CoTaskMemFree(path);
    return out;
}

std::wstring folderOf(UINT (*call)(LPWSTR, UINT)) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const UINT n = call(path.data(), UINT(path.size()));
        if (n == 0)
            return {};
        if (n < path.size()) {
            path.resize(n);
            while (!path.empty() && path.back() == L'\\')
                path.pop_back();
            return path;
        }
        path.resize(n + 1);
    }
}

} // namespace

MachineFolders machineFolders() {
    MachineFolders f;
    f.windows = folderOf(GetSystemWindowsDirectoryW);
    f.system = folderOf(GetSystemDirectoryW);
    f.programData = knownFolder(FOLDERID_ProgramData);
    f.programFiles = knownFolder(FOLDERID_ProgramFiles);
    f.programFilesX86 = knownFolder(FOLDERID_ProgramFilesX86);
    if (f.programFilesX86 == f.programFiles)
        f.programFilesX86.clear();
    return f;
}

EnvironmentList systemVariables() {
    EnvironmentList out;
    void* block = nullptr;
    // No token: the system's variables only, none of any user's.
    if (!CreateEnvironmentBlock(&block, nullptr, FALSE) || !block)
        return out;
    for (const wchar_t* p = static_cast<const wchar_t*>(block); *p; p += wcslen(p) + 1) {
        const std::wstring entry = p;
        const auto eq = entry.find(L'=', 1); // "=C:=…" entries start with '='
        if (eq != std::wstring::npos)
            out.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
    }
    DestroyEnvironmentBlock(block);
    return out;
}

EnvironmentList thisMachinesEnvironment() {
    return machineEnvironment(systemVariables(), machineFolders());
}

} // namespace quelbor
