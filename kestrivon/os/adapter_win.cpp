// The adapter on Windows: a Wintun layer-3 adapter, loaded by full path from
// the program's own folder, with its address and routes set through the IP
// helper functions.

#include "kestrivon/os/iphlp_win.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "kestrivon/os/adapter.h"

namespace kestrivon {

namespace {

// Our own declarations of the driver's functions that the helper uses.
using AdapterHandle = void*;
using SessionHandle = void*;
// Function pointers that loadWintun takes from wintun.dll. The struct is copied into the adapter,
// and the library is not unloaded after success, so the copies stay valid.
struct Wintun {
    AdapterHandle(WINAPI* CreateAdapter)(LPCWSTR name, LPCWSTR tunnelType, const GUID* requested) = nullptr;
    VOID(WINAPI* CloseAdapter)(AdapterHandle) = nullptr;
    VOID(WINAPI* GetAdapterLUID)(AdapterHandle, NET_LUID*) = nullptr;
    SessionHandle(WINAPI* StartSession)(AdapterHandle, DWORD capacity) = nullptr;
    VOID(WINAPI* EndSession)(SessionHandle) = nullptr;
    HANDLE(WINAPI* GetReadWaitEvent)(SessionHandle) = nullptr;
    BYTE*(WINAPI* ReceivePacket)(SessionHandle, DWORD* size) = nullptr;
    VOID(WINAPI* ReleaseReceivePacket)(SessionHandle, const BYTE*) = nullptr;
    BYTE*(WINAPI* AllocateSendPacket)(SessionHandle, DWORD size) = nullptr;
    VOID(WINAPI* SendPacket)(SessionHandle, const BYTE*) = nullptr;
};

constexpr DWORD ringCapacity = 0x800000; // 8 MiB

// F is deduced from the field, so the address gets that field's type. Nothing checks the
// signature: it has to match the DLL's function.
template <class F> bool load(HMODULE lib, const char* name, F& out) {
    out = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(lib, name)));
    return out != nullptr;
}

Result<Wintun> loadWintun() {
    const std::wstring dir = win::programPath();
    if (dir.empty())
        return Error(win::winError("program path", GetLastError()));
    auto cut = dir.find_last_of(L"\\/");
    if (cut == std::wstring::npos)
        return Error("program path: no folder");
    // cut + 1 keeps the separator. The DLL_LOAD_DIR flag below requires a full path; together with
    // SYSTEM32 it limits where the library's own dependencies are looked for.
    std::wstring dll = dir.substr(0, cut + 1) + L"wintun.dll";
    HMODULE lib =
        LoadLibraryExW(dll.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!lib)
        return Error(win::winError("wintun.dll", GetLastError()));
    Wintun w;
    bool ok = load(lib, "WintunCreateAdapter", w.CreateAdapter);
    ok = load(lib, "WintunCloseAdapter", w.CloseAdapter) && ok;
    ok = load(lib, "WintunGetAdapterLUID", w.GetAdapterLUID) && ok;
    ok = load(lib, "WintunStartSession", w.StartSession) && ok;
    ok = load(lib, "WintunEndSession", w.EndSession) && ok;
    ok = load(lib, "WintunGetReadWaitEvent", w.GetReadWaitEvent) && ok;
    ok = load(lib, "WintunReceivePacket", w.ReceivePacket) && ok;
    ok = load(lib, "WintunReleaseReceivePacket", w.ReleaseReceivePacket) && ok;
    ok = load(lib, "WintunAllocateSendPacket", w.AllocateSendPacket) && ok;
    ok = load(lib, "WintunSendPacket", w.SendPacket) && ok;
    if (!ok)
        return Error("wintun.dll: a function is missing");
    return w;
}

// Zeroing first leaves port, flow and scope at 0. The address bytes are copied as they stand, in
// network order; IPv4 takes the first four.
void toSockaddr(const Addr& a, SOCKADDR_INET& out) {
    std::memset(&out, 0, sizeof out);
    if (a.is4()) {
        out.Ipv4.sin_family = AF_INET;
        std::memcpy(&out.Ipv4.sin_addr, a.bytes.data(), 4);
    } else {
        out.Ipv6.sin6_family = AF_INET6;
        std::memcpy(&out.Ipv6.sin6_addr, a.bytes.data(), 16);
    }
}

