#!/bin/bash
# Whole-tunnel benchmark on one veth pair between two network namespaces:
# bare veth (the floor), wireguard-go to wireguard-go (the anchor), and our
# link (the test driver on a TUN interface) to wireguard-go. TCP throughput
# with 1 and 4 streams, 64-byte UDP packet rate, UDP ping-pong latency.
# Root only; everything stays inside the namespaces it makes.
# usage: bench/wireguard_tunnel.sh DRIVER [SECONDS]
set -euo pipefail
DRIVER=$(realpath "$1")
T=${2:-5}
[ "$(id -u)" = 0 ] || { echo "needs root"; exit 1; }

ID=$$
NA=kwba$ID NB=kwbb$ID VA=kba$ID VB=kbb$ID WGA=kwbx$ID WGB=kwby$ID TUNI=kwbt$ID
DIR=$(mktemp -d)
cleanup() {
  set +e
  jobs -p | xargs -r kill 2>/dev/null
  ip netns pids "$NA" 2>/dev/null | xargs -r kill 2>/dev/null
  ip netns pids "$NB" 2>/dev/null | xargs -r kill 2>/dev/null
  sleep 0.3
  ip netns del "$NA" 2>/dev/null; ip netns del "$NB" 2>/dev/null
  rm -f /var/run/wireguard/$WGA.sock /var/run/wireguard/$WGB.sock
  rm -rf "$DIR"
}
trap cleanup EXIT
trap "exit 1" INT TERM
A() { ip netns exec "$NA" "$@"; }
B() { ip netns exec "$NB" "$@"; }
waitfor() { local n=$1; shift; for ((i = 0; i < n; i++)); do "$@" && return 0; sleep 0.1; done; return 1; }

ip netns add "$NA"; ip netns add "$NB"
ip link add "$VA" netns "$NA" type veth peer name "$VB" netns "$NB"
A ip link set lo up; B ip link set lo up
A ip addr add 198.51.100.1/24 dev "$VA"; B ip addr add 198.51.100.2/24 dev "$VB"
A ip link set "$VA" up; B ip link set "$VB" up
umask 077
wg genkey >"$DIR/a.key"; wg pubkey <"$DIR/a.key" >"$DIR/a.pub"
wg genkey >"$DIR/b.key"; wg pubkey <"$DIR/b.key" >"$DIR/b.pub"

wggo() {  # $1 namespace function, $2 interface
  WG_I_PREFER_BUGGY_USERSPACE_TO_POLISHED_KMOD=1 $1 wireguard-go -f "$2" >/dev/null 2>&1 &
  waitfor 50 test -S "/var/run/wireguard/$2.sock"
}
wggo B "$WGB"
B wg set "$WGB" private-key "$DIR/b.key" listen-port 51820 peer "$(cat "$DIR/a.pub")" allowed-ips 10.77.0.1/32
B ip addr add 10.77.0.2/24 dev "$WGB"; B ip link set "$WGB" up

B iperf3 -s -D -p 5201 --pidfile "$DIR/iperf.pid"
B sockperf server -i 0.0.0.0 -p 11111 >/dev/null 2>&1 &
sleep 0.5

measure() {  # $1 label, $2 target address
  local tcp1 tcp4 udp lat
  tcp1=$(A iperf3 -c "$2" -t "$T" -J | jq '.end.sum_received.bits_per_second / 1e6')
  tcp4=$(A iperf3 -c "$2" -t "$T" -P 4 -J | jq '.end.sum_received.bits_per_second / 1e6')
  udp=$(A iperf3 -c "$2" -u -b 0 -l 64 -t "$T" -J |
    jq '(.end.sum.packets - .end.sum.lost_packets) / .end.sum.seconds / 1000')
  lat=$(A sockperf ping-pong -i "$2" -p 11111 -m 64 -t "$T" 2>&1 |
    awk '/percentile 50.000/ {p50=$NF} /percentile 99.000/ {p99=$NF} END {print p50, p99}')
  printf '%s\t%.0f\t%.0f\t%.0f\t%s\t%s\n' "$1" "$tcp1" "$tcp4" "$udp" $lat | tee -a "$DIR/results"
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo -e "path\ttcp1_mbit\ttcp4_mbit\tudp64_kpps\tp50_us\tp99_us"
measure veth 198.51.100.2

wggo A "$WGA"
A wg set "$WGA" private-key "$DIR/a.key" peer "$(cat "$DIR/b.pub")" allowed-ips 10.77.0.2/32 \
  endpoint 198.51.100.2:51820 persistent-keepalive 25
A ip addr add 10.77.0.1/24 dev "$WGA"; A ip link set "$WGA" up
waitfor 50 A ping -c 1 -W 1 10.77.0.2 >/dev/null
measure wireguard-go 10.77.0.2
A ip link del "$WGA"

mkfifo "$DIR/ctl"
A "$DRIVER" --tun "$TUNI" --key-file "$DIR/a.key" --edge-key-file "$DIR/b.pub" \
  --endpoint 198.51.100.2:51820 --status-file "$DIR/hs" <"$DIR/ctl" >"$DIR/driver.log" 2>&1 &
exec 3>"$DIR/ctl"
waitfor 50 grep -q ready "$DIR/driver.log"
A ip addr add 10.77.0.1/24 dev "$TUNI"; A ip link set "$TUNI" mtu 1420 up
waitfor 50 A ping -c 1 -W 1 10.77.0.2 >/dev/null
measure ours 10.77.0.2
echo quit >&3
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

# Each figure beside the anchor's from this run (throughput: ours / anchor,
# above 1 is better; latency: ours / anchor, below 1 is better).
echo
echo "| path | TCP, 1 stream | TCP, 4 streams | UDP 64 B rate | RTT p50 | RTT p99 |"
echo "|---|---|---|---|---|---|"
awk -F'\t' '{row[$1] = $0; for (i = 2; i <= 6; i++) v[$1, i] = $i}
  END {
    split("Mbit/s Mbit/s kpps µs µs", unit, " ")
    n = split("veth wireguard-go ours", order, " ")
    label["veth"] = "bare veth (floor)"; label["wireguard-go"] = "wireguard-go ↔ wireguard-go (anchor)"
    label["ours"] = "our link ↔ wireguard-go"
    for (k = 1; k <= n; k++) {
      p = order[k]; line = "| " label[p]
      for (i = 2; i <= 6; i++) {
        a = v["wireguard-go", i]; x = v[p, i]
        r = (a > 0) ? sprintf("%.2f", x / a) : "-"
        line = line sprintf(" | %s× (%.0f %s)", r, x, unit[i - 1])
      }
      print line " |"
    }
  }' "$DIR/results"
