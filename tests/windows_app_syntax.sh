#!/usr/bin/env bash
# Compiles the application's Windows-only sources (those that use Qt) with
# mingw-w64 against this machine's Qt and QCoro headers (-fsyntax-only), so
# they cannot rot unseen here. Arguments: the compiler, the tree, then the
# include folders (a CMake list).
set -euo pipefail
cxx=$1; top=$2; IFS=';' read -r -a dirs <<< "$3"
cd "$top"
# The macros the Windows build has (Qt's UNICODE and _UNICODE), and no
# WIN32_LEAN_AND_MEAN: the build does not define it, so <windows.h> brings in
# all of its headers there (winsock, ole2 and its "interface" macro) too.
flags=(-std=c++20 -fsyntax-only -Wall -Wextra -Werror -DUNICODE -D_UNICODE -I"$top")
# Qt's Linux headers declare exports for another platform: a Windows-only warning.
flags+=(-Wno-attributes)
# Never the system's own include folder or Linux's platform definitions.
declare -A seen=()
for d in "${dirs[@]}"; do
  case "$d" in ''|/usr/include|/usr/local/include|*/mkspecs/*) continue ;; esac
  [ -n "${seen[$d]:-}" ] && continue
  seen[$d]=1; flags+=(-isystem "$d")
done
mapfile -t files < <(git ls-files 'app/*_win.cpp' 2>/dev/null || find app -name '*_win.cpp')
printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -I{} "$cxx" "${flags[@]}" {}
echo "windows app syntax: ${#files[@]} files"
