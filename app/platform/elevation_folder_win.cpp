#include "app/platform/elevation_folder.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

namespace quelbor {

namespace {

// The installer service's account (NT SERVICE\TrustedInstaller), which owns
// Windows' own files.
const wchar_t* const installerServiceSid = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

bool isWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) {
    return sid && IsWellKnownSid(sid, type);
}

AccessEntry::Who whoIs(PSID sid) {
    if (isWellKnown(sid, WinBuiltinAdministratorsSid))
        return AccessEntry::Who::administrators;
    if (isWellKnown(sid, WinLocalSystemSid))
        return AccessEntry::Who::system;
    if (isWellKnown(sid, WinCreatorOwnerSid))
        return AccessEntry::Who::creatorOwner;
    PSID installer = nullptr;
    AccessEntry::Who who = AccessEntry::Who::other;
    if (ConvertStringSidToSidW(installerServiceSid, &installer)) {
        if (EqualSid(sid, installer))
            who = AccessEntry::Who::installerService;
        LocalFree(installer);
    }
    return who;
}

// Every right that lets a holder change what runs: the data, new files or
// folders, deleting (a child), the rights and the owner; and the generic ones.
constexpr ACCESS_MASK changingRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                                       FILE_WRITE_ATTRIBUTES | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                                       WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL | MAXIMUM_ALLOWED;

} // namespace

PathRights readPathRights(const QString& path) {
    PathRights r;
    r.path = path;
    const std::wstring name = path.toStdWString();
    if (GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        r.absent = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return r;
    }
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr, &dacl,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return r;
    r.read = true;
    r.owner = whoIs(owner);
    r.noAccessList = dacl == nullptr;
    if (dacl) {
        for (DWORD i = 0; i < dacl->AceCount; ++i) {
            void* ace = nullptr;
            if (!GetAce(dacl, i, &ace))
                continue;
            const auto* header = static_cast<ACE_HEADER*>(ace);
            if (header->AceType != ACCESS_ALLOWED_ACE_TYPE)
                continue; // deny entries take rights away; other kinds are not file rights
            const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
            AccessEntry e;
            e.who = whoIs(const_cast<DWORD*>(&allowed->SidStart));
            e.writes = (allowed->Mask & changingRights) != 0;
            e.inheritOnly = (header->AceFlags & INHERIT_ONLY_ACE) != 0;
            r.entries << e;
        }
    }
    LocalFree(descriptor);
    return r;
}

} // namespace quelbor
