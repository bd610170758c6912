#!/usr/bin/env bash
# The installer (cmake/windows/installer.nsi) over a stand-in application
# folder, installed and uninstalled silently under Wine: the files land in
# Program Files with the Start-menu shortcut and the uninstall entry; the
# uninstaller starts the application with --restore-and-quit, removes the Run
# value, the shortcut, the entry and every installed file, and leaves a file
# it did not install (and so the folder that holds it).
#   windows_installer.sh TREE WORK WINE64
set -euo pipefail
top=$1 work=$(realpath -m "$2") wine=$3
rm -rf "$work"
mkdir -p "$work/app/plugins/platforms" "$work/app/qml/QtQuick"
fail() { echo "windows installer: $*" >&2; exit 1; }

# The stand-in notes the restore-and-quit start in the file QUELBOR_TEST_MARK names.
cat >"$work/stand_in.c" <<'EOF'
#include <stdio.h>
#include <string.h>
#include <windows.h>
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command, int show) {
    char mark[MAX_PATH];
    (void)instance, (void)previous, (void)show;
    if (strstr(command, "--restore-and-quit") && GetEnvironmentVariableA("QUELBOR_TEST_MARK", mark, sizeof mark)) {
        FILE* f = fopen(mark, "w");
        if (f) {
            fputs(command, f);
            fclose(f);
        }
    }
    return 0;
}
EOF
x86_64-w64-mingw32-gcc-posix -O2 -mwindows "$work/stand_in.c" -o "$work/app/quelbor_dns.exe"
cp "$work/app/quelbor_dns.exe" "$work/app/kestrivon-win.exe"
echo plugin >"$work/app/plugins/platforms/qwindows.dll"
echo "module QtQuick" >"$work/app/qml/QtQuick/qmldir"
bash "$top/cmake/windows/installed_files.sh" "$work/app" >"$work/files.nsh"
makensis -V2 -DAPP_DIR="$work/app" -DFILES="$work/files.nsh" -DVERSION=1.0.0 \
  -DOUT="$work/quelbor_dns-1.0.0-setup.exe" "$top/cmake/windows/installer.nsi"

export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export QUELBOR_TEST_MARK="Z:$work/restore-called"
"$wine" wineboot --init >/dev/null 2>&1
c="$WINEPREFIX/drive_c"
dir="$c/Program Files/Quelbor DNS" link="$c/ProgramData/Microsoft/Windows/Start Menu/Programs/Quelbor DNS.lnk"
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\QuelborDNS'
reg_has() { "$wine" reg query "$1" ${2:+/v "$2"} >/dev/null 2>&1; }

"$wine" "$work/quelbor_dns-1.0.0-setup.exe" /S
for f in quelbor_dns.exe kestrivon-win.exe uninstall.exe plugins/platforms/qwindows.dll qml/QtQuick/qmldir; do
  [ -f "$dir/$f" ] || fail "$f is not installed"
done
[ -f "$link" ] || fail "no Start-menu shortcut"
reg_has "$uninstall_key" DisplayName || fail "no uninstall entry"

"$wine" reg add "$run_key" /v QuelborDNS /d '"C:\Program Files\Quelbor DNS\quelbor_dns.exe" --minimised' /f >/dev/null 2>&1
reg_has "$run_key" QuelborDNS || fail "the Run value could not be set up"
echo "the user's" >"$dir/notes.txt"
rm -f "$work/restore-called"

# The uninstaller runs on from a copy of itself: wait for its work.
"$wine" "C:\\Program Files\\Quelbor DNS\\uninstall.exe" /S
for _ in $(seq 60); do
  [ -f "$dir/uninstall.exe" ] || [ -f "$link" ] || break
  sleep 1
done
"$(dirname "$wine")/wineserver" -w 2>/dev/null || true
[ -f "$work/restore-called" ] || fail "the application was not started with --restore-and-quit"
for f in quelbor_dns.exe kestrivon-win.exe uninstall.exe plugins qml; do
  [ ! -e "$dir/$f" ] || fail "$f was left behind"
done
[ -f "$dir/notes.txt" ] || fail "a file the installer did not put there was removed"
[ ! -f "$link" ] || fail "the shortcut was left behind"
! reg_has "$run_key" QuelborDNS || fail "the Run value was left behind"
! reg_has "$uninstall_key" || fail "the uninstall entry was left behind"
echo "windows installer: installed and uninstalled"
