#!/usr/bin/env bash
# Compiles every Windows-only source that needs no Qt with mingw-w64 (-fsyntax-only).
set -euo pipefail
cxx=$1; top=$2
cd "$top"
mapfile -t files < <(git ls-files '*_win.cpp' 2>/dev/null || find . -name '*_win.cpp')
checked=0
# The header-only libraries the Windows build copies from this machine, and
# nothing else of /usr/include.
hdr=$(mktemp -d); trap 'rm -rf "$hdr"' EXIT
for h in asio asio.hpp nlohmann; do [ -e "/usr/include/$h" ] && ln -s "/usr/include/$h" "$hdr/$h"; done
for f in "${files[@]}"; do
  [ -f "$f" ] || continue
  grep -qE '#include <(Q|q)[A-Za-z]' "$f" && continue
  "$cxx" -std=c++20 -fsyntax-only -Wall -Wextra -I"$top" -isystem "$hdr" -DWIN32_LEAN_AND_MEAN "$f"
  checked=$((checked + 1))
done
echo "windows syntax: $checked files"
