#!/usr/bin/env bash
# scripts/windows --seed against small made-up Qt archives in a third-party
# folder of its own, with a cache of its own (XDG_CACHE_HOME): an archive
# whose checksum is not its SHA256SUMS line, one with no line, one built under
# another key, from another qt6-base, with another stage, or with another
# toolchain file is refused with its reason and leaves nothing in the cache;
# one that is what this machine would build is taken, its paths rewritten
# from where it was built to this cache, and --check then passes.
#   windows_seed.sh TREE WORK
set -euo pipefail
top=$1 work=$(realpath -m "$2")
rm -rf "$work"
mkdir -p "$work/third" "$work/cache/quelbor/windows/src"
export XDG_CACHE_HOME="$work/cache" QUELBOR_THIRD_PARTY="$work/third"
root="$work/cache/quelbor/windows"
fail() { echo "windows seed: $*" >&2; exit 1; }

# The upstream sources are named by their SHA256SUMS lines only; the qt6-base
# source package by the .dsc recorded in the cache (no registry asked).
for f in qtsvg-everywhere-src-6.4.2.tar.xz qtkeychain-0.13.2.tar.gz \
  qtdeclarative-everywhere-src-6.4.2.tar.xz qcoro-0.8.0.tar.gz; do
  printf '%s  %s\n' "$(printf '%s' "$f" | sha256sum | cut -d' ' -f1)" "$f" >>"$work/third/SHA256SUMS"
done
dsc_name=qt6-base_6.4.2+dfsg-10.dsc
printf 'Source: qt6-base\nVersion: 6.4.2+dfsg-10\n' >"$work/dsc"
printf '%s  ./%s\n' "$(sha256sum <"$work/dsc" | cut -d' ' -f1)" "$dsc_name" >"$root/src/qt6-base.id"

seed() { # -> status; the output in $work/out
  local status=0
  bash "$top/scripts/windows" --seed >"$work/out" 2>&1 || status=$?
  return $status
}
sums_line() { # file -> a SHA256SUMS line
  printf '%s  %s\n' "$(sha256sum <"$work/third/$1" | cut -d' ' -f1)" "$1"
}
expect_refused() { # case reason-pattern
  local status=0
  seed || status=$?
  [ "$status" != 0 ] || fail "$1: taken ($(cat "$work/out"))"
  grep -q -e "is not used: $2" "$work/out" || fail "$1: no reason like '$2' in: $(cat "$work/out")"
  echo "$1: $(grep -e "is not used: " "$work/out")"
  ! compgen -G "$root/qt-*" >/dev/null || fail "$1: something was put in the cache"
  ! compgen -G "$root/.seed.*" >/dev/null || fail "$1: its unpacked files were left"
}
clear_third() {
  rm -f "$work/third"/qt-windows-*.tar.xz
  sed -i '/qt-windows-/d' "$work/third/SHA256SUMS"
}

# An archive as scripts/windows --qt-only leaves its cache, built at OLD.
old=/home/builder/.cache/quelbor/windows
pack() { # key dsc-file stages-file toolchain-file -> third/qt-windows-6.4.2-KEY.tar.xz
  local key=$1 d="$work/pack"
  rm -rf "$d"
  mkdir -p "$d/qt-$key/prefix/lib/cmake/Qt6BuildInternals" "$d/qt-$key/prefix/lib/cmake/Qt6" \
    "$d/qt-$key/prefix/bin" "$d/qt-$key/stages" "$d/src/qt6-base"
  cp "$2" "$d/src/qt6-base/$dsc_name"
  while read -r name k; do echo "$k" >"$d/qt-$key/stages/$name"; done <"$3"
  cp "$4" "$d/qt-$key/toolchain.cmake"
  printf '    set(qtbi_orig_prefix "%s/qt-%s/prefix")\n' "$old" "$key" \
    >"$d/qt-$key/prefix/lib/cmake/Qt6BuildInternals/QtBuildInternalsExtra.cmake"
  printf 'set(__qt_initially_configured_toolchain_file "%s/qt-%s/toolchain.cmake")\n' "$old" "$key" \
    >"$d/qt-$key/prefix/lib/cmake/Qt6/qt.toolchain.cmake"
  printf '[Paths]\nPrefix=../\nHostPrefix=../../../../../../../../usr\nHostData=..%s/qt-%s/prefix\n' "$old" "$key" \
    >"$d/qt-$key/prefix/bin/target_qt.conf"
  tar -cJf "$work/third/qt-windows-6.4.2-$key.tar.xz" -C "$d" "qt-$key" src
}

# 1. Built under another key (its name says so).
toolchain="$top/cmake/windows/toolchain-mingw64.cmake"
printf 'qtbase 0123456789abcdef\n' >"$work/stages"
pack 0123456789abcdef "$work/dsc" "$work/stages" "$toolchain"
sums_line qt-windows-6.4.2-0123456789abcdef.tar.xz >>"$work/third/SHA256SUMS"
expect_refused "another key" "it was built under the key 0123456789abcdef; this machine builds its Qt under "
key=$(sed -n 's/.*this machine builds its Qt under \([0-9a-f]\{16\}\) .*/\1/p' "$work/out")
[ -n "$key" ] || fail "the refusal names no key of this machine: $(cat "$work/out")"

