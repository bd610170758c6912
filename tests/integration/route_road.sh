#!/usr/bin/env bash
# The route road through the application's engine: an edge namespace runs
# wireguard-go with a server behind it; a host namespace runs the development
# service (its configuration names that edge) and the engine's driver, which
# signs in, connects with the route on for the application "gamebox" and starts
# the built kestrivon-win. A datagram from a program named gamebox reaches the
# server through the tunnel; the same datagram from socat leaves directly; the
# live usage names gamebox; a DNS answer routes its address into the adapter;
# disconnecting stops the helper (exit 0, adapter and routes gone) and puts the
# adapters back. Refusals of the service connect DNS only with their notice.
#
#   route_road.sh HELPER CONNECT_DRIVER DEVSERVICE DEVCA_SCRIPT      (root)
set -euo pipefail
helper=$(realpath "$1") driver=$(realpath "$2") service=$(realpath "$3") devca=$(realpath "$4")
[ "$(id -u)" = 0 ] || { echo "needs root"; exit 77; }
id=$$
edge=routeapp-edge-$id
host=routeapp-host-$id
work=$(mktemp -d)
pids=()
cleanup() {
  exec 3>&- 2>/dev/null || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  ip netns del "$edge" 2>/dev/null || true
  ip netns del "$host" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
E() { ip netns exec "$edge" "$@"; }
H() { ip netns exec "$host" "$@"; }
fail() {
  echo "FAIL: $*"
  echo "--- driver"; cat "$work/driver.out" 2>/dev/null || true
  echo "--- driver errors"; tail -n 20 "$work/driver.err" 2>/dev/null || true
  echo "--- service"; tail -n 20 "$work/service.out" 2>/dev/null || true
  exit 1
}
# waitfor FILE REGEX [TENTHS]
waitfor() {
  for _ in $(seq "${3:-300}"); do grep -qE "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}

ip netns add "$edge"
ip netns add "$host"
ip link add re$id type veth peer name rh$id
ip link set re$id netns "$edge"
ip link set rh$id netns "$host"
E ip link set lo up
H ip link set lo up
E ip addr add 10.200.0.1/24 dev re$id
E ip link set re$id up
H ip addr add 10.200.0.2/24 dev rh$id
H ip link set rh$id up
H ip route add default via 10.200.0.1

# The edge: wireguard-go and a server at 198.18.0.1 that notes who sent each datagram.
edge_priv=$(wg genkey)
edge_pub=$(echo "$edge_priv" | wg pubkey)
echo "$edge_priv" >"$work/edge.key"
ip netns exec "$edge" env WG_PROCESS_FOREGROUND=1 wireguard-go wg$id >"$work/wg.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do E ip link show wg$id >/dev/null 2>&1 && break; sleep 0.1; done
E wg set wg$id listen-port 51820 private-key "$work/edge.key"
E ip addr add 10.77.0.1/24 dev wg$id
E ip addr add 198.18.0.1/32 dev lo
E ip link set wg$id up
ip netns exec "$edge" socat -u UDP4-RECVFROM:27015,fork SYSTEM:'cat >/dev/null; echo "$SOCAT_PEERADDR" >>'"$work/peers" >/dev/null 2>&1 &
pids+=($!)

# The service, told the edge's key and endpoint.
bash "$devca" "$work/ca" >/dev/null
ip netns exec "$host" env QUELBOR_DEV_EDGE_PUBLIC_KEY="$edge_pub" QUELBOR_DEV_EDGE_ENDPOINT=10.200.0.1:51820 \
  "$service" --port 0 --cert "$work/ca/server.pem" --key "$work/ca/server-key.pem" >"$work/service.out" 2>&1 &
pids+=($!)
waitfor "$work/service.out" "listening on https://" 100 || fail "the service did not start"
base=$(grep -oE 'https://[^ ]+' "$work/service.out" | head -n1)
dev() { H curl -sS --cacert "$work/ca/ca.pem" "$@"; }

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
  waitfor "$work/driver.out" '^adapters ' 150 || fail "no end of the disconnect"
  exec 3>&-
  wait "$dpid" || fail "the driver exited with $?"
}

# --- the road
start_driver
waitfor "$work/driver.out" '^state connected ' || fail "no connection"
grep -q 'route=1' "$work/driver.out" || waitfor "$work/driver.out" 'route=1' 100 || fail "the helper is not running"
# The service registered the route device: the edge admits its key.
devkey=$(dev "$base/dev/kestrivon/devices" | jq -r '.devices[-1].public_key')
[ -n "$devkey" ] && [ "$devkey" != null ] || fail "no route device registered"
dev "$base/dev/kestrivon/devices" | jq -e '.devices[-1].name == "DESKTOP-ROUTE" and .devices[-1].platform == "windows"' >/dev/null ||
  fail "the route device is not named from the computer"
E wg set wg$id peer "$devkey" allowed-ips 10.77.0.0/24
waitfor "$work/driver.out" '^state connected .*route=1 up=1' 300 || fail "the tunnel never came up"
H ip link show kestrivon >/dev/null || fail "no adapter"

# The chosen application through the tunnel, another program directly, to the same address.
cp "$(command -v socat)" "$work/gamebox"
# A flow's first packet may come before its socket can be traced to its program; a new
# socket (a new flow) is tried a few times.
for _ in 1 2 3; do
  (for i in 1 2 3 4 5; do echo "game $i"; sleep 0.2; done) | H "$work/gamebox" -u - UDP4-SENDTO:198.18.0.1:27015
  waitfor "$work/peers" '^10\.77\.0\.' 30 && break
done
grep -q '^10\.77\.0\.' "$work/peers" || fail "nothing from gamebox arrived through the tunnel"
(for i in 1 2 3; do echo "other $i"; sleep 0.2; done) | H socat -u - UDP4-SENDTO:198.18.0.1:27015
waitfor "$work/peers" '^10\.200\.0\.2$' 50 || fail "the other program's datagram did not leave directly"

# The live usage row names the chosen application.
for _ in $(seq 30); do
  echo usage >&3
  sleep 0.5
  grep -q '^usage app=gamebox profile=game up=[1-9]' "$work/driver.out" && break
done
grep -q '^usage app=gamebox profile=game up=[1-9]' "$work/driver.out" || fail "no usage row for gamebox"
grep -q '^usage app=socat' "$work/driver.out" && fail "a direct flow was counted as route traffic"

# A DNS answer for a profile name routes its address into the adapter before the asker has it.
[ "$(H dig @127.0.0.1 +short +time=5 +tries=1 games.demo.quelbor.test)" = 192.0.2.11 ] || fail "no DNS answer"
# (the helper has the answer before the asker; its route follows a moment later)
for _ in $(seq 30); do H ip route show dev kestrivon | grep -q '^192\.0\.2\.11' && break; sleep 0.1; done
H ip route show dev kestrivon | grep -q '^192\.0\.2\.11' || fail "the answer's address was not routed"

stop_driver
grep -q '^helper exit 0$' "$work/driver.out" || fail "the helper did not end with 0"
grep -q '^adapters restored$' "$work/driver.out" || fail "the adapters were not put back"
H ip link show kestrivon >/dev/null 2>&1 && fail "the adapter is still there"
H ip route | grep -q 198.18 && fail "a profile route is still there"
grep -qiE 'private|"config"' "$work/driver.out" "$work/driver.err" && fail "the start line or a key reached the log"
echo "route road: ok"

# --- refusals: DNS only, with the reason as the notice
refuse() { # json, expected notice
  dev -X POST "$base/dev/kestrivon" -d "$1" >/dev/null
  start_driver
  waitfor "$work/driver.out" '^state connected ' || fail "no DNS connection for $1"
  waitfor "$work/driver.out" "^notice .*$2" 50 || fail "no notice for $1"
  grep -q 'route=1' "$work/driver.out" && fail "the helper ran for $1"
  stop_driver
  dev -X POST "$base/dev/kestrivon" -d '{"eligible":true,"ready":true,"left_bytes":1000,"refuse_registration":false}' >/dev/null
}
refuse '{"eligible":false}' 'همراه پلن'
refuse '{"ready":false}' 'هنوز باز نشده'
refuse '{"quota_bytes":1000,"left_bytes":0}' 'حجم مسیر ویژه این ماه تمام شده'
refuse '{"refuse_registration":true}' 'سقف دستگاه'
echo "refusals: ok"
