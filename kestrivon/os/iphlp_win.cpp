/*
 * Resolves the IP helper functions at run time and turns Windows strings and error codes into
 * text. ipHelper fills one process-wide table on its first call and hands out the same table
 * afterwards; a caller has to check loaded before using the pointers, and the two route notice
 * pointers need a null check of their own. winError formats a system message and passes it through
 * utf8. programPath stands on its own.
 */
#include "kestrivon/os/iphlp_win.h"

#include <mutex>

namespace kestrivon::win {

namespace {

template <class F> bool load(HMODULE lib, const char* name, F& out) {
    out = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(lib, name)));
    return out != nullptr;
}

} // namespace

const IpHelper& ipHelper() {
    static IpHelper h;
    static std::once_flag once;
    std::call_once(once, [] {
        // lib is not freed, because the pointers stored in h lead into it. If it cannot be loaded,
        // loaded stays false for the life of the process: call_once does not try again.
        HMODULE lib = LoadLibraryExW(L"iphlpapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!lib)
            return;
        bool ok = load(lib, "GetExtendedTcpTable", h.GetExtendedTcpTable);
        // load stands left of && so that it runs even after a miss; the other order would leave
        // the later pointers null.
        ok = load(lib, "GetExtendedUdpTable", h.GetExtendedUdpTable) && ok;
        ok = load(lib, "GetIpForwardTable2", h.GetIpForwardTable2) && ok;
        ok = load(lib, "FreeMibTable", h.FreeMibTable) && ok;
        ok = load(lib, "GetIpInterfaceEntry", h.GetIpInterfaceEntry) && ok;
        ok = load(lib, "InitializeIpInterfaceEntry", h.InitializeIpInterfaceEntry) && ok;
        ok = load(lib, "SetIpInterfaceEntry", h.SetIpInterfaceEntry) && ok;
        ok = load(lib, "InitializeIpForwardEntry", h.InitializeIpForwardEntry) && ok;
        ok = load(lib, "CreateIpForwardEntry2", h.CreateIpForwardEntry2) && ok;
        ok = load(lib, "DeleteIpForwardEntry2", h.DeleteIpForwardEntry2) && ok;
        ok = load(lib, "GetUnicastIpAddressTable", h.GetUnicastIpAddressTable) && ok;
        ok = load(lib, "InitializeUnicastIpAddressEntry", h.InitializeUnicastIpAddressEntry) && ok;
        ok = load(lib, "CreateUnicastIpAddressEntry", h.CreateUnicastIpAddressEntry) && ok;
        ok = load(lib, "DeleteUnicastIpAddressEntry", h.DeleteUnicastIpAddressEntry) && ok;
        h.loaded = ok;
        // The pair is kept or dropped whole, so a non-null NotifyRouteChange2 means that its
        // notice can also be cancelled.
        if (!load(lib, "NotifyRouteChange2", h.NotifyRouteChange2) ||
            !load(lib, "CancelMibChangeNotify2", h.CancelMibChangeNotify2))
            h.NotifyRouteChange2 = nullptr, h.CancelMibChangeNotify2 = nullptr;
    });
    return h;
}

std::string utf8(const std::wstring& w) {
    if (w.empty())
        return {};
    // With an explicit input length the count includes no terminator, so out gets exactly len
    // bytes.
    const int len = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    if (len <= 0)
        return {};
    std::string out(std::size_t(len), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), out.data(), len, nullptr, nullptr);
    return out;
}

std::string winError(const char* what, DWORD code) {
    // The message in the user's language, as UTF-16 (the ANSI code page
    // cannot hold it on most systems), then UTF-8 as every other text here.
    wchar_t* buf = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                                       FORMAT_MESSAGE_ALLOCATE_BUFFER,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::wstring message = n && buf ? std::wstring(buf, n) : std::wstring();
    if (buf)
        LocalFree(buf);
    // System messages tend to end in a full stop and a line break, which would split the text
    // before the code. Trimmed, code 5 reads "dial: Access is denied (5)" in English.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L'.' || message.back() == L' '))
        message.pop_back();
    std::string text = std::string(what) + ": ";
    text += message.empty() ? std::string("error") : utf8(message);
    text += " (" + std::to_string(code) + ")";
    return text;
}

std::wstring programPath() {
    // Paths may pass MAX_PATH: a growing buffer, up to the longest path there is.
    constexpr DWORD longest = 32768; // a path's limit, terminator included
    // cap runs 260, 520, 1040 and so on to 16640, then 32768, as 33280 would pass the limit. A
    // path cut even there gives an empty result.
    for (DWORD cap = MAX_PATH;; cap = cap * 2 < longest ? cap * 2 : longest) {
        std::wstring path(cap, L'\0');
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), cap);
        if (n == 0)
            return {};
        if (n < cap) { // a cut path fills the buffer (n == cap)
            path.resize(n);
            return path;
        }
        if (cap == longest)
            return {};
    }
}

} // namespace kestrivon::win
