; The Windows installer: the deployed folder, per machine, into Program Files
; (only administrators can write there, and the elevated helper loads its
; libraries from it), a Start-menu shortcut that carries the application's
; AppUserModelID, and an uninstaller.
;   makensis -DAPP_DIR=<deployed folder> -DFILES=<list.nsh> -DVERSION=1.0.0 -DOUT=<setup.exe> installer.nsi
; FILES defines the macro RemoveInstalledFiles: a Delete line for each file of
; APP_DIR and an RMDir for each folder, deepest first (scripts/windows writes
; it), so the uninstaller removes only what was installed, wherever that is.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!ifndef APP_DIR | FILES | VERSION | OUT
  !error "APP_DIR, FILES, VERSION and OUT are required"
!endif
!include "${FILES}"
!define NAME "Quelbor DNS"
!define EXE "quelbor_dns.exe"
!define AUMID "QuelborDNS.Client"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\QuelborDNS"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define RUN_VALUE "QuelborDNS"

Name "${NAME}"
OutFile "${OUT}"
InstallDir "$PROGRAMFILES64\${NAME}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${NAME}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${NAME} Setup"
VIAddVersionKey "CompanyName" "Quelbor"
VIAddVersionKey "LegalCopyright" "Quelbor"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; Stops a running copy: asks it to quit through its own switch, then ends
; what is left. The switch restores the user's DNS servers when a saved copy
; remains (a crash, or a connection the application never ended).
!macro StopApplication
  IfFileExists "$INSTDIR\${EXE}" 0 +3
    DetailPrint "Stopping ${NAME} and restoring the DNS settings"
    ExecWait '"$INSTDIR\${EXE}" --restore-and-quit'
  nsExec::Exec '"$SYSDIR\taskkill.exe" /F /T /IM ${EXE}'
  Pop $0
  nsExec::Exec '"$SYSDIR\taskkill.exe" /F /T /IM kestrivon-win.exe'
  Pop $0
!macroend

Function .onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

; The shortcut's System.AppUserModel.ID, through its property store: toasts
; are attributed to the application only when a Start-menu shortcut carries it.
; IShellLinkW -> IPersistFile::Load, IPropertyStore::SetValue and Commit, Save.
!define CLSID_ShellLink "{00021401-0000-0000-C000-000000000046}"
!define IID_IShellLinkW "{000214F9-0000-0000-C000-000000000046}"
!define IID_IPersistFile "{0000010b-0000-0000-C000-000000000046}"
!define IID_IPropertyStore "{886D8EEB-8CF2-4446-8D02-CDBA1DBDCF99}"
!define PKEY_AppUserModel_ID "{9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}"
Function SetShortcutAppId ; $0 = the .lnk path
  System::Call 'ole32::CoCreateInstance(g "${CLSID_ShellLink}", p 0, i 1, g "${IID_IShellLinkW}", *p .r1) i .r2'
  IntCmp $2 0 0 fail fail
  System::Call '$1->0(g "${IID_IPersistFile}", *p .r3) i .r2' ; QueryInterface
  IntCmp $2 0 0 release fail
  System::Call '$3->5(w r0, i 2) i .r2' ; IPersistFile::Load, STGM_READWRITE
  IntCmp $2 0 0 persist persist
  System::Call '$1->0(g "${IID_IPropertyStore}", *p .r4) i .r2'
  IntCmp $2 0 0 persist persist
  ; PROPERTYKEY {fmtid, pid 5}; PROPVARIANT {VT_LPWSTR (31), pointer to the ID}
  System::Call '*(g "${PKEY_AppUserModel_ID}", i 5) p .r5'
  System::Call '*(&w64 "${AUMID}") p .r6'
  System::Call '*(&i2 31, &i2 0, &i2 0, &i2 0, p r6, p 0) p .r7'
  System::Call '$4->6(p r5, p r7) i .r2' ; IPropertyStore::SetValue
  IntCmp $2 0 0 store store
  System::Call '$4->7() i .r2' ; Commit
  IntCmp $2 0 0 store store
  System::Call '$3->6(p 0, i 1) i .r2' ; IPersistFile::Save to the same file
  store:
  System::Free $5
  System::Free $6
  System::Free $7
  System::Call '$4->2()'
  persist:
  System::Call '$3->2()'
  release:
  System::Call '$1->2()'
  IntCmp $2 0 done fail fail
  fail:
  DetailPrint "The shortcut's AppUserModelID was not set (0x$2)"
  done:
FunctionEnd

Section "Install"
  SetOutPath "$INSTDIR"
  !insertmacro StopApplication
  File /r "${APP_DIR}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortCut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
  System::Call 'ole32::CoInitialize(p 0)'
  StrCpy $0 "$SMPROGRAMS\${NAME}.lnk"
  Call SetShortcutAppId
  System::Call 'ole32::CoUninitialize()'

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Quelbor"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  !insertmacro StopApplication
  ; The Run value is the user's (HKCU): the account that runs the uninstaller.
  DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
  Delete "$SMPROGRAMS\${NAME}.lnk"
  !insertmacro RemoveInstalledFiles
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
