#!/usr/bin/env bash
# Throughput and latency of dnsforward against a real DoH server, beside the
# ceiling and the best open peer doing the same job. Runs in a network
# namespace of its own (loopback only); nothing of the machine is touched.
#
#   bash bench/dnsforward_bench.sh [build-dir]      (default: ./build)
#
# Needs: dnsforward built, dnsdist, dnsperf, h2load, openssl; for LINK_ONLY also vde2, nftables (scripts/setup).
# Environment: DNSFORWARD (the binary; default the build's), SECONDS_PER_RUN (default 8), CLIENTS (dnsperf -c, default 8),
# OUTSTANDING (dnsperf -q, default 200), PEER_CONFIG_EXTRA (Lua lines added to
# the peer dnsdist's configuration), FIXED_RATE (default 2000), TARGETS_ONLY=1
# (only what the two targets need: the ceiling, the forwarder's UDP rate and
# the fixed-rate rows of the server's UDP listener and the forwarder),
# DRIP_ONLY=1 (only dnsforward's resident memory while a DoH server drips
# answers to IN_FLIGHT queries, default 300: DRIP_BYTES each, default 1,000,000,
# at DRIP_RATE a second, default 512k, for SECONDS_PER_RUN; see below),
# COST_ONLY=1 (only the forwarder's CPU and wake-ups a query at the rates of
# COST_RATES, default "0 200 2000", 0 for none at all, beside the DoH
# server's own UDP listener and the peer dnsdist; PROFILE=strace, perf or
# syscalls adds strace -c, perf record -g, or perf record of every system call
# with its call stack, of dnsforward in each of its runs, kept as
# PROFILE_OUT.<rate>.*, default ./dnsforward-profile), PAIR_ONLY=1 (only
# dnsforward and the peer dnsdist side by side: both sent the same rate at the
# same time, each rate of PAIR_RATES, default "200 1000", ROUNDS times, default
# 3; CPU a query of dnsforward's thread, of its whole process and of all the
# peer's threads over the same interval, and their ratio; PROFILE=perf adds
# perf record -g of dnsforward's thread in each round (PROFILE=dwarf: 3 s
# of it with DWARF call stacks, which Qt's libraries need), kept as
# PROFILE_OUT.<rate>.<round>.data, and perf record of dnsdist's threads beside
# it, PROFILE_OUT.<rate>.<round>.peer.data).
# LINK_ONLY=1 (root): the DoH server on the far side of a 40 ms link, the
# two forwarders on the near side, one after the other: 50 names at once
# (bench/dnsprobe.py burst), the recovery after their kept-alive connections
# die (dnsprobe.py recover; NORMAL_MS, default 250), and steady rates
# (LINK_RATES, default "200 1000", LINK_SECONDS each, default 30; PROFILE=perf
# records the forwarder's thread, LINK_KEEP=PREFIX keeps the latencies);
# LINK_ROWS picks among "names dead steady onestream" (onestream: nginx with
# http2_max_concurrent_streams 1 in front of the same server, at ONE_STREAM_RATE,
# default 200, beside the steady row at that rate); LINK_DELAY_MS (default 20) is
# the delay each way; LINK_CC sets both sides' TCP congestion control (this
# kernel lets a namespace choose reno or bbr); LINK_WARM=0 skips the second of
# 50 q/s before each steady row; LINK_SS=PREFIX keeps ss -tin of the
# connections to the server every 20 ms and dnsperf's answers, for
# bench/tcpepisodes.py.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
tool=${DNSFORWARD:-$build/tools/dnsforward/dnsforward} # DNSFORWARD: another build of it, to compare
[ -x "$tool" ] || { echo "build dnsforward first: cmake --build $build --target dnsforward" >&2; exit 1; }

