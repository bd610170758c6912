#!/usr/bin/env bash
# Gathers the Windows application into one folder that runs as it is: the two
# programs, the Qt libraries they load, the plugins (platform, style, image
# formats, SVG icons, Schannel TLS, network information) and the QML modules
# the application's QML imports, with the libraries each of those loads in
# turn, and a qt.conf that points Qt at them. Qt 6.4 has no deployment for
# cross builds.
#   deploy.sh OUT QT_PREFIX QML_SOURCES program.exe...
set -euo pipefail
out=$1 qt=$2 qml_src=$3
shift 3
triple=x86_64-w64-mingw32
objdump=$triple-objdump
rm -rf "$out"
mkdir -p "$out"

# Where a DLL that a program names may come from: the Qt build, then the
# compiler's runtime. Anything else is Windows' own.
gcc_dir=$(dirname "$($triple-gcc-posix -print-libgcc-file-name)")
search=("$qt/bin" "$gcc_dir" "/usr/$triple/lib" "/usr/$triple/bin")
declare -A copied=()
copy_dependencies() { # a PE file: the DLLs it imports, recursively, into $out
  local dll name path
  while read -r name; do
    dll=${name,,}
    [ -n "${copied[$dll]:-}" ] && continue
    copied[$dll]=1
    path=$(find "${search[@]}" -maxdepth 1 -type f -iname "$dll" -print -quit 2>/dev/null)
    [ -n "$path" ] || continue # a system library
    cp "$path" "$out/"
    # Debian's runtime libraries carry their debugging sections.
    $triple-strip --strip-debug "$out/${path##*/}"
    copy_dependencies "$path"
  done < <($objdump -p "$1" | sed -n 's/^\s*DLL Name: //p')
}

for exe in "$@"; do
  cp "$exe" "$out/"
  copy_dependencies "$exe"
done

plugins=(
  platforms/qwindows.dll
  styles/qwindowsvistastyle.dll
  imageformats/qsvg.dll imageformats/qico.dll imageformats/qgif.dll imageformats/qjpeg.dll
  iconengines/qsvgicon.dll
  tls/qschannelbackend.dll
  networkinformation/qnetworklistmanager.dll
)
for p in "${plugins[@]}"; do
  [ -f "$qt/plugins/$p" ] || { echo "deploy: $qt/plugins/$p is missing (skipped)" >&2; continue; }
  mkdir -p "$out/plugins/$(dirname "$p")"
  cp "$qt/plugins/$p" "$out/plugins/$p"
  copy_dependencies "$qt/plugins/$p"
done

# The QML modules the application's QML imports, and those they import, as
# this machine's qmlimportscanner finds them in the Windows Qt. Each module's
# own folder only: a module's sub-folders are modules of their own.
scanner=/usr/lib/qt6/libexec/qmlimportscanner
[ -x "$scanner" ] || { echo "deploy: $scanner is missing (qt6-declarative-dev-tools)" >&2; exit 1; }
"$scanner" -rootPath "$qml_src" -importPath "$qt/qml" >"$out/.imports.json"
mapfile -t modules < <(python3 - "$out/.imports.json" "$qt/qml" <<'EOF'
import json, os, sys
qml = os.path.realpath(sys.argv[2])
for m in json.load(open(sys.argv[1])):
    p = m.get("path")
    if m.get("type") == "module" and p and os.path.realpath(p).startswith(qml + os.sep):
        print(os.path.relpath(os.path.realpath(p), qml))
EOF
)
rm -f "$out/.imports.json"
((${#modules[@]})) || { echo "deploy: no QML module found under $qt/qml" >&2; exit 1; }
for m in $(printf '%s\n' "${modules[@]}" | sort -u); do
  mkdir -p "$out/qml/$m"
  find "$qt/qml/$m" -maxdepth 1 -type f ! -name '*.debug' -exec cp {} "$out/qml/$m/" \;
  for dll in "$out/qml/$m"/*.dll; do
    [ -f "$dll" ] && copy_dependencies "$dll"
  done
done

cat >"$out/qt.conf" <<'EOF'
[Paths]
Prefix = .
Plugins = plugins
QmlImports = qml
EOF
echo "deploy: $out ($(du -sh "$out" | cut -f1), ${#modules[@]} QML modules)"
