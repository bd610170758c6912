#!/usr/bin/env bash
# Runs a command inside the one unpacked source folder SRC/NAME-<version>.
#   in_source.sh SRC NAME- command...
set -euo pipefail
src=$1 name=$2
shift 2
dirs=("$src/$name"*/)
[ -d "${dirs[0]}" ] || { echo "in_source: no $name* in $src" >&2; exit 1; }
cd "${dirs[0]}"
exec "$@"