# LINK_ONLY=1: the DoH server on the far side of a 40 ms link, in a network
# namespace of its own; the forwarders and the clients on the near side. The
# link runs through two hubs (vde_switch --hub, each with a tap in its
# namespace) joined by wirefilter -d 20 (20 ms each way: this kernel has no
# netem). Root only.
if [ "${LINK_ONLY:-0}" = 1 ] && [ -z "${DNSFORWARD_BENCH_NETNS:-}" ]; then
  [ "$(id -u)" = 0 ] || { echo "LINK_ONLY=1 needs root (two network namespaces)" >&2; exit 1; }
  near=dnsbn$$ far=dnsbf$$ link=$(mktemp -d)
  unlink_ns() {
    for f in "$link"/*.pid; do [ -f "$f" ] && kill "$(cat "$f")" 2>/dev/null; done
    ip netns pids "$far" 2>/dev/null | xargs -r kill 2>/dev/null
    ip netns del "$near" 2>/dev/null; ip netns del "$far" 2>/dev/null
    rm -rf "$link"
  }
  trap unlink_ns EXIT
  ip netns add "$near"; ip netns add "$far"
  ip netns exec "$near" vde_switch --hub -t dnsbtap -s "$link/near" -d -p "$link/near.pid"
  ip netns exec "$far" vde_switch --hub -t dnsbtap -s "$link/far" -d -p "$link/far.pid"
  for _ in $(seq 1 50); do [ -S "$link/near/ctl" ] && [ -S "$link/far/ctl" ] && break; sleep 0.1; done
  wirefilter -v "$link/near:$link/far" -d "${LINK_DELAY_MS:-20}" --daemon --pidfile "$link/wirefilter.pid"
  # LINK_CC: the TCP congestion control of both sides (default the machine's).
  [ -z "${LINK_CC:-}" ] || for ns in "$near" "$far"; do
    ip netns exec "$ns" sysctl -qw net.ipv4.tcp_congestion_control="$LINK_CC"
  done
  ip netns exec "$near" sh -c 'ip link set lo up && ip addr add 10.53.0.1/24 dev dnsbtap && ip link set dnsbtap up'
  ip netns exec "$far" sh -c 'ip link set lo up && ip addr add 10.53.0.2/24 dev dnsbtap && ip link set dnsbtap up'
  for _ in $(seq 1 50); do ip netns exec "$near" ping -c1 -W1 10.53.0.2 >/dev/null 2>&1 && break; done
  rc=0
  ip netns exec "$near" env DNSFORWARD_BENCH_NETNS=1 DNSFORWARD_BENCH_FAR="$far" bash "$0" "$build" || rc=$?
  exit $rc
fi
if [ -z "${DNSFORWARD_BENCH_NETNS:-}" ]; then
  # As root, no user namespace: perf and strace then see the forwarder (PROFILE).
  if [ "$(id -u)" = 0 ]; then
    exec unshare -n env DNSFORWARD_BENCH_NETNS=1 bash "$0" "$build"
  fi
  exec unshare -rn env DNSFORWARD_BENCH_NETNS=1 bash "$0" "$build"
fi

secs=${SECONDS_PER_RUN:-8}
clients=${CLIENTS:-8}
outstanding=${OUTSTANDING:-200}
ip link set lo up
far=${DNSFORWARD_BENCH_FAR:-}
srv=127.0.0.10 on_far=()
[ -n "$far" ] && { srv=10.53.0.2; on_far=(ip netns exec "$far"); }
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A throwaway CA and a certificate for the test host name.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/ca.key" -out "$work/ca.pem" -days 2 \
  -subj "/CN=Throwaway Bench CA" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout "$work/doh.key" -out "$work/doh.csr" -subj "/CN=doh.test" 2>/dev/null
printf "subjectAltName=DNS:doh.test\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n" > "$work/ext.cnf"
openssl x509 -req -in "$work/doh.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial \
  -out "$work/doh.pem" -days 2 -extfile "$work/ext.cnf" 2>/dev/null

# Distinct names, answered from a rule: nothing is cached anywhere.
for i in $(seq 1 20000); do echo "n$i.bench.test A"; done > "$work/queries.txt"

# The DoH server (and its own plain DNS listener on the same rules).
cat > "$work/server.conf" <<CONF
setSecurityPollSuffix("")
setLocal("$srv:53")
addDOHLocal("$srv:443", "$work/doh.pem", "$work/doh.key", {"/dns-query"}, {})
addDOHLocal("$srv:8053")
addAction(AllRule(), SpoofAction("192.0.2.1"))
CONF
# The open peer: dnsdist as a UDP/TCP-to-DoH forwarder to the same server.
cat > "$work/peer.conf" <<CONF
setSecurityPollSuffix("")
${PEER_CONFIG_EXTRA:-}
setLocal("127.0.0.20:53")
newServer({address="$srv:443", tls="openssl", subjectName="doh.test", dohPath="/dns-query",
           caStore="$work/ca.pem", validateCertificates=true})
CONF

wait_port() {  # address port
  for _ in $(seq 1 100); do
    (exec 3<>"/dev/tcp/$1/$2") 2>/dev/null && return 0
    sleep 0.05
  done
  echo "nothing listens on $1:$2" >&2; return 1
}

"${on_far[@]}" dnsdist --supervised --disable-syslog -C "$work/server.conf" > "$work/server.log" 2>&1 &
server=$!; pids+=($server)
wait_port "$srv" 443
dnsdist --supervised --disable-syslog -C "$work/peer.conf" > "$work/peer.log" 2>&1 & peer=$!; pids+=($peer)
wait_port 127.0.0.20 53
"$tool" --doh-url https://doh.test/dns-query --bootstrap "$srv" --ca-file "$work/ca.pem" \
  > "$work/dnsforward.log" 2>&1 & fwd=$!; pids+=($fwd)
wait_port 127.0.0.1 53
sleep 1  # let the peer's health check see the server

# One dnsperf run; prints "qps lost% avg_ms p99_ms".
perf() {  # label server port mode [rate]
  local server=$2 port=$3 mode=$4 rate=${5:-} extra=() c=$clients q=$outstanding
  [ "$mode" = doh ] && extra=(-O doh-uri=https://doh.test/dns-query -O doh-method=POST)
  # One query per TCP connection, as Windows' resolver asks (and all the
  # forwarder serves); dnsperf would otherwise pipeline on one connection.
  # dnsperf 2.10 is unreliable in that mode below a few dozen connections;
  # 32 connections with one query each in flight work.
  if [ "$mode" = tcp ]; then extra=(-O num-queries-per-conn=1); c=32; q=32; fi
  [ -n "$rate" ] && extra+=(-Q "$rate")
  dnsperf -m "$mode" -s "$server" -p "$port" -d "$work/queries.txt" -l "$secs" -c "$c" \
    -q "$q" -t 3 -v "${extra[@]}" > "$work/perf.out" 2>&1 || true
  local qps lost
  qps=$(awk '/Queries per second:/ {printf "%d", $4}' "$work/perf.out")
  lost=$(awk '/Queries lost:/ {gsub(/[()%]/, "", $4); print $4}' "$work/perf.out")
  awk '/^> / && $2 != "T" {print $NF * 1000}' "$work/perf.out" | sort -n > "$work/lat.txt"
  local n avg p99
  n=$(wc -l < "$work/lat.txt")
  if [ "$n" -gt 0 ]; then
    avg=$(awk '{s += $1} END {printf "%.3f", s / NR}' "$work/lat.txt")
    p99=$(awk -v k=$(( (n * 99 + 99) / 100 )) 'NR == k {printf "%.3f", $1}' "$work/lat.txt")
  else
    avg=-; p99=-
  fi
  echo "${qps:-0} ${lost:-100} $avg $p99"
}

# Highest rate under 1% loss: an open-loop run first, then throttled to 90%
# of what got through until the loss stays under 1% (at most 4 steps).
measure() {  # label server port mode
  local r rate="" step
  for step in 1 2 3 4 5; do
    r=$(perf "$1" "$2" "$3" "$4" $rate)
    set -- "$1" "$2" "$3" "$4"
    local qps lost
    read -r qps lost _ _ <<< "$r"
    if awk -v l="$lost" 'BEGIN {exit !(l < 1)}'; then break; fi
    [ "$qps" -gt 0 ] || break
    rate=$(( qps * 9 / 10 ))
  done
  printf "| %-44s | %8s | %6s | %8s | %8s |\n" "$1" $r
}

# An nginx configuration of its own: $1 the file; stdin, the rest of its http block.
nginx_conf() {
  { cat <<CONF
daemon off;
master_process off;
pid $1.pid;
error_log $1.log;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $work;
  proxy_temp_path $work;
  fastcgi_temp_path $work;
  uwsgi_temp_path $work;
  scgi_temp_path $work;
CONF
    cat; echo "}"; } > "$1"
}

rss_during() {  # pid: sample VmRSS while a run goes on; prints the largest in MiB
  local pid=$1 max=0 v
  while kill -0 "$pid" 2>/dev/null && [ -e "$work/running" ]; do
    v=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
    [ "${v:-0}" -gt "$max" ] && max=$v
    sleep 0.2
  done
  echo $(( max / 1024 ))
}

# The ceiling for the forwarder's resolver side: the DoH server over 8
# HTTP/1.1 keep-alive connections with one request in flight each, the way the
# forwarder talks to it. Prints requests per second.
ceiling() {
  printf '\x12\x34\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00\x01c\x05bench\x04test\x00\x00\x01\x00\x01' > "$work/query.bin"
  h2load --h1 -c 8 -m 1 -D "$secs" -d "$work/query.bin" -H 'content-type: application/dns-message' \
    --connect-to=127.0.0.10:443 https://doh.test/dns-query > "$work/h2load.out" 2>&1 || true
  # Only answered requests count.
  awk '/^finished in/ {t = $3 + 0} /^requests:/ {ok = $8} END {if (t > 0) printf "%d", ok / t; else print 0}' \
    "$work/h2load.out"
}

# A server's own cost at a fixed rate: CPU time (the scheduler's own count,
# /proc/<pid>/task/*/schedstat, not clock ticks) and wake-ups (voluntary
# context switches of all its threads) a query answered, over the run.
runtime_ns() { cat /proc/$1/task/*/schedstat | awk '{s += $1} END {printf "%.0f", s}'; }
wakes() { cat /proc/$1/task/*/status | awk '/^voluntary_ctxt/ {s += $2} END {printf "%.0f", s}'; }
cost() {  # label pid address rate
  local label=$1 pid=$2 addr=$3 rate=$4 c0 c1 w0 w1 t0 t1 prof="" out=${PROFILE_OUT:-$PWD/dnsforward-profile}.$4
  c0=$(runtime_ns "$pid"); w0=$(wakes "$pid"); t0=$(date +%s.%N)
  if [ "$rate" = 0 ]; then  # no queries: what it costs idle
    sleep "$secs" & : > "$work/perf.out"
  else
    dnsperf -s "$addr" -p 53 -d "$work/queries.txt" -l "$secs" -Q "$rate" -c 1 -q 200 -t 3 -v \
      > "$work/perf.out" 2>&1 &
  fi
  local dp=$!
  if [ "$pid" = "$fwd" ] && [ -n "${PROFILE:-}" ]; then
    sleep 1
    case "$PROFILE" in
      strace) strace -c -f -p "$fwd" -o "$out.strace" 2>/dev/null & prof=$! ;;
      perf) command perf record -g -p "$fwd" -o "$out.data" -- sleep $(( secs - 2 )) >/dev/null 2>&1 & prof=$! ;;
      syscalls) command perf record -e raw_syscalls:sys_enter --call-graph dwarf -p "$fwd" -o "$out.syscalls" \
                  -- sleep 2 >/dev/null 2>&1 & prof=$! ;;
    esac
  fi
  wait "$dp" || true
  [ -n "$prof" ] && { kill -INT "$prof" 2>/dev/null || true; wait "$prof" 2>/dev/null || true; }
  c1=$(runtime_ns "$pid"); w1=$(wakes "$pid"); t1=$(date +%s.%N)
  local n lost
  n=$(awk '/^> / && $2 != "T"' "$work/perf.out" | wc -l)
  lost=$(awk '/Queries lost:/ {gsub(/[()%]/, "", $4); print $4}' "$work/perf.out")
  awk -v c=$((c1 - c0)) -v w=$((w1 - w0)) -v n="$n" -v r="$rate" -v l="${lost:--}" -v s="$t0" -v e="$t1" \
    -v ld="$(cut -d' ' -f1-3 /proc/loadavg)" -v label="$label" 'BEGIN {
      q = n > 0 ? sprintf("%8.1f", c / 1000 / n) : "       -"; k = n > 0 ? sprintf("%8.2f", w / n) : sprintf("%6d/s", w / (e - s))
      printf "| %-32s | %6d qps | %8d | %5s | %7.2f %% | %s | %s | %-16s |\n", label, r, n, l, c / 1e7 / (e - s), q, k, ld}'
}

