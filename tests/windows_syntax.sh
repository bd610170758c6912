#!/usr/bin/env bash
# Compiles every Windows-only source outside the application (the helper and its
# libraries: no Qt) with mingw-w64 (-fsyntax-only); windows_app_syntax.sh checks
# the application's.
#   windows_syntax.sh CXX TOP [FOLDER...]
# Sources under the FOLDERs (relative to TOP) are left out: the Windows build of
# the same run (windows_build) compiles them for real, with the same -Wall
# -Wextra and against the libraries they ship with, and fails on any error;
# checking them here as well cost one to two minutes of a two-core CI
# machine's CPU time and caught nothing that build does not.
set -euo pipefail
cxx=$1; top=$2
shift 2
cd "$top"
mapfile -t all < <(git ls-files '*_win.cpp' ':!app/' 2>/dev/null || find . -name '*_win.cpp' -not -path './app/*' | sed 's|^\./||')
files=() skipped=0
for f in "${all[@]}"; do
  for d in "$@"; do
    [[ $f == "$d"/* ]] && { skipped=$((skipped + 1)); continue 2; }
  done
  files+=("$f")
done
# The header-only libraries the Windows build copies from this machine, and
# nothing else of /usr/include.
hdr=$(mktemp -d); trap 'rm -rf "$hdr"' EXIT
for h in asio asio.hpp nlohmann; do [ -e "/usr/include/$h" ] && ln -s "/usr/include/$h" "$hdr/$h"; done
if ((${#files[@]})); then
  printf '%s\0' "${files[@]}" |
    xargs -0 -P "$(nproc)" -I{} "$cxx" -std=c++20 -fsyntax-only -Wall -Wextra -I"$top" -isystem "$hdr" -DWIN32_LEAN_AND_MEAN {}
fi
echo "windows syntax: ${#files[@]} files checked, $skipped left to the Windows build (${*:-none})"
