// Each folder is opened without following a reparse point (a junction, a
// symbolic link, a mount point) and checked to be a real folder inside the one
// above it, owned by this account or the administrators; it is held without
// FILE_SHARE_DELETE, so neither it nor a folder above it can be renamed or
// replaced while the run works in it. Each file is opened the same way and
// checked to lie in that folder; a new file is made only as a new name
// (CREATE_NEW, never through an existing entry) and renamed over the old one
// through its own handle; a removal goes through the file's handle, so a link
// goes itself, never its target.
#include "app/platform/data_removal_core_win.h"

#include <aclapi.h>
#include <sddl.h>

#include <cwctype>

namespace quelbor::win {

namespace {

struct Handle {
    HANDLE h = INVALID_HANDLE_VALUE;
    Handle() = default;
    explicit Handle(HANDLE handle)
        : h(handle) {}
    Handle(Handle&& o) noexcept
        : h(o.h) {
        o.h = INVALID_HANDLE_VALUE;
    }
    Handle(const Handle&) = delete;
    ~Handle() {
        if (valid())
            CloseHandle(h);
    }
    bool valid() const { return h != INVALID_HANDLE_VALUE && h != nullptr; }
    HANDLE release() {
        const HANDLE out = h;
        h = INVALID_HANDLE_VALUE;
        return out;
    }
};

std::wstring finalPath(HANDLE h) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetFinalPathNameByHandleW(h, path.data(), DWORD(path.size()), FILE_NAME_NORMALIZED);
        if (n == 0)
            return {};
        if (n < path.size()) {
            path.resize(n);
            for (wchar_t& c : path)
                c = wchar_t(std::towlower(c));
            return path;
        }
        path.resize(n + 1);
    }
}

Handle openNoFollow(const std::wstring& path, DWORD access, DWORD share) {
    return Handle(CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

DWORD attributesOf(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileInformationByHandle(h, &info) ? info.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

// The object behind `child` is the entry `name` of the folder behind `parent`.
bool isEntryOf(HANDLE child, HANDLE parent, const std::wstring& name) {
    std::wstring expected = finalPath(parent);
    if (expected.empty())
        return false;
    if (expected.back() != L'\\')
        expected += L'\\';
    for (wchar_t c : name)
        expected += wchar_t(std::towlower(c));
    return finalPath(child) == expected;
}

bool markForDeletion(HANDLE h) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

bool absent(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool sameSid(PSID a, PSID b) {
    return a && b && IsValidSid(a) && IsValidSid(b) && EqualSid(a, b);
}

// Owned by this process's account, the administrators or the system.
bool ownedByUs(HANDLE folder) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &sd) != ERROR_SUCCESS)
        return false;
    bool ok = false;
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<BYTE> buffer(size);
        if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
            ok = sameSid(owner, reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
        CloseHandle(token);
    }
    for (WELL_KNOWN_SID_TYPE type : {WinBuiltinAdministratorsSid, WinLocalSystemSid}) {
        BYTE sid[SECURITY_MAX_SID_SIZE];
        DWORD size = sizeof sid;
        if (!ok && CreateWellKnownSid(type, nullptr, sid, &size))
            ok = sameSid(owner, sid);
    }
    LocalFree(sd);
    return ok;
}

// A plain file (or, with `linkToo`, a link of that name) that is the entry
// `name` of the folder behind `parent`.
bool isOwnEntry(HANDLE file, HANDLE parent, const std::wstring& name, bool linkToo) {
    const DWORD a = attributesOf(file);
    if (a == INVALID_FILE_ATTRIBUTES)
        return false;
    const bool link = (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if ((link && !linkToo) || ((a & FILE_ATTRIBUTE_DIRECTORY) && !link))
        return false;
    return isEntryOf(file, parent, name);
}

} // namespace

HeldFolder::HeldFolder(const std::wstring& base, const std::vector<std::wstring>& below)
    : _below(below) {
    std::wstring path = base;
    Handle root(CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!root.valid()) {
        _state = absent(GetLastError()) ? State::absent : State::refused;
        _why = base + L": not opened";
        return;
    }
    _chain.push_back(root.release());
    for (const std::wstring& name : below) {
        path += L'\\' + name;
        Handle folder = openNoFollow(path, DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE);
        if (!folder.valid()) {
            _state = absent(GetLastError()) ? State::absent : State::refused;
            _why = path + L": not opened";
            closeFrom(0);
            return;
        }
        const DWORD a = attributesOf(folder.h);
        if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY) ||
            (a & FILE_ATTRIBUTE_REPARSE_POINT) || !isEntryOf(folder.h, _chain.back(), name)) {
            _state = State::refused;
            _why = path + L" is a link, a junction or not a folder";
            closeFrom(0);
            return;
        }
        if (!ownedByUs(folder.h)) {
            _state = State::refused;
            _why = path + L" belongs to another account";
            closeFrom(0);
            return;
        }
        _chain.push_back(folder.release());
    }
    _path = finalPath(_chain.back());
    _state = _path.empty() ? State::refused : State::held;
    if (_path.empty())
        closeFrom(0);
}