# Both forwarders at once, the same rate each, the same DoH server behind
# them: one dnsperf each, started together, so the machine's moods fall on
# both alike. dnsforward does all its forwarding on its main thread (its
# event loop; the process's other threads are Qt's and idle), dnsdist over
# several threads (a UDP listener, the DoH backend's worker, its own
# housekeeping), so its figure is all of its threads.
thread_ns() { awk '{print $1}' "/proc/$1/task/$2/schedstat"; }
thread_wakes() { awk '/^voluntary_ctxt/ {print $2}' "/proc/$1/task/$2/status"; }
completed() { awk '/Queries completed:/ {print $3}' "$1"; }
pair() {  # rate round
  local rate=$1 round=$2 f0 f1 fp0 fp1 d0 d1 fw0 fw1 dw0 dw1 t0 t1 prof=""
  local out=${PROFILE_OUT:-$PWD/dnsforward-profile}.$rate.$round
  python3 "$here/bench/stalls.py" "$secs" > "$work/stalls.out" & local stalls=$!
  f0=$(thread_ns "$fwd" "$fwd"); fp0=$(runtime_ns "$fwd"); d0=$(runtime_ns "$peer")
  fw0=$(thread_wakes "$fwd" "$fwd"); dw0=$(wakes "$peer"); t0=$(date +%s.%N)
  dnsperf -s 127.0.0.1 -p 53 -d "$work/queries.txt" -l "$secs" -Q "$rate" -c 1 -q 200 -t 3 \
    > "$work/pair.fwd" 2>&1 & local a=$!
  dnsperf -s 127.0.0.20 -p 53 -d "$work/queries.txt" -l "$secs" -Q "$rate" -c 1 -q 200 -t 3 \
    > "$work/pair.peer" 2>&1 & local b=$!
  case "${PROFILE:-}" in
    perf) command perf record -g -t "$fwd" -o "$out.data" -- sleep $(( secs - 2 )) >/dev/null 2>&1 & prof=$! ;;
    dwarf) command perf record --call-graph dwarf,16384 -t "$fwd" -o "$out.data" -- sleep 3 >/dev/null 2>&1 &
           prof=$! ;;
  esac
  local peerprof=""
  if [ -n "$prof" ]; then  # dnsdist's threads over the same time, by function
    command perf record -p "$peer" -o "$out.peer.data" -- sleep 3 >/dev/null 2>&1 & peerprof=$!
  fi
  wait "$a" || true
  wait "$b" || true
  f1=$(thread_ns "$fwd" "$fwd"); fp1=$(runtime_ns "$fwd"); d1=$(runtime_ns "$peer")
  fw1=$(thread_wakes "$fwd" "$fwd"); dw1=$(wakes "$peer"); t1=$(date +%s.%N)
  [ -n "$prof" ] && { wait "$prof" "$peerprof" 2>/dev/null || true; }
  wait "$stalls" || true
  awk -v nf="$(completed "$work/pair.fwd")" -v np="$(completed "$work/pair.peer")" \
    -v f=$((f1 - f0)) -v fp=$((fp1 - fp0)) -v d=$((d1 - d0)) -v fw=$((fw1 - fw0)) -v dw=$((dw1 - dw0)) \
    -v r="$rate" -v k="$round" -v st="$(awk '{printf "%d / %.1f", $1, $2}' "$work/stalls.out")" \
    -v ld="$(cut -d' ' -f1-3 /proc/loadavg)" 'BEGIN {
      if (nf == 0 || np == 0) { printf "| %5d | %d | no answers (dnsforward %d, dnsdist %d) |\n", r, k, nf, np; exit }
      a = f / 1000 / nf; ap = fp / 1000 / nf; b = d / 1000 / np
      printf "| %5d | %d | %6d / %6d | %8.1f | %8.1f | %8.1f | %5.2f | %5.2f | %5.2f / %5.2f | %-11s | %-16s |\n",
        r, k, nf, np, a, ap, b, a / b, ap / b, fw / nf, dw / np, st, ld }'
}

