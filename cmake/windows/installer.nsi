; The Windows installer: the deployed folder, per machine, into Program Files
; and nowhere else (only administrators can write there, and the elevated
; helper loads its libraries from it), a Start-menu shortcut that carries the
; application's AppUserModelID, and an uninstaller. The installer starts
; nothing and writes no Run value: the application writes the user's own
; start-at-logon value (HKCU) when its setting is switched on.
; The uninstaller asks whether to remove the user's settings and secure-store
; entries too; silent, it removes them only with /REMOVEUSERDATA.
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
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!define NAME "Quelbor DNS"
!define EXE "quelbor_dns.exe"
!define AUMID "QuelborDNS.Client"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\QuelborDNS"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define RUN_VALUE "QuelborDNS"

Name "${NAME}"
OutFile "${OUT}"
InstallDir "$PROGRAMFILES64\${NAME}"
ShowInstDetails show
ShowUninstDetails show
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${NAME}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${NAME} Setup"
VIAddVersionKey "CompanyName" "Quelbor"
VIAddVersionKey "LegalCopyright" "Quelbor"

Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; Stops a running copy. First it is asked, through its own switch, to put
; back the user's DNS settings and quit; the switch returns only when that is
; done (0), or says why not: 1 the program did not start, 2 the restore failed
; or was declined, 3 no answer in time, 4 another account on this computer
; holds the connection. Nothing is ended before that answer: a copy ended while
; it restores leaves Windows pointing at a forwarder that no longer answers.
; Then what is left is ended, and the switch runs once more: with no copy
; running, it restores a saved copy that an ended one left.
!macro StopApplicationFunction UN
Function ${UN}StopApplication
  IfFileExists "$INSTDIR\${EXE}" 0 stop_kill
  stop_retry:
    DetailPrint "Stopping ${NAME} and restoring the DNS settings"
    ClearErrors
    ExecWait '"$INSTDIR\${EXE}" --restore-and-quit' $0
    IfErrors 0 +2
      StrCpy $0 1
    DetailPrint "${NAME} answered $0"
    StrCmp $0 0 stop_kill
    StrCmp $0 1 stop_kill
    StrCmp $0 4 0 stop_failed
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${NAME} is open in another account on this computer. Quit it there (it puts back that computer's DNS settings when it quits), then choose Retry." /SD IDCANCEL IDRETRY stop_retry
      DetailPrint "${NAME} runs in another account: nothing was changed"
      SetErrorLevel 4
      Abort
  stop_failed:
    MessageBox MB_ABORTRETRYIGNORE|MB_ICONEXCLAMATION "${NAME} could not put back your DNS settings (answer $0). While it runs, it keeps answering DNS on this computer. Retry to try again (and accept the administrator prompt), Abort to leave everything as it is, or Ignore to end it anyway: Windows then keeps pointing at it and has no DNS until the adapters' settings are reset." /SD IDABORT IDRETRY stop_retry IDIGNORE stop_kill
    DetailPrint "The DNS settings were not restored: nothing was changed"
    SetErrorLevel 2
    Abort
  stop_kill:
  ; Wine's taskkill knows no /T: then again without it.
  nsExec::Exec '"$SYSDIR\taskkill.exe" /F /T /IM ${EXE}'
  Pop $0
  StrCmp $0 0 +3
    nsExec::Exec '"$SYSDIR\taskkill.exe" /F /IM ${EXE}'
    Pop $0
  nsExec::Exec '"$SYSDIR\taskkill.exe" /F /T /IM kestrivon-win.exe'
  Pop $0
  StrCmp $0 0 +3
    nsExec::Exec '"$SYSDIR\taskkill.exe" /F /IM kestrivon-win.exe'
    Pop $0
  IfFileExists "$INSTDIR\${EXE}" 0 stop_done
    ClearErrors
    ExecWait '"$INSTDIR\${EXE}" --restore-and-quit' $0
    IfErrors +2 0
    StrCmp $0 0 stop_done
      DetailPrint "A saved copy of the DNS settings may be left (answer $0)"
  stop_done:
FunctionEnd
!macroend
!insertmacro StopApplicationFunction ""
!insertmacro StopApplicationFunction "un."

Function .onInit
  SetRegView 64
  SetShellVarContext all
  ; Program Files only (a /D= elsewhere is not taken): a folder a standard
  ; user can write would let them replace what runs elevated.
  StrCpy $INSTDIR "$PROGRAMFILES64\${NAME}"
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
  Call StopApplication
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
  ; The DNS settings first: the saved copy lives in the user's settings.
  Call un.StopApplication
  ; The user's data on request: settings and secure-store entries. The
  ; application removes them itself (it knows where they are): elevated, in a
  ; folder the user's own programs can change, it follows no link or junction
  ; and removes only the files it writes. This script removes no folder of
  ; the user's (RMDir below is never recursive, and only in Program Files).
  ${GetParameters} $1
  ClearErrors
  ${GetOptions} $1 "/REMOVEUSERDATA" $2
  IfErrors 0 forget
  MessageBox MB_YESNO|MB_ICONQUESTION "Also remove your ${NAME} settings and the sign-in it keeps on this computer?" /SD IDNO IDNO kept
  forget:
    IfFileExists "$INSTDIR\${EXE}" 0 kept
    ClearErrors
    ExecWait '"$INSTDIR\${EXE}" --forget-user-data' $0
    IfErrors +2 0
    StrCmp $0 0 kept
      DetailPrint "Some of your ${NAME} data was not removed (answer $0)"
  kept:
  ; Always: the program, its shortcut (the one that carries the
  ; AppUserModelID) and the Run value of the account that uninstalls (HKCU).
  DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
  Delete "$SMPROGRAMS\${NAME}.lnk"
  !insertmacro RemoveInstalledFiles
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
