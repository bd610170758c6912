#!/usr/bin/env bash
# Builds render_kit and renders every kit component, both palettes, right to
# left, to PNG files (default out/kit). Usage: render_kit.sh [out-dir] [scene...]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build="${QUELBOR_BUILD_DIR:-$here/build}"
[ -f "$build/build.ninja" ] || cmake -S "$here" -B "$build" -G Ninja -DQUELBOR_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j4 --target render_kit
out="${1:-$here/out/kit}"
shift || true
QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software "$build/tools/render_kit/render_kit" "$out" "$@"