# DRIP_ONLY=1: the memory dnsforward holds while a DoH server drips its
# answers. nginx (HTTP/2, up to 1,000 streams a connection) answers every POST
# with DRIP_BYTES (default 1,000,000, more than any DNS message) at DRIP_RATE
# bytes a second per answer (default 512k); dnsforward, started again towards
# it, gets IN_FLIGHT queries outstanding (default 300) for SECONDS_PER_RUN.
if [ "${DRIP_ONLY:-0}" = 1 ]; then
  mkdir -p "$work/www"
  head -c "${DRIP_BYTES:-1000000}" /dev/zero > "$work/www/dns-query"
  # A static file answers a POST through error_page (405 becomes the file).
  nginx_conf "$work/drip.conf" <<CONF
  server {
    listen 127.0.0.11:443 ssl http2;
    http2_max_concurrent_streams 1000;
    ssl_certificate $work/doh.pem;
    ssl_certificate_key $work/doh.key;
    location = /dns-query {
      root $work/www;
      default_type application/dns-message;
      limit_rate ${DRIP_RATE:-512k};
      error_page 405 =200 \$uri;
    }
  }
CONF
  nginx -c "$work/drip.conf" -e "$work/drip.conf.log" > "$work/drip.out" 2>&1 & pids+=($!)
  wait_port 127.0.0.11 443
  kill -TERM "$fwd"; wait "$fwd" 2>/dev/null || true
  "$tool" --doh-url https://doh.test/dns-query --bootstrap 127.0.0.11 --ca-file "$work/ca.pem" \
    >> "$work/dnsforward.log" 2>&1 & fwd=$!; pids+=($fwd)
  wait_port 127.0.0.1 53
  sleep 1
  before=$(( $(awk '/VmRSS/ {print $2}' "/proc/$fwd/status") / 1024 ))
  touch "$work/running"; rss_during "$fwd" > "$work/rss.txt" & sampler=$!
  dnsperf -s 127.0.0.1 -p 53 -d "$work/queries.txt" -l "$secs" -q "${IN_FLIGHT:-300}" -t 5 -c 1 \
    > "$work/dnsperf.out" 2>&1 || true
  rm -f "$work/running"; wait "$sampler" 2>/dev/null || true
  sleep 3
  echo "dnsforward's resident memory, ${IN_FLIGHT:-300} queries in flight for ${secs}s, answers of" \
    "${DRIP_BYTES:-1000000} bytes dripped at ${DRIP_RATE:-512k}/s: before $before MiB, most $(cat "$work/rss.txt")" \
    "MiB, after $(( $(awk '/VmRSS/ {print $2}' "/proc/$fwd/status") / 1024 )) MiB (load $(cut -d' ' -f1-3 /proc/loadavg))"
  exit 0
