#!/usr/bin/env bash
# Writes the NSIS macro RemoveInstalledFiles for the folder DIR: a Delete for
# each file and an RMDir for each folder, deepest first, so the uninstaller
# removes only what the installer put there.
#   installed_files.sh DIR > files.nsh
set -euo pipefail
cd "$1"
echo '!macro RemoveInstalledFiles'
find . -type f | sed 's|^\./||; s|/|\\|g' | LC_ALL=C sort | sed 's|.*|  Delete "$INSTDIR\\&"|'
find . -mindepth 1 -type d | sed 's|^\./||; s|/|\\|g' | LC_ALL=C sort -r | sed 's|.*|  RMDir "$INSTDIR\\&"|'
echo '!macroend'
