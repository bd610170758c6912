#!/usr/bin/env bash
# The helper end to end through its real tunnel: an edge namespace runs
# wireguard-go, a host namespace runs kestrivon-win; a datagram that a
# program in the host sends to a profile address arrives at the edge through
# the tunnel, and the helper reports the tunnel up and the usage per app; a
# datagram to a port no profile carries leaves directly from the host. A
# profile range holds the edge itself: it is routed into the adapter while
# the tunnel's datagrams keep to the default route by a host route.
set -euo pipefail
. "$(dirname "$0")/listing.sh"
helper=$1
id=$$
edge=kestrivon-edge-$id
host=kestrivon-host-$id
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
fail() { echo "FAIL: $*"; echo "--- helper output"; cat "$work/out" 2>/dev/null; exit 1; }

ip netns add "$edge"
ip netns add "$host"
E() { ip netns exec "$edge" "$@"; }
H() { ip netns exec "$host" "$@"; }
ip link add ke$id type veth peer name kh$id
ip link set ke$id netns "$edge"
ip link set kh$id netns "$host"
E ip link set lo up
H ip link set lo up
E ip addr add 10.200.0.1/24 dev ke$id
E ip link set ke$id up
H ip addr add 10.200.0.2/24 dev kh$id
H ip link set kh$id up
H ip route add default via 10.200.0.1

# The edge: wireguard-go with one peer, and the profile's address on it.
edge_priv=$(wg genkey)
edge_pub=$(echo "$edge_priv" | wg pubkey)
pair=$("$helper" keygen)
dev_priv=$(echo "$pair" | sed -E 's/.*"private":"([^"]+)".*/\1/')
dev_pub=$(echo "$pair" | sed -E 's/.*"public":"([^"]+)".*/\1/')
# Background processes start without the shell functions, so that $! is
# the process itself (ip netns exec execs it) and can be ended by its id.
ip netns exec "$edge" env WG_PROCESS_FOREGROUND=1 wireguard-go wg$id >"$work/wg.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do E ip link show wg$id >/dev/null 2>&1 && break; sleep 0.1; done
echo "$edge_priv" >"$work/edge.key"
E wg set wg$id listen-port 51820 private-key "$work/edge.key" peer "$dev_pub" allowed-ips 10.77.0.2/32
E ip addr add 10.77.0.1/24 dev wg$id
E ip addr add 198.18.0.1/32 dev lo
E ip link set wg$id up
ip netns exec "$edge" socat -u UDP4-RECV:27015 OPEN:"$work/received",creat,append >/dev/null 2>&1 &
pids+=($!)
# A port that no profile carries: such traffic goes directly, so it arrives
# over the veth from the host's own address, not through the tunnel.
ip netns exec "$edge" socat -u UDP4-RECVFROM:9000,fork SYSTEM:'echo "$SOCAT_PEERADDR" >>'"$work/direct" >/dev/null 2>&1 &
pids+=($!)

# The host: the helper, fed through a pipe that stays open until the end.
mkfifo "$work/in"
start=$(cat <<JSON
{"config":{"device_id":1,"address":"10.77.0.2/32","mtu":1400,"edge":{"endpoint":"10.200.0.1:51820","public_key":"$edge_pub","keepalive":5},"ready":true,"observe":false,"profiles":{"version":1,"profiles":[{"key":"game","domains":["game.test"],"ranges":["198.18.0.0/16","10.200.0.0/30"],"udp_ports":[[27000,27100]]}]}},"private_key":"$dev_priv","kill_switch":false,"apps":[]}
JSON
)
ip netns exec "$host" "$helper" <"$work/in" >"$work/out" 2>/dev/null &
pids+=($!)
hpid=$!
exec 3>"$work/in"
echo "$start" >&3

up=""
for _ in $(seq 100); do
  grep -q '"state":"running","up":true' "$work/out" && { up=1; break; }
  sleep 0.1
done
[ -n "$up" ] || fail "the tunnel never came up"
listed . H ip route show 10.200.0.0/30 dev kestrivon || fail "the range holding the edge is not routed"
listed "via 10\.200\.0\.1 dev kh$id" H ip route show 10.200.0.1/32 || fail "no host route for the edge"
grep -q '"last_handshake":[1-9]' "$work/out" || fail "no handshake time"

# The sender stays alive for a moment, so that its socket can be traced to it.
(for i in $(seq 5); do echo "through the tunnel $i"; sleep 0.2; done) |
  H socat -u - UDP4-SENDTO:198.18.0.1:27015
for _ in $(seq 50); do [ -s "$work/received" ] && grep -q "tunnel 5" "$work/received" && break; sleep 0.1; done
grep -q "through the tunnel" "$work/received" 2>/dev/null || fail "nothing arrived at the edge"

for _ in $(seq 30); do grep -q '"app":"socat","profile":"game","up":[1-9]' "$work/out" && break; sleep 0.1; done
grep -q '"app":"socat","profile":"game","up":[1-9]' "$work/out" || fail "no usage row for socat"

(echo "directly"; sleep 1) | H socat -u - UDP4-SENDTO:198.18.0.1:9000
for _ in $(seq 50); do [ -s "$work/direct" ] && break; sleep 0.1; done
grep -qx "10.200.0.2" "$work/direct" 2>/dev/null || fail "the direct datagram did not arrive from the host's address"

exec 3>&-
for _ in $(seq 100); do kill -0 "$hpid" 2>/dev/null || break; sleep 0.1; done
wait "$hpid" || fail "the helper exited with $?"
tail -n1 "$work/out" | grep -q '"state":"stopped"' || fail "no stopped line"
listed . H ip route show 10.200.0.1/32 && fail "the edge's host route outlived the run"
grep -q "$dev_priv" "$work/out" && fail "the private key was written"
echo "tunnel end to end: ok"