fi
load_start=$(cut -d' ' -f1-3 /proc/loadavg)
if [ -n "$far" ]; then
  rtt=$(ping -c 5 -i 0.2 -q "$srv" | awk -F/ '/^rtt/ {print $5}')
  lsecs=${LINK_SECONDS:-30}
  echo "40 ms link: dnsforward (127.0.0.1) and dnsdist as UDP-to-DoH forwarder (127.0.0.20) on the near side,"
  echo "the DoH server (dnsdist) on the far side; ping RTT ${rtt} ms; nproc $(nproc); load average $load_start"
  echo
  printf "| %-44s | %-22s | %-22s | %-6s |\n" "row" "dnsforward" "dnsdist" "ratio"
  printf "|%s|%s|%s|%s|\n" "----------------------------------------------" "------------------------" \
    "------------------------" "--------"
  ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (a == "-" || b == "-" || b == 0) print "-"; else printf "%.2f", a / b}'; }
  rows=" ${LINK_ROWS:-names dead steady onestream} "  # LINK_ROWS: which of the rows to run
  # 50 names at once, as a page opening asks them.
  if [[ "$rows" == *" names "* ]]; then
    read -r fm _ _ fl <<< "$(python3 "$here/bench/dnsprobe.py" burst 127.0.0.1 50 20)"
    read -r pm _ _ pl <<< "$(python3 "$here/bench/dnsprobe.py" burst 127.0.0.20 50 20)"
    printf "| %-44s | %-22s | %-22s | %-6s |\n" "50 names at once: last answer, median of 20" "$fm ms (lost $fl)" \
      "$pm ms (lost $pl)" "$(ratio "$fm" "$pm")"
  fi
  if [[ "$rows" == *" dead "* ]]; then
    # Kept-alive connections silently dead: nftables drops the established
    # flows to the server (both ways) while new connections pass; 20 single-try
    # queries at once, then lookups every 50 ms until they are normal again
    # (every one from then on answered within NORMAL_MS, default 250).
    cat > "$work/drop.sh" <<DROP
ports=\$(ss -Htn state established "( dport = :443 and dst $srv )" | awk '{n = split(\$3, a, ":"); print a[n]}' |
  sort -u | paste -sd, -)
