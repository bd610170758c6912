// Socket owners on Windows: the IPv4 owner tables of the IP helper, parsed
// from their bytes, and the process's image name.

#include "kestrivon/iphlp_win.h"

#include <algorithm>
#include <string>
#include <vector>

#include "kestrivon/lower_case.h"
#include "kestrivon/owners.h"

namespace kestrivon {

namespace {

// The table class fixes the row layout, so the row size and offsets passed by pidOf have to change
// together with it.
constexpr int kTcpTableOwnerPidAll = 5;
constexpr int kUdpTableOwnerPid = 1;

// Asks twice: the first call, without a buffer, only yields the size; the second fills the table
// for findInTable to search. 0 means no owner was found, or the table could not be read.
std::uint32_t find(win::IpHelper::GetExtendedTableFn fn, int tableClass, std::size_t rowSize,
                   std::size_t portOffset, std::size_t pidOffset, std::uint16_t port) {
    if (!fn)
        return 0;
    DWORD size = 0;
    fn(nullptr, &size, FALSE, AF_INET, tableClass, 0);
    if (size == 0)
        return 0;
    // The table can grow between the two calls, so 4096 spare bytes make room for sockets opened
    // meanwhile. The whole buffer size is then passed in, not just the size first reported.
    std::vector<std::uint8_t> buf(std::size_t(size) + 4096);
    size = DWORD(buf.size());
    if (fn(buf.data(), &size, FALSE, AF_INET, tableClass, 0) != NO_ERROR)
        return 0;
    // The second call rewrites size, so the view is capped at the buffer's own length.
    return findInTable({buf.data(), std::min<std::size_t>(buf.size(), size)}, rowSize, portOffset, pidOffset,
                       port);
}

// Measures first, then converts. The length n is explicit, so no terminating null is counted or
// written.
std::string utf8(const wchar_t* w, int n) {
    int len = WideCharToMultiByte(CP_UTF8, 0, w, n, nullptr, 0, nullptr, nullptr);
    if (len <= 0)
        return {};
    std::string out(std::size_t(len), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w, n, out.data(), len, nullptr, nullptr);
    return out;
}

// Keeps no state: every call asks the system again, so an answer holds only for that moment.
class WinOwners final : public SocketOwners {
public:
    std::uint32_t pidOf(std::uint8_t proto, std::uint16_t port) override {
        auto& ip = win::ipHelper();
        // A TCP row is six 32-bit fields: 24 bytes, local port at 8, pid at 20. A UDP row is
        // three: 12 bytes, local port at 4, pid at 8.
        if (proto == kTCP)
            return find(ip.GetExtendedTcpTable, kTcpTableOwnerPidAll, 24, 8, 20, port);
        if (proto == kUDP)
            return find(ip.GetExtendedUdpTable, kUdpTableOwnerPid, 12, 4, 8, port);
        return 0;
    }

    std::uint64_t startTime(std::uint32_t pid) override {
        HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
        if (!h)
            return 0;
        FILETIME created, exited, kernel, user;
        std::uint64_t t = 0;
        // The high half is widened before the shift; high 1 and low 2 give 4294967298. The result
        // counts 100 ns steps, and 0 stands for a process that could not be queried.
        if (GetProcessTimes(h, &created, &exited, &kernel, &user))
            t = std::uint64_t(created.dwHighDateTime) << 32 | created.dwLowDateTime;
        CloseHandle(h);
        return t;
    }

    std::string exeName(std::uint32_t pid) override {
        HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
        if (!h)
            return {};
        wchar_t path[260];
        // In: the room in path. Out: the length without the null. A path that does not fit fails
        // the query and gives an empty name.
        DWORD n = 260;
        BOOL ok = QueryFullProcessImageNameW(h, 0, path, &n);
        CloseHandle(h);
        if (!ok || n == 0)
            return {};
        std::wstring full(path, n);
        auto cut = full.find_last_of(L"\\/");
        std::wstring base = cut == std::wstring::npos ? full : full.substr(cut + 1);
        if (base.empty())
            return {};
        return lowerName(utf8(base.data(), int(base.size())));
    }
};

} // namespace

std::unique_ptr<SocketOwners> systemSocketOwners() {
    return std::make_unique<WinOwners>();
}

} // namespace kestrivon
