#!/usr/bin/env bash
# Unpacks Debian's source packages for the Windows build into DEST, through a
# private apt configuration under STATE (the machine's own sources and lists
# stay untouched): the machine's Debian entries, as deb-src. With --uris it
# only prints each package's .dsc with its checksum (what would be unpacked).
#   fetch_sources.sh STATE DEST package...
#   fetch_sources.sh --uris STATE package...
set -euo pipefail
uris=0
[ "$1" = --uris ] && { uris=1; shift; }
state=$1
if ((uris)); then shift; else dest=$2; shift 2; fi
mkdir -p "$state/etc/sources.list.d" "$state/lists/partial" "$state/cache/archives/partial"
: >"$state/etc/sources.list"
found=0
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  grep -q '^Types:.*\bdeb\b' "$f" || continue
  sed 's/^Types:.*/Types: deb-src/' "$f" >"$state/etc/sources.list.d/$(basename "$f")"
  found=1
done
if [ -f /etc/apt/sources.list ]; then
  sed -n 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list >"$state/etc/sources.list"
  [ -s "$state/etc/sources.list" ] && found=1
fi
((found)) || { echo "fetch_sources: no Debian package source configured on this machine" >&2; exit 1; }
apt=(apt-get -q
  -o "Dir::Etc::sourcelist=$state/etc/sources.list"
  -o "Dir::Etc::sourceparts=$state/etc/sources.list.d"
  -o "Dir::State::lists=$state/lists"
  -o "Dir::Cache=$state/cache"
  -o "APT::Sandbox::User=root")
"${apt[@]}" update >"$state/update.log"
if ((uris)); then
  "${apt[@]}" source --print-uris "$@" 2>/dev/null | grep -E "^'[^']*\.dsc' " | cut -d' ' -f2-
  exit "${PIPESTATUS[0]}"
fi
mkdir -p "$dest"
# A run that was cut short leaves half-unpacked folders behind.
find "$dest" -mindepth 1 -maxdepth 1 -exec rm -rf {} +
cd "$dest"
"${apt[@]}" source "$@" >"$state/source.log"
