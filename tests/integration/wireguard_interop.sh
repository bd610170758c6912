#!/bin/bash
# Our tunnel link (through the test driver, on a TUN interface) against
# wireguard-go as the edge, in two network namespaces joined by a veth pair.
# Checks: handshake, last_handshake_time_sec, ICMP and TCP both ways, a rekey
# started by either side, recovery from an edge restart, an IPv6 underlay.
set -euo pipefail
DRIVER=$(realpath "$1")

if [ "$(id -u)" != 0 ]; then echo "SKIP: needs root"; exit 77; fi
for t in wireguard-go wg ip ping socat sha256sum; do
  command -v "$t" >/dev/null || { echo "SKIP: $t missing"; exit 77; }
done

ID=$$
NA=kwga$ID NB=kwgb$ID           # our side, the edge
VA=kva$ID VB=kvb$ID             # veth ends
WGI=kwge$ID TUNI=kwgt$ID        # edge interface, our TUN
DIR=$(mktemp -d)
EDGE_PID= DRIVER_PID=

cleanup() {
  set +e
  exec 3>&- 2>/dev/null
  [ -n "$DRIVER_PID" ] && kill "$DRIVER_PID" 2>/dev/null
  [ -n "$EDGE_PID" ] && kill "$EDGE_PID" 2>/dev/null
  jobs -p | xargs -r kill 2>/dev/null
  wait 2>/dev/null
  ip netns pids "$NA" 2>/dev/null | xargs -r kill 2>/dev/null
  ip netns pids "$NB" 2>/dev/null | xargs -r kill 2>/dev/null
  ip netns del "$NA" 2>/dev/null
  ip netns del "$NB" 2>/dev/null
  rm -f "/var/run/wireguard/$WGI.sock"
  rm -rf "$DIR"
}
trap cleanup EXIT
trap "exit 1" INT TERM

fail() {
  echo "FAIL: $*"
  echo "--- driver log"; cat "$DIR/driver.log" 2>/dev/null
  echo "--- edge"; ip netns exec "$NB" wg show "$WGI" 2>/dev/null
  exit 1
}
step() { echo "== $*"; }

# Waits up to $1 tenths of a second for the command to succeed.
waitfor() {
  local n=$1; shift
  for ((i = 0; i < n; i++)); do "$@" && return 0; sleep 0.1; done
  return 1
}

A() { ip netns exec "$NA" "$@"; }
B() { ip netns exec "$NB" "$@"; }

ip netns add "$NA"
ip netns add "$NB"
ip link add "$VA" netns "$NA" type veth peer name "$VB" netns "$NB"
A ip link set lo up; B ip link set lo up
A ip addr add 198.51.100.1/24 dev "$VA"; B ip addr add 198.51.100.2/24 dev "$VB"
A ip addr add fd00:77::1/64 dev "$VA" nodad; B ip addr add fd00:77::2/64 dev "$VB" nodad
A ip link set "$VA" up; B ip link set "$VB" up

umask 077
wg genkey >"$DIR/a.key"; wg pubkey <"$DIR/a.key" >"$DIR/a.pub"
wg genkey >"$DIR/b.key"; wg pubkey <"$DIR/b.key" >"$DIR/b.pub"
APUB=$(cat "$DIR/a.pub")

start_edge() {
  WG_I_PREFER_BUGGY_USERSPACE_TO_POLISHED_KMOD=1 ip netns exec "$NB" wireguard-go -f "$WGI" \
    >>"$DIR/edge.log" 2>&1 &
  EDGE_PID=$!
  waitfor 50 test -S "/var/run/wireguard/$WGI.sock" || fail "wireguard-go did not start"
  B wg set "$WGI" private-key "$DIR/b.key" listen-port 51820 peer "$APUB" allowed-ips 10.77.0.1/32
  B ip addr add 10.77.0.2/24 dev "$WGI"
  B ip link set "$WGI" up
}

stop_edge() {
  kill "$EDGE_PID"; wait "$EDGE_PID" 2>/dev/null || true
  EDGE_PID=
  waitfor 50 bash -c "! ip -n $NB link show $WGI >/dev/null 2>&1" || fail "edge interface stayed"
}

start_driver() {  # $1: edge endpoint
  rm -f "$DIR/ctl" "$DIR/hs"; mkfifo "$DIR/ctl"
  ip netns exec "$NA" "$DRIVER" --tun "$TUNI" --key-file "$DIR/a.key" --edge-key-file "$DIR/b.pub" \
    --endpoint "$1" --listen-port 51821 --status-file "$DIR/hs" <"$DIR/ctl" >>"$DIR/driver.log" 2>&1 &
  DRIVER_PID=$!
  exec 3>"$DIR/ctl"
  waitfor 50 grep -q ready "$DIR/driver.log" || fail "driver did not start"
  A ip addr add 10.77.0.1/24 dev "$TUNI"
  A ip link set "$TUNI" mtu 1420 up
}