// Owns the Wintun adapter and its session. Reads and writes hold _mu shared while they touch the
// session; Close takes it exclusively, ends the session and sets _session to null, which later
// calls report as closed. Waiting for packets happens without the lock.
class WintunAdapter final : public Adapter {
public:
    WintunAdapter(Wintun w, AdapterHandle a, SessionHandle s, NET_LUID luid)
        : _w(w)
        , _adapter(a)
        , _session(s)
        , _luid(luid)
        , _readEvent(w.GetReadWaitEvent(s))
        , _closeEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~WintunAdapter() override { Close(); }

    std::uint64_t luid() const override { return _luid.Value; }

    Error SetAddress(const Prefix& p) override {
        auto& ip = win::ipHelper();
        if (!ip.loaded)
            return Error("iphlpapi.dll could not be loaded");
        PMIB_UNICASTIPADDRESS_TABLE table = nullptr;
        // AF_UNSPEC lists both families for the whole machine, so the LUID test below is what
        // keeps other adapters' addresses untouched.
        if (DWORD rc = ip.GetUnicastIpAddressTable(AF_UNSPEC, &table); rc != NO_ERROR)
            return Error(win::winError("GetUnicastIpAddressTable", rc));
        for (ULONG i = 0; i < table->NumEntries; ++i)
            if (table->Table[i].InterfaceLuid.Value == _luid.Value)
                ip.DeleteUnicastIpAddressEntry(&table->Table[i]);
        ip.FreeMibTable(table);
        MIB_UNICASTIPADDRESS_ROW row;
        ip.InitializeUnicastIpAddressEntry(&row);
        row.InterfaceLuid = _luid;
        toSockaddr(p.addr, row.Address);
        row.OnLinkPrefixLength = UINT8(p.bits);
        // Preferred from the start, so the address is usable without waiting for duplicate address
        // detection.
        row.DadState = IpDadStatePreferred;
        if (DWORD rc = ip.CreateUnicastIpAddressEntry(&row); rc != NO_ERROR)
            return Error(win::winError("CreateUnicastIpAddressEntry", rc));
        return {};
    }

    Error AddRoute(const Prefix& p) override { return route(p, true); }
    Error DeleteRoute(const Prefix& p) override { return route(p, false); }

    int BatchSize() const override { return 1; }

    Result<std::size_t> Read(std::span<std::vector<std::uint8_t>> bufs,
                             std::span<std::size_t> sizes) override {
        if (bufs.empty() || sizes.empty())
            return std::size_t(0);
        for (;;) {
            std::shared_lock lock(_mu);
            if (!_session)
                return Error("adapter closed");
            DWORD size = 0;
            BYTE* p = _w.ReceivePacket(_session, &size);
            if (p) {
                // A packet longer than the buffer is cut to fit, and sizes gets the copied length:
                // 1500 bytes into a buffer of 1400 gives 1400.
                std::size_t n = std::min<std::size_t>(size, bufs[0].size());
                std::memcpy(bufs[0].data(), p, n);
                _w.ReleaseReceivePacket(_session, p);
                sizes[0] = n;
                return std::size_t(1);
            }
            DWORD e = GetLastError();
            // An empty ring is the one case worth waiting for; other errors end reading.
            if (e != ERROR_NO_MORE_ITEMS)
                return Error(win::winError("read", e));
            HANDLE events[2] = {_readEvent, _closeEvent};
            // Let go before a wait that has no timeout, so that Close need not wait for an idle
            // reader to wake.
            lock.unlock();
            DWORD w = WaitForMultipleObjects(2, events, FALSE, INFINITE);
            // With both events set the lower index wins, so the loop runs again and finds either a
            // packet or a null session. A failed wait is also reported as closed.
            if (w != WAIT_OBJECT_0)
                return Error("adapter closed");
        }
    }

    Error Write(std::span<const std::uint8_t> packet) override {
        std::shared_lock lock(_mu);
        if (!_session)
            return Error("adapter closed");
        // Reserves room in the send ring. When the ring is full this fails, and the packet is
        // refused rather than held back.
        BYTE* p = _w.AllocateSendPacket(_session, DWORD(packet.size()));
        if (!p)
            return Error(win::winError("write", GetLastError()));
        std::memcpy(p, packet.data(), packet.size());
        _w.SendPacket(_session, p);
        return {};
    }

