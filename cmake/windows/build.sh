#!/usr/bin/env bash
# Builds kestrivon-win.exe in BUILD, a CMake build folder of its own (the
# libraries once, the helper every time), and prepares the Wine prefix that
# the tests run it in (BUILD/wine). With --deps-only it stops once BUILD/deps
# holds the libraries (scripts/windows builds the helper with the application).
#   build.sh [--deps-only] BUILD [jobs, default: the machine's cores]
# QUELBOR_DEBUG_INFO (full or lines, as for the main build) sets the helper's
# debug information.
# The built libraries (BUILD/deps) are also kept in a cache outside the build
# folder, QUELBOR_WIN_CACHE (default ${XDG_CACHE_HOME:-~/.cache}/quelbor/windows-deps;
# "none" turns it off), keyed by the source packages, the cross toolchain and
# the recipe, so a fresh clone builds only the helper.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
deps_only=0
[ "${1:-}" = --deps-only ] && { deps_only=1; shift; }
build=$(realpath -m "$1") jobs=${2:-$(nproc)}
cache=${QUELBOR_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quelbor/windows-deps}
deps="$build/deps"
mkdir -p "$build"

# What the libraries are made of: the .dsc of each source package (its
# version and checksum), the toolchain's and CMake's versions, and the files
# of the recipe (deps.cmake, the toolchain file and the libraries' own CMake
# recipes). Nothing of the helper itself.
key_text() {
  bash "$here/fetch_sources.sh" --uris "$build/apt" libsodium libb2 lwip nghttp2
  local p
  for p in gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev \
    binutils-mingw-w64-x86-64 cmake; do
    dpkg-query -W -f='${Package} ${Version}\n' "$p" 2>/dev/null || echo "$p ?"
  done
  x86_64-w64-mingw32-gcc-posix --version | sed -n 1p
  (cd "$top" && find cmake/lwip cmake/windows/libsodium cmake/windows/libb2 cmake/windows/nghttp2 cmake/windows/deps.cmake \
    cmake/windows/toolchain-mingw64.cmake \
    -type f ! -name lwip.cmake -print0 | sort -z | xargs -0 sha256sum)
}

# Copies a deps folder built under the path OLD into NEW; the pkg-config
# files name their prefix.
copy_deps() { # from old new
  local from=$1 old=$2 new=$3
  rm -rf "$new.part"
  cp -a "$from" "$new.part"
  if [ "$old" != "$new" ]; then
    local esc_old esc_new
    esc_old=$(printf '%s' "$old" | sed 's/[][\.*^$|/]/\\&/g')
    esc_new=$(printf '%s' "$new" | sed 's/[\&|/]/\\&/g')
    { grep -rlIF -- "$old" "$new.part" || true; } | while IFS= read -r f; do sed -i "s/$esc_old/$esc_new/g" "$f"; done
  fi
  rm -rf "$new"
  mv "$new.part" "$new"
}

key="" entry="" ready=OFF
if [ "$cache" != none ]; then
  if text=$(key_text); then
    key=$(printf '%s\n' "$text" | sha256sum | cut -c1-24)
    entry="$cache/$key"
  else
    echo "windows build: could not tell the source packages' versions; building the libraries without the cache" >&2
  fi
fi
if [ -n "$key" ] && [ -f "$deps/.key" ] && [ "$(cat "$deps/.key")" = "$key" ]; then
  ready=ON
elif [ -n "$key" ] && [ -f "$entry/complete" ]; then
  echo "windows build: the libraries from the cache ($entry)"
  copy_deps "$entry/deps" "$(cat "$entry/prefix")" "$deps"
  echo "$key" >"$deps/.key"
  touch "$entry"
  ready=ON
else
  # Nothing here was built from these sources with this recipe (or a build
  # was cut short): the libraries start over.
  rm -rf "$deps" "$build/stamp"/{sources,libsodium,libb2,lwip,nghttp2} "$build/build"/{libsodium,libb2,lwip,nghttp2}
fi

cmake -S "$here" -B "$build" -G Ninja -DQUELBOR_WIN_JOBS="$jobs" -DQUELBOR_WIN_DEPS_READY=$ready \
  -DQUELBOR_WIN_DEBUG_INFO="${QUELBOR_DEBUG_INFO:-full}" >/dev/null
if [ $ready = OFF ]; then
  cmake --build "$build" --target deps
  if [ -n "$key" ]; then
    echo "$key" >"$deps/.key"
    # Stored whole or not at all (another clone may store the same key at once).
    mkdir -p "$cache"
    tmp=$(mktemp -d "$cache/.new.XXXXXX")
    cp -a "$deps" "$tmp/deps"
    echo "$deps" >"$tmp/prefix"
    printf '%s\n' "$text" >"$tmp/key.txt"
    touch "$tmp/complete"
    mv -T "$tmp" "$entry" 2>/dev/null || rm -rf "$tmp"
    # Keep the three entries used last.
    find "$cache" -mindepth 1 -maxdepth 1 -type d ! -name '.*' -printf '%T@ %p\n' | sort -rn |
      sed -n '4,$p' | cut -d' ' -f2- | while IFS= read -r old; do rm -rf "$old"; done
    echo "windows build: the libraries stored in the cache ($entry)"
  fi
fi
if ((deps_only)); then
  echo "windows build: the libraries in $deps"
  exit 0
fi
cmake --build "$build"

wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
if [ -x "$wine" ] && [ ! -f "$build/wine/system.reg" ]; then
  WINEPREFIX="$build/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" "$wine" wineboot --init >/dev/null 2>&1
fi
echo "windows build: $build/kestrivon-win.exe"
