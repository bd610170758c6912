#!/bin/sh
# The helper's clean start under Wine: the program it starts sees the
# machine's environment only, with none of the planted COR_* profiler, user
# PATH entry or user module path that a start of the same program without it
# sees; and a program outside the system's folder is not started.
# Usage: windows_clean_start.sh WINE64 KESTRIVON_WIN_EXE WORK_DIR
set -eu
wine=$1 helper=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
out=$("$wine" winepath -w "$work" | tr -d '\r')
export COR_ENABLE_PROFILING=1 COR_PROFILER='{0badc0de-0000-0000-0000-000000000000}'
export COR_PROFILER_PATH='C:\users\planted\profiler.dll' PSModulePath='C:\users\planted\Modules'
export WINEPATH='C:\users\planted\bin' # Wine's way to a user PATH entry
"$wine" 'C:\windows\system32\cmd.exe' /c "set > $out\\plain.txt"
"$wine" "$helper" clean-start 'C:\windows\system32\cmd.exe' /c "set > $out\\clean.txt"
fail=0
grep -qi 'planted' "$work/plain.txt" && grep -qi '^COR_ENABLE_PROFILING=1' "$work/plain.txt" ||
  { echo "the planted variables did not reach a plain start: the check proves nothing"; fail=1; }
if grep -i -E '^COR_|planted' "$work/clean.txt"; then
  echo "the clean start passed the user's variables on"; fail=1
fi
for want in '^Path=C:\\windows\\system32;' '^TEMP=C:\\windows\\Temp' '^SystemRoot=' '^ComSpec=' '^PATHEXT='; do
  grep -qi -E "$want" "$work/clean.txt" || { echo "missing: $want"; fail=1; }
done
set +e
"$wine" "$helper" clean-start 'C:\users\planted\evil.exe'
code=$?
set -e
[ "$code" -eq 126 ] || { echo "a program outside the system folder: exit $code, not refused (126)"; fail=1; }
[ "$fail" -eq 0 ] && echo "clean start: the machine's environment only"
rm -rf "$work"
exit "$fail"
