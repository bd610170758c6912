#!/usr/bin/env bash
# Compiles every Windows-only source outside the application (the helper and its
# libraries: no Qt) with mingw-w64 (-fsyntax-only); windows_app_syntax.sh checks
# the application's.
set -euo pipefail
cxx=$1; top=$2
cd "$top"
mapfile -t files < <(git ls-files '*_win.cpp' ':!app/' 2>/dev/null || find . -name '*_win.cpp' -not -path './app/*')
# The header-only libraries the Windows build copies from this machine, and
# nothing else of /usr/include.
hdr=$(mktemp -d); trap 'rm -rf "$hdr"' EXIT
for h in asio asio.hpp nlohmann; do [ -e "/usr/include/$h" ] && ln -s "/usr/include/$h" "$hdr/$h"; done
printf '%s\0' "${files[@]}" |
  xargs -0 -P "$(nproc)" -I{} "$cxx" -std=c++20 -fsyntax-only -Wall -Wextra -I"$top" -isystem "$hdr" -DWIN32_LEAN_AND_MEAN {}
echo "windows syntax: ${#files[@]} files"
