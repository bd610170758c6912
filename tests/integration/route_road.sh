#!/usr/bin/env bash
# The route road through the application's engine: the development edge of
# scripts/dev_edge (wireguard-go in a namespace of its own, a destination
# behind it) and a host namespace that runs the development service (its
# configuration names that edge) and the engine's driver, which signs in,
# connects with the route on for the application "gamebox" and starts the
# built kestrivon-win. The edge admits the device the service registered; the
# edge's test client (the one scripts/run starts) reaches the destination
# through the tunnel; socat's connection to the same address leaves directly;
# the live usage names gamebox; a DNS answer routes its address into the
# adapter; disconnecting stops the helper (exit 0, adapter and routes gone)
# and puts the adapters back; the edge goes down leaving nothing behind.
# Refusals of the service connect DNS only with their notice. Quitting while
# the route starts ends everything as a disconnect does.
#
#   route_road.sh HELPER CONNECT_DRIVER DEVSERVICE DEVCA_SCRIPT DEV_EDGE_SCRIPT      (root)
set -euo pipefail
. "$(dirname "$0")/listing.sh"
helper=$(realpath "$1") driver=$(realpath "$2") service=$(realpath "$3") devca=$(realpath "$4")
dev_edge=$(realpath "$5")
why=$(bash "$dev_edge" check) || { echo "SKIP: $why"; exit 77; }
id=$$
host=routeapp-host-$id
work=$(mktemp -d)
edge=$work/edge
pids=()
cleanup() {
  exec 3>&- 2>/dev/null || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  bash "$dev_edge" down "$edge"
  ip netns del "$host" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
H() { ip netns exec "$host" "$@"; }
fail() {
  echo "FAIL: $*"
  echo "--- driver"; cat "$work/driver.out" 2>/dev/null || true
  echo "--- driver errors"; tail -n 20 "$work/driver.err" 2>/dev/null || true
  echo "--- service"; tail -n 20 "$work/service.out" 2>/dev/null || true
  exit 1
}
# Every wait below is for an event; its bound (two minutes) only ends a run
# that hangs, however loaded the machine is.
bound=120
# waitfor FILE REGEX: a line of FILE matches REGEX.
waitfor() {
  local end=$((SECONDS + bound))
  until grep -qE "$2" "$1" 2>/dev/null; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.1
  done
}
# eventually COMMAND [ARG...]: COMMAND succeeds.
eventually() {
  local end=$((SECONDS + bound))
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.1
  done
}

ip netns add "$host"
H ip link set lo up
bash "$dev_edge" up "$edge" "$host"
. "$edge/edge.env"

# The service, told the edge's key and endpoint.
bash "$devca" "$work/ca" >/dev/null
ip netns exec "$host" env QUELBOR_DEV_EDGE_PUBLIC_KEY="$QUELBOR_DEV_EDGE_PUBLIC_KEY" \
  QUELBOR_DEV_EDGE_ENDPOINT="$QUELBOR_DEV_EDGE_ENDPOINT" \
  "$service" --port 0 --cert "$work/ca/server.pem" --key "$work/ca/server-key.pem" >"$work/service.out" 2>&1 &
pids+=($!)
waitfor "$work/service.out" "listening on https://" || fail "the service did not start"
base=$(grep -oE 'https://[^ ]+' "$work/service.out" | head -n1)
dev() { H curl -sS --cacert "$work/ca/ca.pem" "$@"; }
bash "$dev_edge" admit "$edge" "$base" "$work/ca/ca.pem"
bash "$dev_edge" client "$edge"

run=0
# start_driver: the engine with the route on for gamebox, input on fd 3.
start_driver() {
  run=$((run + 1))
  state=$work/state$run
  mkdir -p "$state"
  rm -f "$work/in"; mkfifo "$work/in"
  ip netns exec "$host" "$driver" route "$state" "$base" "$work/ca/ca.pem" "$helper" gamebox \
    <"$work/in" >"$work/driver.out" 2>"$work/driver.err" &
  pids+=($!)
  dpid=$!
  exec 3>"$work/in"
}
stop_driver() {
  echo disconnect >&3
  waitfor "$work/driver.out" '^adapters ' || fail "no end of the disconnect"
  exec 3>&-
  wait "$dpid" || fail "the driver exited with $?"
}

# --- the road
start_driver
waitfor "$work/driver.out" '^state connected ' || fail "no connection"
waitfor "$work/driver.out" 'route=1' || fail "the helper is not running"
# The service registered the route device, named from the computer; the edge admits its key.
dev "$base/dev/kestrivon/devices" | jq -e '.devices | length > 0' >/dev/null || fail "no route device registered"
dev "$base/dev/kestrivon/devices" | jq -e '.devices[-1].name == "DESKTOP-ROUTE" and .devices[-1].platform == "windows"' >/dev/null ||
  fail "the route device is not named from the computer"
waitfor "$work/driver.out" '^state connected .*route=1 up=1' || fail "the tunnel never came up"
H ip link show kestrivon >/dev/null || fail "no adapter"

# The edge's test client (a program named gamebox) through the tunnel: the
# destination answers with the address it saw. Another program directly.
# (A flow's first packet may come before its socket can be traced to its
# program; the client opens new flows every round.)
waitfor "$edge/client.log" '^edge: hello 10\.77\.0\.' || fail "the test client's traffic did not cross the tunnel"
# (-u: socat only reads, until the destination closes after its line; a
# two-way socat would end half a second after its empty input, answer or not.)
direct=$(H timeout "$bound" socat -u TCP4:198.18.0.1:27015 STDOUT) || fail "socat's connection got no answer"
[ "$direct" = "edge: hello $host_address" ] || fail "socat's connection did not leave directly: $direct"

# The live usage row names the chosen application.
# (the numbers come with the helper's status lines, every few seconds)
usage_row() {
  echo usage >&3
  sleep 0.5
  grep -q '^usage app=gamebox profile=game up=[1-9]' "$work/driver.out"
}
eventually usage_row || fail "no usage row for gamebox"
grep -q '^usage app=socat' "$work/driver.out" && fail "a direct flow was counted as route traffic"

# A DNS answer for a profile name routes its address into the adapter before the asker has it.
[ "$(H dig @127.0.0.1 +short +time="$bound" +tries=1 games.demo.quelbor.test)" = 192.0.2.11 ] || fail "no DNS answer"
# (the helper has the answer before the asker; its route follows a moment
# later, longer on a loaded machine)
eventually listed '^192\.0\.2\.11 ' H ip route show dev kestrivon || fail "the answer's address was not routed"

stop_driver
grep -q '^helper exit 0$' "$work/driver.out" || fail "the helper did not end with 0"
grep -q '^adapters restored$' "$work/driver.out" || fail "the adapters were not put back"
H ip link show kestrivon >/dev/null 2>&1 && fail "the adapter is still there"
listed 198.18 H ip route && fail "a profile route is still there"
grep -qiE 'private|"config"' "$work/driver.out" "$work/driver.err" && fail "the start line or a key reached the log"
echo "route road: ok"

# --- refusals: DNS only, with the reason as the notice
refuse() { # json, expected notice
  dev -X POST "$base/dev/kestrivon" -d "$1" >/dev/null
  start_driver
  waitfor "$work/driver.out" '^state connected ' || fail "no DNS connection for $1"
  waitfor "$work/driver.out" "^notice .*$2" || fail "no notice for $1"
  grep -q 'route=1' "$work/driver.out" && fail "the helper ran for $1"
  stop_driver
  dev -X POST "$base/dev/kestrivon" -d '{"eligible":true,"ready":true,"left_bytes":1000,"refuse_registration":false}' >/dev/null
}
refuse '{"eligible":false}' 'همراه پلن'
refuse '{"ready":false}' 'هنوز باز نشده'
refuse '{"quota_bytes":1000,"left_bytes":0}' 'حجم مسیر ویژه این ماه تمام شده'
refuse '{"refuse_registration":true}' 'سقف دستگاه'
echo "refusals: ok"

# No helper process in the host's namespace.
no_helper() { ! listed '^kestrivon' ps -o comm= -p "$(ip netns pids "$host" | paste -sd, -)"; }

# --- quitting while the route starts (at once, after 0.3 s, after 1 s): the
# driver ends by itself with 0, the helper with it, and the adapters, the
# adapter and its routes are as they were.
for delay in 0 0.3 1; do
  start_driver
  sleep "$delay"
  echo disconnect >&3
  waitfor "$work/driver.out" '^adapters ' || fail "quitting after ${delay}s: no end of the disconnect"
  exec 3>&-
  status=0
  wait "$dpid" || status=$?
  [ "$status" = 0 ] || fail "quitting after ${delay}s: the driver exited with $status"
  grep -q '^adapters restored$' "$work/driver.out" || fail "quitting after ${delay}s: the adapters were not put back"
  eventually no_helper || fail "quitting after ${delay}s: the helper still runs"
  H ip link show kestrivon >/dev/null 2>&1 && fail "quitting after ${delay}s: the adapter is still there"
  listed 198.18 H ip route && fail "quitting after ${delay}s: a profile route is still there"
done
echo "quitting while the route starts: ok"

# The edge goes down without a trace.
edge_pids=$(cat "$edge/pids")
bash "$dev_edge" down "$edge"
listed "^$edge_ns\b" ip netns list && fail "the edge's namespace is still there"
H ip link show "$host_if" >/dev/null 2>&1 && fail "the edge's link is still there"
[ -e "/var/run/wireguard/$edge_wg.sock" ] && fail "wireguard-go's socket is still there"
for p in $edge_pids; do
  stat=$(cat "/proc/$p/stat" 2>/dev/null) || continue
  stat=${stat##*) }
  [ "${stat%% *}" = Z ] || fail "process $p of the edge still runs"
done
[ -e "$edge" ] && fail "the edge's folder is still there"
echo "edge down: ok"
