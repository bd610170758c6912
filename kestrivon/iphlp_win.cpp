#include "kestrivon/iphlp_win.h"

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
        HMODULE lib = LoadLibraryExW(L"iphlpapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!lib)
            return;
        bool ok = load(lib, "GetExtendedTcpTable", h.GetExtendedTcpTable);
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
        if (!load(lib, "NotifyRouteChange2", h.NotifyRouteChange2) ||
            !load(lib, "CancelMibChangeNotify2", h.CancelMibChangeNotify2))
            h.NotifyRouteChange2 = nullptr, h.CancelMibChangeNotify2 = nullptr;
    });
    return h;
}

std::string winError(const char* what, DWORD code) {
    char buf[256] = {};
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                             buf, sizeof buf, nullptr);
    while (n && (buf[n - 1] == '\n' || buf[n - 1] == '\r' || buf[n - 1] == '.'))
        buf[--n] = 0;
    std::string text = std::string(what) + ": ";
    text += n ? std::string(buf, n) : std::string("error");
    text += " (" + std::to_string(code) + ")";
    return text;
}

} // namespace kestrivon::win
