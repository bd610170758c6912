#!/usr/bin/env bash
# The direct path's figures (root): iperf3 through the direct path against the
# plain kernel path and a socat relay, SYN-to-established, and the resident
# memory of the path with 1,000 TCP relays and 1,000 UDP flows.
#   bash bench/direct_bench.sh [build dir, default build-bench]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$here/build-bench}/bench/direct_bench
[ -x "$bin" ] || { echo "build direct_bench first (-DQUELBOR_BUILD_BENCH=ON)"; exit 1; }
C=kbc$$ S=kbs$$ VA=kba$$ VB=kbb$$
tmp=$(mktemp -d)
pids=()
cleanup() {
  exec 3>&- 4>&- 2>/dev/null || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  ip netns del $C 2>/dev/null || true
  ip netns del $S 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT INT TERM
c() { ip netns exec $C "$@"; }
s() { ip netns exec $S "$@"; }

ip netns add $C; ip netns add $S
ip link add $VA type veth peer name $VB
ip link set $VA netns $C; ip link set $VB netns $S
c ip link set lo up; c ip addr add 10.78.0.1/24 dev $VA; c ip link set $VA up
c ip route add default via 10.78.0.2
s ip link set lo up; s ip addr add 10.78.0.2/24 dev $VB; s ip link set $VB up
s ip addr add 198.51.100.10/32 dev lo

# The direct path on its TUN device; the test range goes into it. The
# device's queue holds what the helper's Wintun ring does (8 MiB).
mkfifo "$tmp/path.in" "$tmp/sink.in"
ip netns exec $C "$bin" tun kd0 1420 <"$tmp/path.in" >"$tmp/path.out" 2>&1 &
path=$!; pids+=($path)
exec 3>"$tmp/path.in"
for _ in $(seq 50); do grep -q ready "$tmp/path.out" 2>/dev/null && break; sleep 0.1; done
c ip addr add 10.77.0.1/24 dev kd0; c ip link set kd0 mtu 1420 txqueuelen 6000 up
c ip route add 198.51.100.0/24 dev kd0

s iperf3 -s -D -I "$tmp/iperf.pid" >/dev/null
ip netns exec $S "$bin" sink 7000 <"$tmp/sink.in" >"$tmp/sink.out" 2>&1 &
pids+=($!)
exec 4>"$tmp/sink.in"
ip netns exec $C socat TCP-LISTEN:5301,bind=127.0.0.1,fork,reuseaddr TCP:10.78.0.2:5201 2>/dev/null &
pids+=($!)
sleep 1
pids+=("$(cat "$tmp/iperf.pid")")

rate() { # host port streams -> Gbit/s (receiver)
  c timeout 30 iperf3 -c "$1" -p "$2" -P "$3" -t 5 -f g | awk '/receiver/ {v=$(NF-2)} END {print v}'
}
load() { cut -d" " -f1-3 /proc/loadavg; }
echo "load average before: $(load) on $(nproc) cores"
echo
echo "| path | 1 stream | 4 streams | load average |"
echo "|---|---|---|---|"
echo "| kernel (veth) | $(rate 10.78.0.2 5201 1) Gbit/s | $(rate 10.78.0.2 5201 4) Gbit/s | $(load) |"
# The anchor and the path take turns, so both see about the same load.
s1=$(rate 127.0.0.1 5301 1) d1=$(rate 198.51.100.10 5201 1)
s4=$(rate 127.0.0.1 5301 4) d4=$(rate 198.51.100.10 5201 4)
echo "| socat relay | $s1 Gbit/s | $s4 Gbit/s | $(load) |"
echo "| direct path | $d1 Gbit/s | $d4 Gbit/s | $(load) |"
echo
ck=$(c "$bin" connect 10.78.0.2 7000 500) cd=$(c "$bin" connect 198.51.100.10 7000 500)
p50() { sed -n 's/.*p50=\([0-9]*\)us.*/\1/p' <<<"$1"; }
p99() { sed -n 's/.*p99=\([0-9]*\)us.*/\1/p' <<<"$1"; }
echo "| SYN to established (500 connections) | kernel | direct path | load average |"
echo "|---|---|---|---|"
echo "| p50 | $(p50 "$ck") µs | $(p50 "$cd") µs | $(load) |"
echo "| p99 | $(p99 "$ck") µs | $(p99 "$cd") µs | |"
sleep 2
rss() { awk '/VmRSS/ {print int($2 / 1024 + 0.5)}' /proc/$path/status; }
threads() { awk '/Threads/ {print $2}' /proc/$path/status; }
idle=$(rss) idleThreads=$(threads)
mkfifo "$tmp/hold.in"
ip netns exec $C "$bin" hold 198.51.100.10 7000 7000 1000 <"$tmp/hold.in" >"$tmp/hold.out" 2>&1 &
hold=$!; pids+=($hold)
exec 5>"$tmp/hold.in"
for _ in $(seq 300); do grep -q held "$tmp/hold.out" 2>/dev/null && break; sleep 0.1; done
sleep 2
echo
echo "| resident memory of the path | | threads |"
echo "|---|---|---|"
echo "| idle (after the runs above) | $idle MiB | $idleThreads |"
echo "| 1,000 TCP relays + 1,000 UDP flows | $(rss) MiB | $(threads) |"
exec 5>&-
kill "$hold" 2>/dev/null || true

# Upload over a lossy link: nftables drops a share of the client's segments on
# their way into the path, so the path's acknowledgements alone tell the
# client's sender what is missing (the medians of three 10-second runs).
rate10() { # port streams -> Gbit/s (receiver)
  c timeout 40 iperf3 -c 198.51.100.10 -p "$1" -P "$2" -t 10 -f g | awk '/receiver/ {v=$(NF-2)} END {print v}'
}
median3() { printf '%s\n' "$@" | sort -g | sed -n 2p; }
lossy() { # percent streams
  c nft add table inet kbloss
  c nft add chain inet kbloss out '{ type filter hook output priority 0; }'
  c nft add rule inet kbloss out oifname kd0 tcp dport 5201 numgen random mod 1000 '<' "$(($1 * 10))" drop
  median3 "$(rate10 5201 "$2")" "$(rate10 5201 "$2")" "$(rate10 5201 "$2")"
  c nft delete table inet kbloss
}
echo
echo "| upload into the direct path | 1 stream | 4 streams | load average |"
echo "|---|---|---|---|"
for loss in 1 3; do
  echo "| $loss% of segments dropped | $(lossy $loss 1) Gbit/s | $(lossy $loss 4) Gbit/s | $(load) |"
done
echo
echo "load average after: $(load)"
