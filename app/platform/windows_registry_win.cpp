#include "app/platform/windows_registry.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

namespace quelbor::win {

std::optional<std::wstring> registryString(Hive hive, const std::wstring& key, const std::wstring& name) {
    const HKEY root = hive == Hive::currentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    // REG_EXPAND_SZ is expanded and then counts as REG_SZ (asking for
    // RRF_RT_REG_EXPAND_SZ without RRF_NOEXPAND is refused). The size is in
    // bytes, counts the terminator and may only be enough before expansion:
    // a value that needs more is asked for again.
    constexpr DWORD flags = RRF_RT_REG_SZ;
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD bytes = 0;
        LSTATUS s = RegGetValueW(root, key.c_str(), name.c_str(), flags, nullptr, nullptr, &bytes);
        if (s != ERROR_SUCCESS && s != ERROR_MORE_DATA)
            return std::nullopt;
        std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
        DWORD got = DWORD(value.size() * sizeof(wchar_t));
        s = RegGetValueW(root, key.c_str(), name.c_str(), flags, nullptr, value.data(), &got);
        if (s == ERROR_MORE_DATA)
            continue;
        if (s != ERROR_SUCCESS)
            return std::nullopt;
        value.resize(got / sizeof(wchar_t));
        while (!value.empty() && value.back() == L'\0')
            value.pop_back();
        return value;
    }
    return std::nullopt;
}

std::optional<std::wstring> programDataFolder() {
    wchar_t* path = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(FOLDERID_ProgramData, KF_FLAG_DEFAULT, nullptr, &path);
    std::optional<std::wstring> folder;
    if (SUCCEEDED(hr) && path && *path)
        folder = std::wstring(path);
    CoTaskMemFree(path); // also when the call failed
    return folder;
}

} // namespace quelbor::win
