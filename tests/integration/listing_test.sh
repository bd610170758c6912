#!/usr/bin/env bash
# listed (listing.sh) against listings whose matching line comes first and is
# followed by more than a pipe holds, the shape in which `| grep -q` under
# pipefail reports a present line as missing.
set -euo pipefail
. "$(dirname "$0")/listing.sh"
long() { echo "192.0.2.11 proto static scope link"; seq 1 20000 | sed 's/^/198.18.0.0\/16 metric /'; }
short() { printf '%s\n' "10.77.0.0/24 proto kernel" "192.0.2.11 scope link" "198.18.0.0/16 scope link"; }
broken() { echo "192.0.2.11 scope link"; return 2; }
failures=0
check() { # expected(0|1) description command...
  local want=$1 what=$2 got=0
  shift 2
  "$@" || got=1
  if [ "$got" != "$want" ]; then echo "FAIL: $what (got $got, want $want)"; failures=$((failures + 1)); fi
}
pipeline_finds() { long | grep -q '^192\.0\.2\.11'; }
cannot_run() { listed . /nonexistent/command 2>/dev/null; }
check 1 "the pipeline misses the first of a long listing (the fault listed avoids)" pipeline_finds
check 0 "first line of a long listing" listed '^192\.0\.2\.11' long
check 0 "line in the middle" listed '^192\.0\.2\.11' short
check 0 "last line of a long listing" listed '^198\.18\.0\.0/16 metric 20000$' long
check 1 "no such line" listed '^192\.0\.2\.12' short
check 1 "a failed command lists nothing" listed '^192\.0\.2\.11' broken
check 1 "a command that cannot run" cannot_run
[ "$failures" = 0 ] && echo "listing: ok"
