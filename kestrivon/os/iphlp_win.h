#pragma once
// The IP helper functions the helper uses, loaded from the system directory
// only (never the search path), on first use.

#include <winsock2.h>
#include <ws2ipdef.h>
#include <windows.h>
#include <iphlpapi.h>
#include <netioapi.h>

#include <string>

namespace kestrivon::win {

struct IpHelper {
    using GetExtendedTableFn = DWORD(WINAPI*)(PVOID table, PDWORD size, BOOL order, ULONG family,
                                              int tableClass, ULONG reserved);
    GetExtendedTableFn GetExtendedTcpTable = nullptr;
    GetExtendedTableFn GetExtendedUdpTable = nullptr;
    DWORD(WINAPI* GetIpForwardTable2)(ADDRESS_FAMILY, PMIB_IPFORWARD_TABLE2*) = nullptr;
    VOID(WINAPI* FreeMibTable)(PVOID) = nullptr;
    DWORD(WINAPI* GetIpInterfaceEntry)(PMIB_IPINTERFACE_ROW) = nullptr;
    VOID(WINAPI* InitializeIpInterfaceEntry)(PMIB_IPINTERFACE_ROW) = nullptr;
    DWORD(WINAPI* SetIpInterfaceEntry)(PMIB_IPINTERFACE_ROW) = nullptr;
    VOID(WINAPI* InitializeIpForwardEntry)(PMIB_IPFORWARD_ROW2) = nullptr;
    DWORD(WINAPI* CreateIpForwardEntry2)(const MIB_IPFORWARD_ROW2*) = nullptr;
    DWORD(WINAPI* DeleteIpForwardEntry2)(const MIB_IPFORWARD_ROW2*) = nullptr;
    DWORD(WINAPI* GetUnicastIpAddressTable)(ADDRESS_FAMILY, PMIB_UNICASTIPADDRESS_TABLE*) = nullptr;
    VOID(WINAPI* InitializeUnicastIpAddressEntry)(PMIB_UNICASTIPADDRESS_ROW) = nullptr;
    DWORD(WINAPI* CreateUnicastIpAddressEntry)(const MIB_UNICASTIPADDRESS_ROW*) = nullptr;
    DWORD(WINAPI* DeleteUnicastIpAddressEntry)(const MIB_UNICASTIPADDRESS_ROW*) = nullptr;
    bool loaded = false;
    // The route change notice: may be missing without clearing loaded.
    DWORD(WINAPI* NotifyRouteChange2)
    (ADDRESS_FAMILY, PIPFORWARD_CHANGE_CALLBACK, PVOID, BOOLEAN, HANDLE*) = nullptr;
    DWORD(WINAPI* CancelMibChangeNotify2)(HANDLE) = nullptr;
};

// Loads once; loaded is false when the library or a function is missing.
const IpHelper& ipHelper();

// "<what>: <system message> (<code>)", the message in UTF-8.
std::string winError(const char* what, DWORD code);
std::string utf8(const std::wstring& text);
// The full path of this program, however long; empty when it cannot be had.
std::wstring programPath();

} // namespace kestrivon::win