# This machine's stage keys, as --check finds them missing one by one: the
# stages of a whole archive are learnt from the refusals below.
printf 'qtbase %s\n' "$key" >"$work/stages"
learn_stages() {
  local name want
  for _ in 1 2 3 4 5; do
    clear_third
    pack "$key" "$work/dsc" "$work/stages" "$toolchain"
    sums_line "qt-windows-6.4.2-$key.tar.xz" >>"$work/third/SHA256SUMS"
    ! seed || return 0
    read -r name want < <(sed -n 's/.*its stage \([a-z]*\) (missing) is not the one this machine builds (\([0-9a-f]*\)).*/\1 \2/p' "$work/out")
    [ -n "$want" ] || fail "the refusal names no missing stage: $(cat "$work/out")"
    echo "$name $want" >>"$work/stages"
  done
  fail "the stages were never all found"
}
# 2. A stage missing or another: refused (the first round of learning).
clear_third
pack "$key" "$work/dsc" "$work/stages" "$toolchain"
sums_line "qt-windows-6.4.2-$key.tar.xz" >>"$work/third/SHA256SUMS"
expect_refused "a stage missing" "its stage qtsvg (missing) is not the one this machine builds"
learn_stages
[ "$(wc -l <"$work/stages")" = 5 ] || fail "five stages expected: $(cat "$work/stages")"
rm -rf "${root:?}"/qt-*

# 3. The checksum is not its SHA256SUMS line.
clear_third
pack "$key" "$work/dsc" "$work/stages" "$toolchain"
printf '%s  qt-windows-6.4.2-%s.tar.xz\n' "$(printf other | sha256sum | cut -d' ' -f1)" "$key" >>"$work/third/SHA256SUMS"
expect_refused "wrong checksum" "its checksum [0-9a-f]* is not the one in "
# 4. No line at all.
sed -i '/qt-windows-/d' "$work/third/SHA256SUMS"
expect_refused "no checksum" "it has no line in "
# 5. Built from another qt6-base.
printf 'Source: qt6-base\nVersion: 6.4.2+dfsg-11\n' >"$work/other.dsc"
clear_third
pack "$key" "$work/other.dsc" "$work/stages" "$toolchain"
sums_line "qt-windows-6.4.2-$key.tar.xz" >>"$work/third/SHA256SUMS"
expect_refused "another qt6-base" "it was built from qt6-base_6.4.2+dfsg-10.dsc (sha256 [0-9a-f]*); this machine builds from "
# 6. Another stage key.
sed 's/^qtdeclarative .*/qtdeclarative 00000000deadbeef/' "$work/stages" >"$work/other-stages"
clear_third
pack "$key" "$work/dsc" "$work/other-stages" "$toolchain"
sums_line "qt-windows-6.4.2-$key.tar.xz" >>"$work/third/SHA256SUMS"
expect_refused "another stage" "its stage qtdeclarative (00000000deadbeef) is not the one"
# 7. Another toolchain file.
{ cat "$toolchain"; echo "# changed"; } >"$work/other-toolchain.cmake"
clear_third
pack "$key" "$work/dsc" "$work/stages" "$work/other-toolchain.cmake"
sums_line "qt-windows-6.4.2-$key.tar.xz" >>"$work/third/SHA256SUMS"
expect_refused "another toolchain" "its toolchain.cmake is not this tree's"

# 8. What this machine would build: taken, its paths now this cache's.
clear_third
pack "$key" "$work/dsc" "$work/stages" "$toolchain"
sums_line "qt-windows-6.4.2-$key.tar.xz" >>"$work/third/SHA256SUMS"
seed || fail "not taken: $(cat "$work/out")"
q="$root/qt-$key"
grep -qF "set(qtbi_orig_prefix \"$q/prefix\")" "$q/prefix/lib/cmake/Qt6BuildInternals/QtBuildInternalsExtra.cmake" ||
  fail "the prefix was not rewritten"
grep -qF "\"$q/toolchain.cmake\"" "$q/prefix/lib/cmake/Qt6/qt.toolchain.cmake" || fail "the toolchain path was not rewritten"
! grep -rqF "$old" "$q" || fail "a file still names $old"
# From prefix/bin up to / and down to this machine's Qt.
ups=$(printf '../%.0s' $(seq "$(tr -cd / <<<"$q/prefix/bin" | wc -c)"))
[ "$(realpath -m "$q/prefix/bin/${ups}usr")" = /usr ] || fail "the walk up is wrong"
grep -qxF "HostPrefix=${ups}usr" "$q/prefix/bin/target_qt.conf" || fail "HostPrefix: $(grep HostPrefix "$q/prefix/bin/target_qt.conf")"
grep -qxF "HostData=..$q/prefix" "$q/prefix/bin/target_qt.conf" || fail "HostData was not rewritten"
bash "$top/scripts/windows" --check >"$work/out" 2>&1 || fail "--check after the seed: $(cat "$work/out")"
# Seeded once: a second run takes nothing again.
seed || fail "a second --seed failed: $(cat "$work/out")"
grep -q "every stage in the cache" "$work/out" || fail "a second --seed: $(cat "$work/out")"
echo "windows seed: refused seven, took one"