[ -n "\$ports" ] || { echo "no connection to drop" >&2; exit 1; }
nft add table inet dead
nft add chain inet dead out "{ type filter hook output priority 0; }"
nft add chain inet dead in "{ type filter hook input priority 0; }"
nft add rule inet dead out tcp sport "{ \$ports }" drop
nft add rule inet dead in tcp dport "{ \$ports }" drop
DROP
    python3 "$here/bench/dnsprobe.py" recover "${NORMAL_MS:-250}" 12 "bash $work/drop.sh" 127.0.0.1 127.0.0.20 \
      > "$work/recover.out"
    nft delete table inet dead 2>/dev/null || true
    read -r _ fb fr <<< "$(grep '^127.0.0.1 ' "$work/recover.out")"
    read -r _ pb pr <<< "$(grep '^127.0.0.20 ' "$work/recover.out")"
    printf "| %-44s | %-22s | %-22s | %-6s |\n" "dead connections: burst of 20 answered" "$fb" "$pb" ""
    printf "| %-44s | %-22s | %-22s | %-6s |\n" "dead connections: normal again after (ms)" "$fr" "$pr" \
      "$(ratio "$fr" "$pr")"
  fi
  # Steady rates: p50 / p99 ms, answers past 1 s, queries lost (no answer in
  # 5 s), the link's packets a query answered, out / in (the tap's counts), and
  # the TCP segments sent again on each side (nstat) with the ping's loss.
  # PROFILE=perf records the forwarder's thread over 10 s of each of its runs
  # (PROFILE_OUT.link.<rate>.data).
  retrans() {  # TCP segments sent again so far: "near far"
    echo "$(nstat -az TcpRetransSegs | awk '$1 == "TcpRetransSegs" {print $2}')" \
      "$("${on_far[@]}" nstat -az TcpRetransSegs | awk '$1 == "TcpRetransSegs" {print $2}')"
  }
  steady() {  # address rate: prints "p50 p99 past lost packets ping-p99 connections retransmits ping-loss"
    local tx0 rx0 re0 prof=""
    # A second of 50 q/s first (LINK_WARM=0: none): the row measures the steady
    # state, not the opening of a connection. The DoH server closes a
    # connection idle for 30 s, and the rows before leave the forwarder idle
    # that long; dnsdist's health checks keep its own open meanwhile.
    [ "${LINK_WARM:-1}" = 0 ] || dnsperf -s "$1" -p 53 -d "$work/queries.txt" -l 1 -Q 50 -c 1 -t 5 > /dev/null 2>&1 || true
    tx0=$(cat /sys/class/net/dnsbtap/statistics/tx_packets); rx0=$(cat /sys/class/net/dnsbtap/statistics/rx_packets)
    re0=$(retrans)
    # The link itself meanwhile: a ping every 20 ms beside the queries.
    ping -i 0.02 -w "$lsecs" "$srv" > "$work/steady.ping" 2>&1 & local pp=$!
    # The most connections to the server the forwarder held at once (ss every 0.2 s).
    local who; [ "$1" = 127.0.0.1 ] && who=$fwd || who=$peer
    [ "$1" != 127.0.0.21 ] || who=$peer1
    (end=$(( $(date +%s) + lsecs )); most=0
     while [ "$(date +%s)" -lt "$end" ]; do
       n=$(ss -Htnp state established "( dport = :${srvport:-443} and dst $srv )" | grep -c "pid=$who," || true)
       [ "$n" -gt "$most" ] && most=$n
       sleep 0.2
     done; echo "$most") > "$work/steady.conns" & local cp=$!
    # LINK_SS=prefix: the TCP state of each connection to the server (ss -tin)
    # every 20 ms, both sides, to prefix.<address>.<rate>.ss.
    local sp=""
    if [ -n "${LINK_SS:-}" ]; then
      (end=$(( $(date +%s) + lsecs ))
       while [ "$(date +%s)" -lt "$end" ]; do
         echo "@ $(date +%s.%N)"
         ss -Htinp state established "( dport = :443 and dst $srv )" | grep -A1 "pid=$who," | grep -v '^--'
         echo "far"
         "${on_far[@]}" ss -Htin state established "( sport = :443 )"
         sleep 0.02
       done) > "$LINK_SS.$1.$2.ss" & sp=$!
    fi
    dnsperf -s "$1" -p 53 -d "$work/queries.txt" -l "$lsecs" -Q "$2" -c 1 -q 20000 -t 5 -v \
      > "$work/steady.out" 2>&1 & local dp=$!
    if [ "$1" = 127.0.0.1 ] && [ "${PROFILE:-}" = perf ]; then
      sleep 2
      command perf record -g -t "$fwd" -o "${PROFILE_OUT:-$PWD/dnsforward-profile}.link.$2.data" -- sleep 10 \
        >/dev/null 2>&1 & prof=$!
    fi
    wait "$dp" || true
    [ -z "$sp" ] || wait "$sp" 2>/dev/null || true
    [ -z "${LINK_SS:-}" ] || cp "$work/steady.out" "$LINK_SS.$1.$2.dnsperf"
    [ -z "$prof" ] || wait "$prof" 2>/dev/null || true
    kill -INT "$pp" 2>/dev/null; wait "$pp" 2>/dev/null || true
    wait "$cp" 2>/dev/null || true
    local ping99
    ping99=$(sed -nE 's/.*time=([0-9.]+) ms/\1/p' "$work/steady.ping" | sort -n |
      awk '{v[NR] = $1} END {if (NR) printf "%.1f", v[int((NR * 99 + 99) / 100)]; else print "-"}')
    local tx rx re
    re=$(retrans); re="$(( ${re% *} - ${re0% *} ))/$(( ${re#* } - ${re0#* } ))"
    tx=$(( $(cat /sys/class/net/dnsbtap/statistics/tx_packets) - tx0 ))
    rx=$(( $(cat /sys/class/net/dnsbtap/statistics/rx_packets) - rx0 ))
    awk '/^> / && $2 != "T" {print $NF * 1000}' "$work/steady.out" | sort -n > "$work/steady.lat"
    [ -z "${LINK_KEEP:-}" ] || cp "$work/steady.lat" "$LINK_KEEP.$1.$2.lat"  # LINK_KEEP: keep the latencies
    local n; n=$(wc -l < "$work/steady.lat")
    local pingloss; pingloss=$(grep -oE '[0-9.]+% packet loss' "$work/steady.ping" | cut -d% -f1)
    [ "$n" -gt 0 ] || { echo "- - - all - $ping99 - $re ${pingloss:--}"; return; }
    awk -v n="$n" -v tx="$tx" -v rx="$rx" -v pg="$ping99" -v cn="$(cat "$work/steady.conns")" -v re="$re" \
      -v pl="${pingloss:--}" -v lost="$(awk '/Queries lost:/ {print $3}' "$work/steady.out")" '
      NR == int((n + 1) / 2) {p50 = $1} NR == int((n * 99 + 99) / 100) {p99 = $1} $1 > 1000 {past++}
      END {printf "%.1f %.1f %d %d %.2f/%.2f %s %s %s %s\n", p50, p99, past, lost, tx / n, rx / n, pg, cn, re, pl}' \
      "$work/steady.lat"
  }
  if [[ "$rows" == *" steady "* ]]; then
    for r in ${LINK_RATES:-200 1000}; do
      read -r f50 f99 fpast flost fpk fping fconn fre fpl <<< "$(steady 127.0.0.1 "$r")"
      read -r p50 p99 ppast plost ppk pping pconn pre ppl <<< "$(steady 127.0.0.20 "$r")"
      [ "$r" != "${ONE_STREAM_RATE:-200}" ] || { ord_f99=$f99; ord_p99=$p99; }
      printf "| %-44s | %-22s | %-22s | %-6s |\n" "$r q/s ${lsecs}s: p50 / p99 ms" "$f50 / $f99" "$p50 / $p99" \
        "$(ratio "$f99" "$p99")"
      printf "| %-44s | %-22s | %-22s | %-6s |\n" "$r q/s: answers past 1 s, lost (of $((r * lsecs)))" \
        "$fpast, $flost" "$ppast, $plost" ""
      printf "| %-44s | %-22s | %-22s | %-6s |\n" "$r q/s: link packets a query, out / in" "$fpk" "$ppk" ""
      printf "| %-44s | %-22s | %-22s | %-6s |\n" "$r q/s: ping p99 over the link meanwhile (ms)" "$fping" "$pping" ""
      printf "| %-44s | %-22s | %-22s | %-6s |\n" "$r q/s: connections to the server, most at once" "$fconn" "$pconn" ""
      printf "| %-44s | %-22s | %-22s | %-6s |\n" "$r q/s: TCP sent again near/far; ping loss %" "$fre; $fpl" "$pre; $ppl" ""
      # The DoH server straight over the link at the same rate, one HTTP/2
      # connection, each request sent as it is due: the path without a
      # forwarder.
      printf '\x12\x34\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00\x01c\x05bench\x04test\x00\x00\x01\x00\x01' > "$work/query.bin"
      h2load -c 1 -m 1000 --rps "$r" -D "$lsecs" -d "$work/query.bin" -H 'content-type: application/dns-message' \
        --log-file="$work/h2load.log" --connect-to="$srv:443" https://doh.test/dns-query > /dev/null 2>&1 || true
      awk -F'\t' '$2 == 200 {print $3 / 1000}' "$work/h2load.log" | sort -n > "$work/h2.lat"
      printf "| %-44s | %-22s | %-22s | %-6s |\n" "$r q/s: DoH server straight (h2load, HTTP/2)" \
        "$(awk '{v[NR] = $1} END {if (NR) printf "%.1f / %.1f", v[int((NR + 1) / 2)], v[int((NR * 99 + 99) / 100)]}' \
          "$work/h2.lat")" "p50 / p99 ms" ""
    done
  fi
  # A server that allows one stream a connection: nginx with
  # http2_max_concurrent_streams 1 on the far side in front of the same
  # dnsdist (its plain-HTTP DoH listener), at ONE_STREAM_RATE (default 200)
  # for LINK_SECONDS; dnsforward started again towards it, and a second
  # dnsdist forwarder (127.0.0.21). "over the ordinary server" is the p99
  # over that of the steady row at the same rate in this run.
  if [[ "$rows" == *" onestream "* ]]; then
    nginx_conf "$work/nginx.conf" <<CONF
  upstream doh { server $srv:8053; keepalive 64; }
  server {
    listen $srv:8443 ssl http2;
    http2_max_concurrent_streams 1;
    ssl_certificate $work/doh.pem;
    ssl_certificate_key $work/doh.key;
    location /dns-query {
      proxy_pass http://doh;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
    }
  }
