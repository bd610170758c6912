#!/usr/bin/env bash
# Builds kestrivon-win.exe in BUILD, a CMake build folder of its own (the
# libraries once, the helper every time), and prepares the Wine prefix that
# the tests run it in (BUILD/wine).
#   build.sh BUILD [jobs]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath -m "$1") jobs=${2:-3}
cmake -S "$here" -B "$build" -G Ninja -DQUELBOR_WIN_JOBS="$jobs" >/dev/null
cmake --build "$build"
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
if [ -x "$wine" ] && [ ! -f "$build/wine/system.reg" ]; then
  WINEPREFIX="$build/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" "$wine" wineboot --init >/dev/null 2>&1
fi
echo "windows build: $build/kestrivon-win.exe"
