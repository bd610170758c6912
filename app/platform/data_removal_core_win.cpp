// Each folder is opened without following a reparse point (a junction, a
// symbolic link, a mount point) and checked to be a real folder inside the one
// above it; it is held without FILE_SHARE_DELETE, so it cannot be renamed or
// replaced while its files are removed. Each file is opened the same way,
// checked to lie in that folder, and removed through its handle: a link goes
// itself, never its target.
#include "app/platform/data_removal_core_win.h"

#include <windows.h>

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

enum class Opened { all, absent, link };

// The base as it is, then each folder below it, held (its path then names it
// and nothing else) and checked.
Opened openChain(const std::wstring& base, const std::vector<std::wstring>& below, std::vector<Handle>* chain,
                 std::wstring* path) {
    *path = base;
    chain->push_back(Handle(CreateFileW(path->c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)));
    if (!chain->back().valid())
        return absent(GetLastError()) ? Opened::absent : Opened::link;
    for (const std::wstring& name : below) {
        *path += L'\\' + name;
        Handle folder = openNoFollow(*path, DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE);
        if (!folder.valid())
            return absent(GetLastError()) ? Opened::absent : Opened::link;
        const DWORD a = attributesOf(folder.h);
        if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY) ||
            (a & FILE_ATTRIBUTE_REPARSE_POINT) || !isEntryOf(folder.h, chain->back().h, name))
            return Opened::link;
        chain->push_back(std::move(folder));
    }
    return Opened::all;
}

} // namespace

bool ownFoldersAreReal(const std::wstring& base, const std::vector<std::wstring>& below) {
    std::vector<Handle> chain;
    std::wstring path;
    return openChain(base, below, &chain, &path) != Opened::link;
}

bool removeOwnData(const std::wstring& base, const std::vector<std::wstring>& below,
                   const std::vector<std::wstring>& names) {
    std::vector<Handle> chain;
    std::wstring path;
    if (const Opened o = openChain(base, below, &chain, &path); o != Opened::all)
        return o == Opened::absent; // nothing of ours there, or a link
    bool ok = true;
    for (const std::wstring& name : names) {
        Handle file = openNoFollow(path + L'\\' + name, DELETE | FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
        if (!file.valid()) {
            ok = ok && absent(GetLastError());
            continue;
        }
        const DWORD a = attributesOf(file.h);
        // A folder of that name is not ours; a link of that name goes itself.
        if (a == INVALID_FILE_ATTRIBUTES ||
            ((a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT)) ||
            !isEntryOf(file.h, chain.back().h, name) || !markForDeletion(file.h))
            ok = false;
    }
    // Folders only when empty (the mark fails on one that is not), deepest first.
    for (size_t i = chain.size() - 1; i >= 1; --i) {
        if (!markForDeletion(chain[i].h))
            break;
        chain.pop_back(); // closed: gone before its parent is tried
    }
    return ok;
}

} // namespace quelbor::win