    void Close() override {
        if (_closing.exchange(true))
            return;
        // The event is manual-reset and stays set, so a reader that has not yet begun its wait
        // returns from it at once.
        SetEvent(_closeEvent);
        // Waits for reads and writes still inside driver calls; ending the session under them
        // would take the ring memory away.
        std::unique_lock lock(_mu);
        _w.EndSession(_session);
        _session = nullptr;
        _w.CloseAdapter(_adapter); // its addresses and routes go with it
        _adapter = nullptr;
    }

private:
    // Builds one row for both directions: deletion finds the route by prefix, interface and next
    // hop, so these must be the same as when it was added.
    Error route(const Prefix& p, bool add) {
        auto& ip = win::ipHelper();
        if (!ip.loaded)
            return Error("iphlpapi.dll could not be loaded");
        MIB_IPFORWARD_ROW2 row;
        ip.InitializeIpForwardEntry(&row);
        row.InterfaceLuid = _luid;
        toSockaddr(p.addr, row.DestinationPrefix.Prefix);
        row.DestinationPrefix.PrefixLength = UINT8(p.bits);
        // An all-zero next hop makes the route on-link.
        toSockaddr(Addr::v4(0, 0, 0, 0), row.NextHop);
        row.Metric = 0;
        row.Protocol = NL_ROUTE_PROTOCOL(MIB_IPPROTO_NETMGMT);
        DWORD rc = add ? ip.CreateIpForwardEntry2(&row) : ip.DeleteIpForwardEntry2(&row);
        if (rc != NO_ERROR)
            return Error(win::winError(add ? "CreateIpForwardEntry2" : "DeleteIpForwardEntry2", rc));
        return {};
    }

    Wintun _w;
    std::shared_mutex _mu;
    std::atomic<bool> _closing{false};
    AdapterHandle _adapter;
    SessionHandle _session;
    NET_LUID _luid;
    HANDLE _readEvent;
    HANDLE _closeEvent;
};

// One fixed identity for the adapter: a new one on each run would make
// Windows add a new network profile every time.
constexpr GUID adapterGuid = {0x693651d3, 0x9afb, 0x4e4e, {0x8a, 0x94, 0x8f, 0x49, 0xe9, 0xb9, 0xe6, 0x4c}};

} // namespace

// Loads the library, creates the adapter, sets its MTU, then starts the session. Until the
// returned object takes over, each failure after the creation must close the adapter itself.
Result<std::unique_ptr<Adapter>> CreateAdapter(std::string_view name, int mtu) {
    auto w = loadWintun();
    if (!w)
        return w.error();
    std::wstring wname(name.begin(), name.end());
    AdapterHandle a = w->CreateAdapter(wname.c_str(), wname.c_str(), &adapterGuid);
    if (!a)
        return Error(win::winError("WintunCreateAdapter", GetLastError()));
    NET_LUID luid;
    w->GetAdapterLUID(a, &luid);
    // The adapter's packet size, for both families.
    auto& ip = win::ipHelper();
    if (!ip.loaded) {
        w->CloseAdapter(a);
        return Error("iphlpapi.dll could not be loaded");
    }
    for (ADDRESS_FAMILY family : {ADDRESS_FAMILY(AF_INET), ADDRESS_FAMILY(AF_INET6)}) {
        MIB_IPINTERFACE_ROW row;
        ip.InitializeIpInterfaceEntry(&row);
        row.Family = family;
        row.InterfaceLuid = luid;
        // A family whose row cannot be read, for example IPv6 when it is turned off, is skipped.
        // The read also fills the row with the current settings, which the write below then keeps
        // apart from what is changed here.
        if (ip.GetIpInterfaceEntry(&row) != NO_ERROR)
            continue;
        row.NlMtu = ULONG(mtu);
        if (family == AF_INET)
            row.SitePrefixLength = 0; // the call refuses other values for IPv4
        // An MTU refused for IPv4 is fatal; for IPv6 the adapter is used without it.
        if (DWORD rc = ip.SetIpInterfaceEntry(&row); rc != NO_ERROR && family == AF_INET) {
            w->CloseAdapter(a);
            return Error(win::winError("SetIpInterfaceEntry", rc));
        }
    }
    SessionHandle s = w->StartSession(a, ringCapacity);
    if (!s) {
        // Saved first because CloseAdapter may change the last error.
        DWORD e = GetLastError();
        w->CloseAdapter(a);
        return Error(win::winError("WintunStartSession", e));
    }
    return std::unique_ptr<Adapter>(new WintunAdapter(*w, a, s, luid));
}

} // namespace kestrivon
