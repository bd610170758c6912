// kestrivon-platform-check: Windows' own texts and paths as this tree reads
// them, checked under Wine: registry strings through the registry's functions
// (Persian, longer than any fixed buffer, expandable), the all-users data
// folder from the known folders, and system messages in UTF-8. Exit code 0
// when every case holds.
//   kestrivon-platform-check [--non-ascii-messages]
// With --non-ascii-messages (run in a locale whose messages are not in
// English) a system message must hold letters outside ASCII, as valid UTF-8.

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/platform/data_removal_core_win.h"
#include "app/platform/windows_registry.h"
#include "kestrivon/os/iphlp_win.h"

using namespace quelbor;

namespace {

bool check(bool ok, const char* what, const std::string& detail) {
    std::printf("%s: %s (%s)\n", ok ? "ok" : "FAILED", what, detail.c_str());
    return ok;
}

std::string shown(const std::optional<std::wstring>& v) {
    if (!v)
        return "none";
    return std::to_string(v->size()) + " characters: " + kestrivon::win::utf8(v->substr(0, 60));
}

bool validUtf8(const std::string& s) {
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), int(s.size()), nullptr, 0) > 0;
}

bool set(HKEY key, const wchar_t* name, DWORD type, const std::wstring& text) {
    return RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                          DWORD((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool registryStrings() {
    const std::wstring path = L"Software\\QuelborPlatformCheck-" + std::to_wstring(GetCurrentProcessId());
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return check(false, "registry", "the key could not be made");
    const std::wstring persian =
        L"D:\\\x0628\x0627\x0632\x06cc\x200c\x0647\x0627\\\x0627\x0633\x062a\x06cc\x0645";
    std::wstring longer;
    while (longer.size() < 20000)
        longer += persian;
    const std::wstring expandable = L"%SystemRoot%\\\x0628\x0627\x0632\x06cc";
    const DWORD number = 7;
    bool written = set(key, L"Persian", REG_SZ, persian) && set(key, L"Long", REG_SZ, longer) &&
                   set(key, L"Expandable", REG_EXPAND_SZ, expandable) &&
                   RegSetValueExW(key, L"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                                  sizeof number) == ERROR_SUCCESS;
    RegCloseKey(key);
    bool ok = check(written, "registry values written", "");

    const auto read = [&](const wchar_t* name) {
        return win::registryString(win::Hive::currentUser, path, name);
    };
    auto got = read(L"Persian");
    ok = check(got == persian, "a Persian value letter for letter", shown(got)) && ok;
    got = read(L"Long");
    ok = check(got == longer, "a value of 20,000 characters", shown(got)) && ok;
    wchar_t expanded[4096];
    const DWORD n = ExpandEnvironmentStringsW(expandable.c_str(), expanded, 4096);
    got = read(L"Expandable");
    ok = check(n > 0 && got == std::wstring(expanded) && got->find(L'%') == std::wstring::npos,
               "an expandable value, expanded", shown(got)) &&
         ok;
    got = read(L"Number");
    ok = check(!got, "a number is no string", shown(got)) && ok;
    got = read(L"Missing");
    ok = check(!got, "a missing value", shown(got)) && ok;
    got = win::registryString(win::Hive::currentUser, path + L"\\Missing", L"Persian");
    ok = check(!got, "a missing key", shown(got)) && ok;
    RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, path.c_str());
    return ok;
}

bool dataFolder() {
    const auto folder = win::programDataFolder();
    const DWORD attributes = folder ? GetFileAttributesW(folder->c_str()) : INVALID_FILE_ATTRIBUTES;
    wchar_t env[4096];
    const DWORD n = GetEnvironmentVariableW(L"ProgramData", env, 4096);
    // Where the variable is set, the known folder is the same place.
    const bool same = n == 0 || n >= 4096 ||
                      (folder && CompareStringOrdinal(folder->c_str(), -1, env, -1, TRUE) == CSTR_EQUAL);
    return check(folder && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
                     same,
                 "the all-users data folder", shown(folder));
}

bool messages(bool nonAscii) {
    bool ok = true;
    for (const DWORD code :
         {DWORD(ERROR_FILE_NOT_FOUND), DWORD(ERROR_ACCESS_DENIED), DWORD(ERROR_MOD_NOT_FOUND)}) {
        const std::string text = kestrivon::win::winError("wintun.dll", code);
        bool wide = false;
        for (const unsigned char c : text)
            wide = wide || c >= 0x80;
        ok = check(validUtf8(text) && text.rfind("wintun.dll: ", 0) == 0 && (!nonAscii || wide),
                   "a system message in UTF-8", text) &&
             ok;
    }
    return ok;
}

} // namespace

bool writeFile(const std::wstring& path) {
    HANDLE h =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD n = 0;
    const bool ok = WriteFile(h, "{}", 2, &n, nullptr) && n == 2;
    CloseHandle(h);
    return ok;
}

bool exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The uninstaller's removal of the user's data: only the application's own
// files, folders only when empty, and nothing behind a link in place of a
// folder of ours (where this Wine makes one).
bool ownDataRemoval() {
    wchar_t temp[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    if (n == 0)
        return check(false, "data removal", "no temporary folder");
    const std::wstring base =
        std::wstring(temp, n) + L"quelbor-removal-" + std::to_wstring(GetCurrentProcessId());
    const std::wstring org = base + L"\\Quelbor", data = org + L"\\quelbor_dns", victim = base + L"\\victim";
    const std::vector<std::wstring> below{L"Quelbor", L"quelbor_dns"},
        ours{L"preferences.json", L"secure_store.json"};
    bool made = CreateDirectoryW(base.c_str(), nullptr) && CreateDirectoryW(org.c_str(), nullptr) &&
                CreateDirectoryW(data.c_str(), nullptr) && CreateDirectoryW(victim.c_str(), nullptr) &&
                writeFile(data + L"\\preferences.json") && writeFile(data + L"\\secure_store.json") &&
                writeFile(data + L"\\notes.txt") && writeFile(victim + L"\\preferences.json");
    bool ok = check(made, "data removal: folders made", kestrivon::win::utf8(base));
    ok = check(win::removeOwnData(base, below, ours) && !exists(data + L"\\preferences.json") &&
                   !exists(data + L"\\secure_store.json") && exists(data + L"\\notes.txt"),
               "data removal: our files go, another file stays", "") &&
         ok;
    DeleteFileW((data + L"\\notes.txt").c_str());
    ok = check(win::removeOwnData(base, below, ours) && !exists(org) && exists(base),
               "data removal: our empty folders go", "") &&
         ok;
    // A link in place of the organisation's folder, to a folder of someone else's.
    CreateDirectoryW((victim + L"\\quelbor_dns").c_str(), nullptr);
    writeFile(victim + L"\\quelbor_dns\\preferences.json");
    const bool linked =
        CreateSymbolicLinkW(org.c_str(), victim.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY | 0x2) &&
        (GetFileAttributesW(org.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) &&
        GetFileAttributesW(org.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (linked)
        ok = check(!win::ownFoldersAreReal(base, below) && !win::removeOwnData(base, below, ours) &&
                       exists(victim + L"\\quelbor_dns\\preferences.json") &&
                       exists(victim + L"\\preferences.json"),
                   "data removal: nothing behind a link", "") &&
             ok;
    else
        std::printf("skipped: data removal behind a link (this Wine makes no directory links)\n");
    RemoveDirectoryW(org.c_str());
    DeleteFileW((victim + L"\\quelbor_dns\\preferences.json").c_str());
    RemoveDirectoryW((victim + L"\\quelbor_dns").c_str());
    DeleteFileW((victim + L"\\preferences.json").c_str());
    RemoveDirectoryW(victim.c_str());
    RemoveDirectoryW(base.c_str());
    return ok;
}

int wmain(int argc, wchar_t** argv) {
    const bool nonAscii = argc == 2 && std::wstring(argv[1]) == L"--non-ascii-messages";
    if (argc > 2 || (argc == 2 && !nonAscii)) {
        std::printf("usage: kestrivon-platform-check [--non-ascii-messages]\n");
        return 2;
    }
    bool ok = registryStrings();
    ok = dataFolder() && ok;
    ok = messages(nonAscii) && ok;
    ok = ownDataRemoval() && ok;
    return ok ? 0 : 1;
}