HeldFolder::~HeldFolder() {
    closeFrom(0);
}

void HeldFolder::closeFrom(size_t n) {
    while (_chain.size() > n) { // deepest first
        CloseHandle(_chain.back());
        _chain.pop_back();
    }
}

std::optional<std::string> HeldFolder::read(const std::wstring& name, bool* failed) const {
    *failed = false;
    if (_state != State::held)
        return std::nullopt;
    Handle file(CreateFileW((_path + L'\\' + name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                            nullptr));
    if (!file.valid()) {
        *failed = !absent(GetLastError());
        return std::nullopt;
    }
    if (!isOwnEntry(file.h, _chain.back(), name, false)) {
        *failed = true;
        return std::nullopt;
    }
    std::string bytes;
    char chunk[16384];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.h, chunk, sizeof chunk, &got, nullptr)) {
            *failed = true;
            return std::nullopt;
        }
        if (got == 0)
            return bytes;
        bytes.append(chunk, got);
    }
}

bool HeldFolder::write(const std::wstring& name, const std::string& bytes) {
    if (_state != State::held)
        return false;
    const std::wstring temp = L"." + name + L"." + std::to_wstring(GetCurrentProcessId()) + L"." +
                              std::to_wstring(GetTickCount64());
    // A new entry only: CREATE_NEW fails on anything already there, a link included.
    Handle file(CreateFileW((_path + L'\\' + temp).c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid())
        return false;
    bool ok = isOwnEntry(file.h, _chain.back(), temp, false);
    DWORD put = 0;
    ok = ok && WriteFile(file.h, bytes.data(), DWORD(bytes.size()), &put, nullptr) && put == bytes.size() &&
         FlushFileBuffers(file.h);
    if (ok) {
        // Renamed through its handle within the held folder.
        std::vector<BYTE> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
        auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
        info->ReplaceIfExists = TRUE;
        info->RootDirectory = nullptr;
        info->FileNameLength = DWORD(name.size() * sizeof(wchar_t));
        std::copy(name.begin(), name.end(), info->FileName);
        ok = SetFileInformationByHandle(file.h, FileRenameInfo, info, DWORD(buffer.size())) != FALSE;
    }
    if (!ok)
        markForDeletion(file.h);
    return ok;
}

bool HeldFolder::remove(const std::wstring& name) {
    if (_state != State::held)
        return _state == State::absent;
    Handle file = openNoFollow(_path + L'\\' + name, DELETE | FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (!file.valid())
        return absent(GetLastError());
    // A folder of that name is not ours; a link of that name goes itself.
    return isOwnEntry(file.h, _chain.back(), name, true) && markForDeletion(file.h);
}

bool HeldFolder::removeAll(const std::vector<std::wstring>& names) {
    if (_state != State::held)
        return _state == State::absent;
    bool ok = true;
    for (const std::wstring& name : names)
        ok = remove(name) && ok;
    // Folders only when empty (the mark fails on one that is not), deepest first.
    while (_chain.size() > 1) {
        if (!markForDeletion(_chain.back()))
            break;
        closeFrom(_chain.size() - 1); // closed: gone before its parent is tried
        _state = State::absent;
    }
    return ok;
}

bool ownFoldersAreReal(const std::wstring& base, const std::vector<std::wstring>& below) {
    return HeldFolder(base, below).state() != HeldFolder::State::refused;
}

bool removeOwnData(const std::wstring& base, const std::vector<std::wstring>& below,
                   const std::vector<std::wstring>& names) {
    HeldFolder folder(base, below);
    if (folder.state() != HeldFolder::State::held)
        return folder.state() == HeldFolder::State::absent; // nothing of ours there, or a link
    return folder.removeAll(names);
}

} // namespace quelbor::win