CONF
    "${on_far[@]}" nginx -c "$work/nginx.conf" -e "$work/nginx.conf.log" > "$work/nginx.out" 2>&1 & pids+=($!)
    wait_port "$srv" 8443
    sed -e 's/127.0.0.20:53/127.0.0.21:53/' -e "s/$srv:443/$srv:8443/" "$work/peer.conf" > "$work/peer1.conf"
    dnsdist --supervised --disable-syslog -C "$work/peer1.conf" > "$work/peer1.log" 2>&1 & peer1=$!; pids+=($peer1)
    kill -TERM "$fwd"; wait "$fwd" 2>/dev/null || true
    "$tool" --doh-url https://doh.test:8443/dns-query --bootstrap "$srv" --ca-file "$work/ca.pem" \
      >> "$work/dnsforward.log" 2>&1 & fwd=$!; pids+=($fwd)
    wait_port 127.0.0.1 53; wait_port 127.0.0.21 53
    sleep 1  # the peer's health check
    r=${ONE_STREAM_RATE:-200}
    srvport=8443
    read -r f50 f99 fpast flost _ _ fconn _ _ <<< "$(steady 127.0.0.1 "$r")"
    read -r p50 p99 ppast plost _ _ pconn _ _ <<< "$(steady 127.0.0.21 "$r")"
    srvport=443
    printf "| %-44s | %-22s | %-22s | %-6s |\n" "one stream a connection, $r q/s: p50 / p99 ms" "$f50 / $f99" \
      "$p50 / $p99" "$(ratio "$f99" "$p99")"
    printf "| %-44s | %-22s | %-22s | %-6s |\n" "one stream: answers past 1 s, lost (of $((r * lsecs)))" \
      "$fpast, $flost" "$ppast, $plost" ""
    printf "| %-44s | %-22s | %-22s | %-6s |\n" "one stream: connections to nginx, most at once" "$fconn" "$pconn" ""
    printf "| %-44s | %-22s | %-22s | %-6s |\n" "one stream: p99 over the ordinary server's" \
      "$(ratio "$f99" "${ord_f99:--}")" "$(ratio "$p99" "${ord_p99:--}")" ""
  fi
  echo
  echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
  kill -TERM "$fwd"; wait "$fwd" 2>/dev/null || true
  echo "dnsforward: $(grep -E '^answered' "$work/dnsforward.log" || true)"
  exit 0
fi
if [ "${PAIR_ONLY:-0}" = 1 ]; then
  echo "dnsforward and dnsdist side by side: the same rate to each at once, ${secs}s a round, nproc $(nproc)"
  echo "CPU µs a query answered: dnsforward's forwarding thread, its whole process, all of dnsdist's threads;"
  echo "ratio: dnsforward over dnsdist; wakes/q: voluntary context switches a query (that thread / all of dnsdist's)"
  echo "stalls: the machine's over the round (bench/stalls.py): 2 ms sleeps that ended over 2 ms late / the longest"
  echo
  printf "| %5s | %s | %-15s | %8s | %8s | %8s | %5s | %5s | %-13s | %-11s | %-16s |\n" "qps" "#" "answered" \
    "thread" "process" "dnsdist" "ratio" "proc." "wakes/q" "stalls / ms" "load average"
  printf "|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|\n" "-------" "---" "-----------------" "----------" "----------" \
    "----------" "-------" "-------" "---------------" "-------------" "------------------"
  for r in ${PAIR_RATES:-200 1000}; do
    for k in $(seq 1 "${ROUNDS:-3}"); do pair "$r" "$k"; done
  done
  exit 0
fi
if [ "${COST_ONLY:-0}" = 1 ]; then
  echo "dnsforward's cost a query, dnsperf ${secs}s a rate"
  echo
  echo "(the DoH server's own UDP listener answers from its rule: the least a DNS server does a query here;"
  echo " the second dnsdist forwards to the same DoH server, the open peer doing the forwarder's job)"
  echo
  printf "| %-32s | %10s | %8s | %5s | %9s | %8s | %8s | %-16s |\n" "server" "rate" "answered" "lost%" "CPU" "CPU µs/q" "wakes/q" "load average"
  printf "|%s|%s|%s|%s|%s|%s|%s|%s|\n" "----------------------------------" "------------" "----------" "-------" "-----------" "----------" "----------" "------------------"
  for r in ${COST_RATES:-0 200 2000}; do
    cost "dnsforward" "$fwd" 127.0.0.1 "$r"
    [ "$r" = 0 ] && continue
    cost "DoH server's own UDP listener" "$server" 127.0.0.10 "$r"
    cost "dnsdist as UDP-to-DoH forwarder" "$peer" 127.0.0.20 "$r"
  done
  exit 0
