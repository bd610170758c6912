// Socket owners on Windows: the IPv4 and IPv6 owner tables (dual-stack
// sockets are listed in the IPv6 ones) of the IP helper, parsed
// from their bytes, and the process's image name.

#include "kestrivon/os/iphlp_win.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "kestrivon/os/lower_case.h"
#include "kestrivon/os/owners.h"

namespace kestrivon {

namespace {

// These go to the matching table function as its class argument. TCP and UDP number their classes
// separately, so the two values are not interchangeable.
constexpr int tcpTableOwnerPidAll = 5;
constexpr int udpTableOwnerPid = 1;

// Row layouts (bytes): the owner-pid rows of TCP and UDP for each family.
struct TableShape {
    ULONG family;
    std::size_t rowSize, portOffset, pidOffset;
};
// IPv4 comes first, so when both families list the port, the IPv4 holder is returned.
constexpr TableShape tcpShapes[] = {{AF_INET, 24, 8, 20}, {AF_INET6, 56, 20, 52}};
constexpr TableShape udpShapes[] = {{AF_INET, 12, 4, 8}, {AF_INET6, 28, 20, 24}};
// findInTable reads raw bytes and knows no structures, so these checks tie the numbers above to
// the system headers: a differing layout stops the build instead of yielding wrong pids.
static_assert(sizeof(MIB_TCPROW_OWNER_PID) == 24 && offsetof(MIB_TCPROW_OWNER_PID, dwLocalPort) == 8 &&
              offsetof(MIB_TCPROW_OWNER_PID, dwOwningPid) == 20);
static_assert(sizeof(MIB_TCP6ROW_OWNER_PID) == 56 && offsetof(MIB_TCP6ROW_OWNER_PID, dwLocalPort) == 20 &&
              offsetof(MIB_TCP6ROW_OWNER_PID, dwOwningPid) == 52);
static_assert(sizeof(MIB_UDPROW_OWNER_PID) == 12 && offsetof(MIB_UDPROW_OWNER_PID, dwLocalPort) == 4 &&
              offsetof(MIB_UDPROW_OWNER_PID, dwOwningPid) == 8);
static_assert(sizeof(MIB_UDP6ROW_OWNER_PID) == 28 && offsetof(MIB_UDP6ROW_OWNER_PID, dwLocalPort) == 20 &&
              offsetof(MIB_UDP6ROW_OWNER_PID, dwOwningPid) == 24);

// Asks for the table's size, then fetches the table and hands its bytes to findInTable. A failed
// call gives 0, the same as no owner.
std::uint32_t findIn(win::IpHelper::GetExtendedTableFn fn, int tableClass, const TableShape& t,
                     std::uint16_t port) {
    DWORD size = 0;
    // Called without a buffer, this is expected to fail; the size it stores is what counts, so the
    // return value is not looked at.
    fn(nullptr, &size, FALSE, t.family, tableClass, 0);
    if (size == 0)
        return 0;
    // Sockets may open between the two calls. The spare 4096 bytes take 170 more IPv4 TCP rows of
    // 24 bytes; if the table outgrows even that, the second call fails and the result is 0.
    std::vector<std::uint8_t> buf(std::size_t(size) + 4096);
    size = DWORD(buf.size());
    if (fn(buf.data(), &size, FALSE, t.family, tableClass, 0) != NO_ERROR)
        return 0;
    // The call may change size, so the span is capped at the bytes the buffer really has.
    return findInTable({buf.data(), std::min<std::size_t>(buf.size(), size)}, t.rowSize, t.portOffset,
                       t.pidOffset, port);
}

// Tries the shapes in array order and stops at the first pid found. N is deduced from the array,
// and a function that could not be resolved (null) counts as no owner.
template <std::size_t N>
std::uint32_t find(win::IpHelper::GetExtendedTableFn fn, int tableClass, const TableShape (&shapes)[N],
                   std::uint16_t port) {
    if (!fn)
        return 0;
    for (const auto& t : shapes)
        if (const auto pid = findIn(fn, tableClass, t, port))
            return pid;
    return 0;
}

// The first call measures and the second converts. As n is passed explicitly, no terminator is
// counted or written, and len is exactly the string's size.
std::string utf8(const wchar_t* w, int n) {
    int len = WideCharToMultiByte(CP_UTF8, 0, w, n, nullptr, 0, nullptr, nullptr);
    if (len <= 0)
        return {};
    std::string out(std::size_t(len), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w, n, out.data(), len, nullptr, nullptr);
    return out;
}

class WinOwners final : public SocketOwners {
public:
    std::uint32_t pidOf(std::uint8_t proto, std::uint16_t port) override {
        auto& ip = win::ipHelper();
        if (proto == protoTcp)
            return find(ip.GetExtendedTcpTable, tcpTableOwnerPidAll, tcpShapes, port);
        if (proto == protoUdp)
            return find(ip.GetExtendedUdpTable, udpTableOwnerPid, udpShapes, port);
        return 0;
    }

    std::uint64_t startTime(std::uint32_t pid) override {
        // The limited right is enough for both times and image name, and is granted for many
        // processes that refuse full query access.
        HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
        if (!h)
            return 0;
        FILETIME created, exited, kernel, user;
        std::uint64_t t = 0;
        // Joins the two 32-bit halves: high 1 and low 5 give 0x100000005. The value serves as a
        // cache key, so its unit does not matter.
        if (GetProcessTimes(h, &created, &exited, &kernel, &user))
            t = std::uint64_t(created.dwHighDateTime) << 32 | created.dwLowDateTime;
        CloseHandle(h);
        return t;
    }

    std::string exeName(std::uint32_t pid) override {
        HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
        if (!h)
            return {};
        // Paths may pass MAX_PATH: a growing buffer, up to the longest path there is.
        std::wstring full;
        constexpr DWORD longest = 32768; // a path's limit, terminator included
        // Capacity runs 260, 520 and so on to 16640; doubling that would give 33280, so the last
        // try uses 32768 exactly, and cap == longest below ends the loop.
        for (DWORD cap = MAX_PATH;; cap = cap * 2 < longest ? cap * 2 : longest) {
            full.assign(cap, L'\0');
            DWORD n = cap;
            // On success n is the length without the terminator, so the resize drops the unused
            // zeros.
            if (QueryFullProcessImageNameW(h, 0, full.data(), &n)) {
                full.resize(n);
                break;
            }
            // Without this, a failed query would leave a string of zeros that passes the empty
            // check below.
            full.clear();
            if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || cap == longest)
                break;
        }
        CloseHandle(h);
        if (full.empty())
            return {};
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