stop_driver() {
  echo quit >&3; exec 3>&-
  wait "$DRIVER_PID" 2>/dev/null || true
  DRIVER_PID=
  : >"$DIR/driver.log"
}

hs() { cat "$DIR/hs" 2>/dev/null || echo 0; }
count() { grep -c "$1" "$DIR/driver.log" || true; }
hs_after() { [ "$(hs)" -gt "$1" ]; }
jump() {  # moves our side's clock
  local before; before=$(grep -c jumped "$DIR/driver.log" || true)
  echo "jump $1" >&3
  waitfor 30 bash -c "[ \$(grep -c jumped '$DIR/driver.log') -gt $before ]" || fail "no jump"
}

pings() {  # both ways, small and large (fragmented) packets
  A ping -q -c 3 -i 0.2 -W 2 10.77.0.2 >/dev/null || fail "$1: ping from our side"
  B ping -q -c 3 -i 0.2 -W 2 10.77.0.1 >/dev/null || fail "$1: ping from the edge"
  A ping -q -c 2 -i 0.2 -W 2 -s 1372 10.77.0.2 >/dev/null || fail "$1: full-size ping"
  A ping -q -c 2 -i 0.2 -W 2 -s 4000 10.77.0.2 >/dev/null || fail "$1: fragmented ping"
}

tcp_copy() {  # $1 $2: sender and receiver namespace functions, $3 receiver address
  local port=$((5000 + RANDOM % 1000))
  $2 socat -u "TCP-LISTEN:$port,reuseaddr" "OPEN:$DIR/recv,creat,trunc" &
  local srv=$!
  waitfor 30 $2 bash -c "ss -ltn | grep -q :$port" || fail "no listener"
  $1 timeout 30 socat -u "OPEN:$DIR/send" "TCP:$3:$port" || fail "tcp send to $3"
  wait $srv || fail "tcp receive at $3"
  [ "$(sha256sum <"$DIR/send" | cut -d' ' -f1)" = "$(sha256sum <"$DIR/recv" | cut -d' ' -f1)" ] \
    || fail "tcp data to $3 differs"
}

head -c 3000000 /dev/urandom >"$DIR/send"
start_edge
start_driver 198.51.100.2:51820

step "handshake (started by our persistent keepalive)"
waitfor 50 hs_after 0 || fail "no handshake"
HS=$(hs)
now=$(date +%s)
[ $((now - HS)) -le 5 ] || fail "last_handshake_time_sec $HS is not recent"
[ "$(B wg show "$WGI" latest-handshakes | awk '{print $2}')" -gt 0 ] || fail "edge saw no handshake"

step "ICMP both ways"
pings initial
step "TCP both ways"
tcp_copy A B 10.77.0.2
tcp_copy B A 10.77.0.1

step "rekey started by our side (clock +121 s)"
sleep 1.1
SENT=$(count "link: sending handshake initiation")
GOT=$(count "link: received handshake initiation")
jump 121
waitfor 50 hs_after "$HS" || fail "no rekey from our side"
[ "$(count "link: sending handshake initiation")" -gt "$SENT" ] || fail "the rekey was not ours"
[ "$(count "link: received handshake initiation")" -eq "$GOT" ] || fail "the edge started this rekey"
HS=$(hs)
pings "after our rekey"

step "rekey started by the edge"
sleep 1.1
B wg set "$WGI" peer "$APUB" remove
B wg set "$WGI" peer "$APUB" allowed-ips 10.77.0.1/32 endpoint 198.51.100.1:51821
GOT=$(count "link: received handshake initiation")
B ping -q -c 1 -W 2 10.77.0.1 >/dev/null || true
waitfor 50 hs_after "$HS" || fail "no handshake started by the edge"
[ "$(count "link: received handshake initiation")" -gt "$GOT" ] || fail "the edge did not start it"
HS=$(hs)
pings "after the edge's rekey"
tcp_copy A B 10.77.0.2

step "edge restart"
sleep 1.1
stop_edge
start_edge
A ping -q -c 1 -W 1 10.77.0.2 >/dev/null && fail "a fresh edge answered an old session" || true
jump 16   # our side heard nothing back for 15 s: it starts a new handshake
waitfor 50 hs_after "$HS" || fail "no recovery after the edge restart"
pings "after the edge restart"

step "IPv6 underlay"
stop_driver
start_driver "[fd00:77::2]:51820"
waitfor 50 hs_after 0 || fail "no handshake over IPv6"
pings "over IPv6"

echo "PASS: wireguard interop"