fi
echo "load average: $load_start"
echo "dnsperf ${secs}s per run; UDP: $clients sockets, $outstanding outstanding; TCP: 32 connections, one query each; nproc $(nproc)"
echo
printf "| %-44s | %8s | %6s | %8s | %8s |\n" "target" "qps" "lost%" "avg ms" "p99 ms"
printf "|%s|%s|%s|%s|%s|\n" "----------------------------------------------" "----------" "--------" "----------" "----------"
only=${TARGETS_ONLY:-0}
[ "$only" = 1 ] || measure "1. DoH server straight (dnsperf -m doh)" 127.0.0.10 443 doh
ceil=$(ceiling)
printf "| %-44s | %8s | %6s | %8s | %8s |\n" "   DoH server, h2load --h1 -c 8 -m 1 (req/s)" "$ceil" "" "" ""
measure "   DoH server's own UDP listener (same rules)" 127.0.0.10 53 udp
touch "$work/running"; rss_during "$fwd" > "$work/rss.txt" &
fwdrow=$(measure "2. dnsforward, UDP" 127.0.0.1 53 udp); echo "$fwdrow"
fwdqps=$(awk -F'|' '{gsub(/ /, "", $3); print $3}' <<< "$fwdrow")
[ "$only" = 1 ] || measure "2. dnsforward, TCP" 127.0.0.1 53 tcp
rm -f "$work/running"; wait $! 2>/dev/null || true
if [ "$only" != 1 ]; then
  measure "3. dnsdist as UDP-to-DoH forwarder, UDP" 127.0.0.20 53 udp
  measure "3. dnsdist as UDP-to-DoH forwarder, TCP" 127.0.0.20 53 tcp
fi
echo
rate=${FIXED_RATE:-2000}
echo "Latency at a fixed $rate queries per second (UDP); stalls: the machine's over the same run (bench/stalls.py):"
echo "2 ms sleeps that ended over 2 ms late / the longest lateness"
echo
printf "| %-44s | %8s | %6s | %8s | %8s | %-13s |\n" "target" "qps" "lost%" "avg ms" "p99 ms" "stalls / ms"
printf "|%s|%s|%s|%s|%s|%s|\n" "----------------------------------------------" "----------" "--------" "----------" "----------" \
  "---------------"
# The DoH server straight at the same rate, over the 8 connections the
# forwarder uses: what of the forwarder's figures is the server's DoH path.
fixed_doh() {
  local per=$(( (rate + 7) / 8 ))
  python3 "$here/bench/stalls.py" "$secs" > "$work/stalls.out" & local stalls=$!
  h2load --h1 -c 8 --rps "$per" -D "$secs" -d "$work/query.bin" -H 'content-type: application/dns-message' \
    --log-file="$work/h2load.log" --connect-to=127.0.0.10:443 https://doh.test/dns-query > /dev/null 2>&1 || true
  awk -F'\t' '$2 == 200 {print $3 / 1000}' "$work/h2load.log" | sort -n > "$work/doh.lat"
  wait "$stalls" || true
  local n; n=$(wc -l < "$work/doh.lat")
  if [ "$n" -gt 0 ]; then
    printf "| %-44s | %8s | %6s | %8s | %8s | %-13s |\n" "DoH server straight (h2load, 8 connections)" $(( n / secs )) "" \
      "$(awk '{s += $1} END {printf "%.3f", s / NR}' "$work/doh.lat")" \
      "$(awk -v k=$(( (n * 99 + 99) / 100 )) 'NR == k {printf "%.3f", $1}' "$work/doh.lat")" \
      "$(awk '{printf "%d / %.1f", $1, $2}' "$work/stalls.out")"
  fi
}
fixed=("DoH server's own UDP listener|127.0.0.10" "dnsforward|127.0.0.1")
[ "$only" = 1 ] || fixed+=("dnsdist as UDP-to-DoH forwarder|127.0.0.20")
for t in "${fixed[@]}"; do
  python3 "$here/bench/stalls.py" "$secs" > "$work/stalls.out" & stalls=$!
  r=$(perf x "${t##*|}" 53 udp "$rate")
  wait "$stalls" || true
  printf "| %-44s | %8s | %6s | %8s | %8s | %-13s |\n" "${t%%|*}" $r "$(awk '{printf "%d / %.1f", $1, $2}' "$work/stalls.out")"
  read -r _ _ _ p99 <<< "$r"
  case "${t##*|}" in 127.0.0.10) p99server=$p99 ;; 127.0.0.1) p99fwd=$p99 ;; esac
done
fixed_doh
echo
# The two targets side by side: at least 0.9 of the ceiling, under 1 ms added.
ratio=$(awk -v a="$fwdqps" -v b="$ceil" 'BEGIN {if (b > 0) printf "%.2f", a / b; else print "-"}')
added=$(awk -v a="$p99fwd" -v b="$p99server" 'BEGIN {if (a == "-" || b == "-") print "-"; else printf "%.2f ms", a - b}')
printf "| %-34s | %-26s | %-22s | %-22s |\n" "dnsforward UDP over the ceiling" "p99 added at $rate qps" "load at the start" "load at the end"
printf "|%s|%s|%s|%s|\n" "------------------------------------" "----------------------------" "------------------------" "------------------------"
printf "| %-34s | %-26s | %-22s | %-22s |\n" "$ratio ($fwdqps / $ceil)" "$added ($p99fwd - $p99server)" "$load_start" "$(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "dnsforward resident memory under load: $(cat "$work/rss.txt") MiB (peak $(awk '/VmHWM/ {printf "%d", $2 / 1024}' /proc/$fwd/status) MiB)"
kill -TERM "$fwd"; wait "$fwd" 2>/dev/null || true
echo "dnsforward: $(grep -E '^answered' "$work/dnsforward.log" || true)"
