#!/usr/bin/env bash
# The installer (cmake/windows/installer.nsi) over a stand-in application
# folder, installed and uninstalled silently under Wine: the files land in
# Program Files (a /D= elsewhere is not taken) with the Start-menu shortcut and
# the uninstall entry. The uninstaller starts the application with
# --restore-and-quit and acts on its answer: a failed restore (2) or a
# connection held by another account (4) changes nothing and ends nothing (the
# running copy keeps answering DNS); a done one (0) ends the running copy
# (Wine's taskkill has no /T), asks the application to forget the user's data
# with /REMOVEUSERDATA, removes the Run value, the shortcut, the entry and
# every installed file, and leaves a file it did not install (and its folder).
#   windows_installer.sh TREE WORK WINE64
set -euo pipefail
top=$1 work=$(realpath -m "$2") wine=$3
rm -rf "$work"
mkdir -p "$work/app/plugins/platforms" "$work/app/qml/QtQuick"
fail() { echo "windows installer: $*" >&2; exit 1; }

# The stand-in: "--instance" runs until it is ended, as a running copy would;
# "--restore-and-quit" and "--forget-user-data" add their command line to the
# file QUELBOR_TEST_MARK names and exit with the next code of the file
# QUELBOR_TEST_CODES names (one a line; 0 when none is left).
cat >"$work/stand_in.c" <<'EOF'
#include <stdio.h>
#include <string.h>
#include <windows.h>
static int nextCode(void) {
    char path[MAX_PATH], rest[4096] = "";
    int code = 0;
    if (!GetEnvironmentVariableA("QUELBOR_TEST_CODES", path, sizeof path))
        return 0;
    FILE* f = fopen(path, "r");
    if (!f)
        return 0;
    if (fscanf(f, "%d\n", &code) != 1)
        code = 0;
    size_t n = fread(rest, 1, sizeof rest - 1, f);
    rest[n] = 0;
    fclose(f);
    if ((f = fopen(path, "w"))) {
        fputs(rest, f);
        fclose(f);
    }
    return code;
}
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command, int show) {
    char mark[MAX_PATH];
    (void)instance, (void)previous, (void)show;
    if (strstr(command, "--instance")) {
        Sleep(INFINITE);
        return 0;
    }
    if ((strstr(command, "--restore-and-quit") || strstr(command, "--forget-user-data")) &&
        GetEnvironmentVariableA("QUELBOR_TEST_MARK", mark, sizeof mark)) {
        FILE* f = fopen(mark, "a");
        if (f) {
            fprintf(f, "%s\n", command);
            fclose(f);
        }
        return nextCode();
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
export QUELBOR_TEST_MARK="Z:$work/restore-called" QUELBOR_TEST_CODES="Z:$work/codes"
"$wine" wineboot --init >/dev/null 2>&1
c="$WINEPREFIX/drive_c"
dir="$c/Program Files/Quelbor DNS" link="$c/ProgramData/Microsoft/Windows/Start Menu/Programs/Quelbor DNS.lnk"
exe='C:\Program Files\Quelbor DNS\quelbor_dns.exe' uninstaller='C:\Program Files\Quelbor DNS\uninstall.exe'
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\QuelborDNS'
reg_has() { "$wine" reg query "$1" ${2:+/v "$2"} >/dev/null 2>&1; }
calls() { grep -c -e "$1" "$work/restore-called" 2>/dev/null || true; }

"$wine" "$work/quelbor_dns-1.0.0-setup.exe" /S '/D=C:\users\Public\Quelbor'
for f in quelbor_dns.exe kestrivon-win.exe uninstall.exe plugins/platforms/qwindows.dll qml/QtQuick/qmldir; do
  [ -f "$dir/$f" ] || fail "$f is not installed"
done
[ ! -e "$c/users/Public/Quelbor" ] || fail "installed into a folder outside Program Files"
[ -f "$link" ] || fail "no Start-menu shortcut"
reg_has "$uninstall_key" DisplayName || fail "no uninstall entry"

"$wine" reg add "$run_key" /v QuelborDNS /d "\"$exe\" --minimised" /f >/dev/null 2>&1
reg_has "$run_key" QuelborDNS || fail "the Run value could not be set up"
echo "the user's" >"$dir/notes.txt"

# A running copy, as the user's would be.
"$wine" "$exe" --instance &
copy=$!
trap 'kill $copy 2>/dev/null || true' EXIT
for _ in $(seq 30); do
  "$wine" tasklist 2>/dev/null | grep -qi quelbor_dns.exe && break
  sleep 1
done

# Refused answers: the uninstaller ends nothing and removes nothing. It runs
# in place (_?=, waited for), from a batch file: _? must reach it unquoted.
printf '"%s" /S /REMOVEUSERDATA _?=C:\\Program Files\\Quelbor DNS\r\nexit /b %%errorlevel%%\r\n' \
  "$uninstaller" >"$work/in_place.bat"
for code in 2 4; do
  rm -f "$work/restore-called"
  echo "$code" >"$work/codes"
  status=0
  "$wine" cmd /c "Z:${work//\//\\}\\in_place.bat" >/dev/null 2>&1 || status=$?
  [ "$status" != 0 ] || fail "answer $code: the uninstaller said it succeeded"
  [ "$(calls --restore-and-quit)" = 1 ] || fail "answer $code: --restore-and-quit was not asked once"
  [ "$(calls --forget-user-data)" = 0 ] || fail "answer $code: the user's data was removed"
  kill -0 $copy 2>/dev/null || fail "answer $code: the running copy was ended"
  [ -f "$dir/quelbor_dns.exe" ] && [ -f "$link" ] || fail "answer $code: files were removed"
  reg_has "$run_key" QuelborDNS || fail "answer $code: the Run value was removed"
done

# Done: the copy is ended, then everything goes. The uninstaller runs on from
# a copy of itself: wait for its work.
rm -f "$work/restore-called" "$work/codes"
"$wine" "$uninstaller" /S /REMOVEUSERDATA
for _ in $(seq 60); do
  [ -f "$dir/uninstall.exe" ] || [ -f "$link" ] || break
  sleep 1
done
for _ in $(seq 30); do
  kill -0 $copy 2>/dev/null || break
  sleep 1
done
! kill -0 $copy 2>/dev/null || fail "the running copy was not ended"
"$(dirname "$wine")/wineserver" -w 2>/dev/null || true
[ "$(calls --restore-and-quit)" -ge 1 ] || fail "the application was not started with --restore-and-quit"
[ "$(calls --forget-user-data)" = 1 ] || fail "the application was not asked to forget the user's data"
head -n1 "$work/restore-called" | grep -q -e --restore-and-quit || fail "the data went before the DNS settings"
for f in quelbor_dns.exe kestrivon-win.exe uninstall.exe plugins qml; do
  [ ! -e "$dir/$f" ] || fail "$f was left behind"
done
[ -f "$dir/notes.txt" ] || fail "a file the installer did not put there was removed"
[ ! -f "$link" ] || fail "the shortcut was left behind"
! reg_has "$run_key" QuelborDNS || fail "the Run value was left behind"
! reg_has "$uninstall_key" || fail "the uninstall entry was left behind"
echo "windows installer: installed and uninstalled"
