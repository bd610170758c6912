#!/usr/bin/env bash
# The application as it runs, signed in and connected against the development
# service, on a real X server (Xvfb with openbox): DNS latency through its
# forwarder and its own CPU share, split by thread (the UI thread, the DNS
# thread, the rest), in the states of the window: minimised, hidden as the
# tray hides it, visible and idle, switching branches (Ctrl+1..5) every 200 ms,
# and visible and idle after a disconnect (no queries then: the forwarder is
# down). Runs in a network namespace of its own (the forwarder binds port 53
# there); nothing of the machine is touched.
#
#   bash bench/app_bench.sh [build-dir]      (default: ./build)
#
# Needs: the test build's app_quit_driver and quelbor_devservice, Xvfb,
# openbox, xdotool, dnsperf (scripts/setup).
# Environment: SECONDS_PER_STATE (default 15), RATE (queries per second,
# default 200), RENDERER (software, the default, or gl: Qt Quick's default),
# APP_BENCH_LOG (a file to keep the application's log in; with
# QT_LOGGING_RULES=qt.scenegraph.time.renderloop.debug=true it times frames),
# FRAMES=1 (a column of the frames the window drew a second in each state,
# counted from Qt's per-frame log, which then runs: a little CPU of its own),
# ONLY_MINIMISED=1 (only the minimised row, then quit), AT_REST_ONLY=1 (only
# the rows without lookups while connected: visible and idle, the same after
# every branch was shown once, then minimised; then quit; with TIMERS=1 the UI
# thread's timer events of each row follow the table, counted by receiver and interval (the
# driver's "timers"), and with TRACE_AT_REST=FILE the whole process is traced
# after them for a row's time, minimised (strace -f -tt of its waits and
# wake-ups, into FILE)), SETTLE_SECONDS (the wait before each row, default 2;
# the home page's live chart replays its reveal at every sample for the first
# two minutes of a connection, while its series grow, so 120 or more measures
# the state of a connection left alone), PROFILE_DNS (during the
# minimised row, the DNS thread under "strace" (strace -c -f of that thread) or
# "perf" (perf record -g of that thread), the report kept in
# PROFILE_OUT, default ./dns-profile).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
driver="$build/tests/integration/app_quit_driver"
service_bin="$build/tools/devservice/quelbor_devservice"
for f in "$driver" "$service_bin"; do
  [ -x "$f" ] || { echo "build it first: cmake --build $build --target app_quit_driver quelbor_devservice" >&2; exit 1; }
done

if [ -z "${APP_BENCH_NETNS:-}" ]; then
  # As root, no user namespace: perf and strace then see the threads (PROFILE_DNS).
  if [ "$(id -u)" = 0 ]; then
    exec unshare -n env APP_BENCH_NETNS=1 bash "$0" "$build"
  fi
  exec unshare -rn env APP_BENCH_NETNS=1 bash "$0" "$build"
fi

secs=${SECONDS_PER_STATE:-15}
rate=${RATE:-200}
renderer=${RENDERER:-software}
ip link set lo up
work=$(mktemp -d)
pids=()
cleanup() {
  [ -n "${APP_BENCH_LOG:-}" ] && cp "$work/app.log" "$APP_BENCH_LOG" 2>/dev/null
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The X server and the window manager.
mkfifo "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp -noreset 3>"$work/displayfd" >/dev/null 2>&1 & pids+=($!)
read -r display < "$work/displayfd"
export DISPLAY=":$display"
openbox --sm-disable >/dev/null 2>&1 & pids+=($!)

# The development service with a throwaway CA.
bash "$here/scripts/devca" "$work/ca" >/dev/null
"$service_bin" --port 0 --cert "$work/ca/server.pem" --key "$work/ca/server-key.pem" > "$work/service.log" 2>&1 &
pids+=($!)
base=""
for _ in $(seq 100); do
  base=$(grep -o 'https://[^ ]*' "$work/service.log" | head -1 || true)
  [ -n "$base" ] && break
  sleep 0.1
done
[ -n "$base" ] || { cat "$work/service.log"; echo "the development service did not start" >&2; exit 1; }

# The application, signed in and connected without a press.
env_app=(XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=xcb)
[ "$renderer" = software ] && env_app+=(QT_QUICK_BACKEND=software)
frames=${FRAMES:-0}
[ "$frames" = 1 ] && env_app+=(QT_LOGGING_RULES=qt.scenegraph.time.renderloop.debug=true)
mkfifo "$work/app.in"
env "${env_app[@]}" "$driver" "$base" "$work/ca/ca.pem" --dev-autoconnect < "$work/app.in" > "$work/app.log" 2>&1 &
app=$!; pids+=($app)
exec 4>"$work/app.in" # keeps the driver's input open
for _ in $(seq 600); do
  grep -q "startup: autoconnect ended in" "$work/app.log" && break
  kill -0 "$app" 2>/dev/null || break
  sleep 0.1
done
grep -q "startup: autoconnect ended in connected" "$work/app.log" || {
  tail -40 "$work/app.log"; echo "the application did not connect" >&2; exit 1; }
window=$(xdotool search --sync --onlyvisible --name '^Quelbor DNS$' | head -1)

for _ in $(seq 1 4000); do echo "demo.quelbor.test A"; done > "$work/queries.txt"

ticks() {  # the application's CPU time in clock ticks
  awk '{print $14 + $15}' "/proc/$app/stat"
}
# The CPU ticks of each thread as "ui dns other" (the UI thread is the
# process's first; the DNS thread is named "dns"). A thread that ended since
# the last reading is not counted.
thread_ticks() {
  local ui=0 dns=0 other=0 tid line rest comm t
  for tid in /proc/$app/task/*; do
    line=$(cat "$tid/stat" 2>/dev/null) || continue
    comm=${line#*(}; comm=${comm%)*}
    rest=${line##*) }
    t=$(awk '{print $12 + $13}' <<< "$rest")
    if [ "${tid##*/}" = "$app" ]; then ui=$((ui + t))
    elif [ "$comm" = dns ]; then dns=$((dns + t))
    else other=$((other + t)); fi
  done
  echo "$ui $dns $other"
}

# Wake-ups: the context switches (voluntary and involuntary) of each thread,
# from /proc/PID/task/*/status, as "tid:count" words (the UI thread's tid is
# the process's pid).
switches() {
  local tid n
  for tid in /proc/$app/task/*; do
    n=$(awk '/^(voluntary|nonvoluntary)_ctxt_switches:/ {s += $2} END {print s + 0}' "$tid/status" 2>/dev/null) || continue
    [ -n "$n" ] && printf "%s:%s " "${tid##*/}" "$n"
  done
}
rss_mib() {  # resident memory of the process, MiB
  awk '/^VmRSS:/ {printf "%.0f", $2 / 1024}' "/proc/$app/status"
}

# One state: dnsperf at a fixed rate for the state's time (or, with "quiet",
# no queries), the app's CPU share over the same time, whole and by thread.
# Prints a table row.
dns_tid() {
  local tid
  for tid in /proc/$app/task/*; do
    [ "$(cat "$tid/comm" 2>/dev/null)" = dns ] && { echo "${tid##*/}"; return; }
  done
}

# The DNS thread under a profiler for the time of one state (PROFILE_DNS).
profiler=""
profile_start() {
  local tid out=${PROFILE_OUT:-$PWD/dns-profile}
  tid=$(dns_tid)
  [ -n "$tid" ] || { echo "(no DNS thread to profile)"; return; }
  case "$PROFILE_DNS" in
    strace) strace -c -f -p "$tid" -o "$out.strace" 2>/dev/null & profiler=$! ;;
    perf) perf record -g -t "$tid" -o "$out.data" -- sleep "$((secs - 2))" >/dev/null 2>&1 & profiler=$! ;;
  esac
}
profile_end() {
  [ -n "$profiler" ] || return 0
  kill -INT "$profiler" 2>/dev/null || true
  wait "$profiler" 2>/dev/null || true
  profiler=""
}

# The UI thread's timer events over one row (TIMERS=1), kept for after the table.
timers_start() {
  [ "${TIMERS:-0}" = 1 ] && echo "timers" >&4
  return 0
}
timers_end() {  # label
  [ "${TIMERS:-0}" = 1 ] || return 0
  local before; before=$(grep -c '^timers done' "$work/app.log" || true)
  echo "timers end" >&4
  for _ in $(seq 50); do
    [ "$(grep -c '^timers done' "$work/app.log" || true)" -gt "$before" ] && break
    sleep 0.1
  done
  { echo "timer events of the UI thread, $1 (count, receiver's class, name, interval ms, parent's class):"
    awk -v n="$before" '/^timers done/ {k++; next} k == n && /^timer / {print "  " substr($0, 7)}' "$work/app.log"
    echo; } >> "$work/timers.txt"
}

state() {  # label [quiet]
  sleep "${SETTLE_SECONDS:-2}" # the change of state settles
  timers_start
  local t0 c0 t1 c1 hz=$(getconf CLK_TCK) th0 th1 sw0 sw1
  t0=$(date +%s.%N); c0=$(ticks); th0=$(thread_ticks); sw0=$(switches)
  python3 "$here/bench/stalls.py" "$secs" > "$work/stalls.out" &
  local stalls_pid=$!
  local f0; f0=$(grep -c 'Frame rendered' "$work/app.log" || true)
  if [ "${2:-}" = quiet ]; then
    sleep "$secs"; : > "$work/perf.out"
  else
    dnsperf -s 127.0.0.1 -p 53 -d "$work/queries.txt" -l "$secs" -Q "$rate" -c 1 -q 50 -t 2 -v \
      > "$work/perf.out" 2>&1 &
    local dnsperf_pid=$!
    [ -n "${3:-}" ] && { sleep 1; profile_start; }
    wait "$dnsperf_pid" || true
    profile_end
  fi
  sw1=$(switches); t1=$(date +%s.%N); c1=$(ticks); th1=$(thread_ticks)
  timers_end "$1"
  wait "$stalls_pid" || true
  local stalls; stalls=$(awk '{printf "%d / %.1f", $1, $2}' "$work/stalls.out")
  local fps="-"
  [ "$frames" = 1 ] && fps=$(awk -v a="$f0" -v b="$(grep -c 'Frame rendered' "$work/app.log" || true)" \
    -v s="$t0" -v e="$t1" 'BEGIN {printf "%.1f", (b - a) / (e - s)}')
  awk '/^> / {print $NF * 1000}' "$work/perf.out" | sort -n > "$work/lat.txt"
  local n p50 p99 max lost cpu split
  n=$(wc -l < "$work/lat.txt")
  lost=$(awk '/Queries lost:/ {gsub(/[()%]/, "", $4); print $4}' "$work/perf.out")
  if [ "$n" -gt 0 ]; then
    p50=$(awk -v k=$(( (n + 1) / 2 )) 'NR == k {printf "%.2f", $1}' "$work/lat.txt")
    p99=$(awk -v k=$(( (n * 99 + 99) / 100 )) 'NR == k {printf "%.2f", $1}' "$work/lat.txt")
    max=$(tail -1 "$work/lat.txt" | awk '{printf "%.2f", $1}')
  else
    p50=-; p99=-; max=-
  fi
  cpu=$(awk -v a="$c0" -v b="$c1" -v s="$t0" -v e="$t1" -v hz="$hz" 'BEGIN {printf "%.1f", 100 * (b - a) / hz / (e - s)}')
  # "Other" is the process's time less the two threads': a pool thread that
  # ended meanwhile took its time out of the per-thread sum.
  split=$(awk -v a="$th0" -v b="$th1" -v c0="$c0" -v c1="$c1" -v s="$t0" -v e="$t1" -v hz="$hz" 'BEGIN {
    split(a, x, " "); split(b, y, " ")
    for (i = 1; i <= 2; i++) p[i] = 100 * (y[i] - x[i]) / hz / (e - s)
    p[3] = 100 * (c1 - c0) / hz / (e - s) - p[1] - p[2]
    if (p[3] < 0) p[3] = 0
    printf "%.1f / %.1f / %.1f", p[1], p[2], p[3] }')
  local wakes
  # A second of wake-ups, the UI thread's and the process's: a thread there at
  # both readings counts its difference, one started since counts all of its
  # own; one that ended meanwhile is not counted.
  wakes=$(awk -v a="$sw0" -v b="$sw1" -v ui="$app" -v s="$t0" -v e="$t1" 'BEGIN {
    n = split(a, x, " "); for (i = 1; i <= n; i++) { split(x[i], kv, ":"); before[kv[1]] = kv[2] }
    n = split(b, y, " "); all = 0; u = 0
    for (i = 1; i <= n; i++) { split(y[i], kv, ":"); d = kv[2] - ((kv[1] in before) ? before[kv[1]] : 0)
      all += d; if (kv[1] == ui) u = d }
    printf "%.1f / %.1f", u / (e - s), all / (e - s) }')
  printf "| %-34s | %9s %% | %-18s | %-15s | %4s | %6s | %6s | %7s | %5s | %-13s | %6s | %-14s |\n" "$1" "$cpu" "$split" \
    "$wakes" "$(rss_mib)" "$p50" "$p99" "$max" "${lost:--}" "${stalls:--}" "$fps" "$(cut -d' ' -f1-3 /proc/loadavg)"
}

# The centre of a shown item in screen coordinates ("X Y"), asked of the driver.
where() {  # objectName
  : > "$work/app.where"
  local before; before=$(grep -c "^where $1 " "$work/app.log" || true)
  echo "where $1" >&4
  for _ in $(seq 50); do
    [ "$(grep -c "^where $1 " "$work/app.log" || true)" -gt "$before" ] && break
    sleep 0.1
  done
  local x y
  read -r x y < <(grep "^where $1 " "$work/app.log" | tail -1 | awk '{print $3, $4}')
  [ "$x" != none ] || return 1
  eval "$(xdotool getwindowgeometry --shell "$window")"
  echo "$((X + x)) $((Y + y))"
}

echo "renderer: $renderer; $rate queries/s of UDP DNS for ${secs}s per state; nproc $(nproc)"
echo "app CPU is the whole process; by thread: the UI thread / the DNS thread / the others"
echo "wake-ups/s: context switches a second of the UI thread / of the whole process; RSS: resident memory at the row's end"
echo "stalls: the machine's, over the same time (bench/stalls.py): 2 ms sleeps that ended over 2 ms late / the longest lateness"
echo
printf "| %-34s | %11s | %-18s | %-15s | %4s | %6s | %6s | %7s | %5s | %-13s | %6s | %-14s |\n" "state" "app CPU" \
  "UI / DNS / other %" "wake-ups/s" "MiB" "p50 ms" "p99 ms" "max ms" "lost%" "stalls / ms" "fps" "load average"
printf "|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|\n" "------------------------------------" "-------------" \
  "--------------------" "-----------------" "------" "--------" "--------" "---------" "-------" "---------------" "--------" "----------------"
xdotool mousemove 5 5 # the pointer off the window: nothing is hovered
if [ "${AT_REST_ONLY:-0}" = 1 ]; then
  xdotool windowactivate --sync "$window"
  state "visible, idle, connected, no lookups" quiet
  # Every branch once (its pages made), then home again: what stays resident.
  for k in ctrl+2 ctrl+3 ctrl+4 ctrl+5 ctrl+1; do
    xdotool key --window "$window" --clearmodifiers "$k"
    sleep 1.5
  done
  state "the same after every branch was shown" quiet
  xdotool windowminimize --sync "$window"
  state "minimised, connected, no lookups" quiet
  if [ -f "$work/timers.txt" ]; then echo; cat "$work/timers.txt"; fi
  if [ -n "${TRACE_AT_REST:-}" ]; then
    timeout -s INT "$secs" strace -f -tt -e trace=%process,futex,poll,ppoll,epoll_wait,select,pselect6,nanosleep,clock_nanosleep,read,write,recvmsg,sendmsg,recvfrom,sendto \
      -p "$app" -o "$TRACE_AT_REST" 2>/dev/null || true
    echo "(the whole process traced for ${secs}s, minimised: $TRACE_AT_REST)"
  fi
  echo "quit" >&4
  wait "$app" 2>/dev/null || true
  exit 0
fi
xdotool windowminimize --sync "$window"
state "window minimised" "" "${PROFILE_DNS:-}"
if [ "${ONLY_MINIMISED:-0}" = 1 ]; then
  echo "quit" >&4
  wait "$app" 2>/dev/null || true
  exit 0
fi
xdotool windowactivate --sync "$window"
sleep 1
echo "hide" >&4
state "window hidden (as to the tray)"
echo "show" >&4
xdotool search --sync --onlyvisible --name '^Quelbor DNS$' >/dev/null
xdotool windowactivate --sync "$window"
state "window visible, idle, connected"
(
  keys=(ctrl+1 ctrl+2 ctrl+3 ctrl+4 ctrl+5)
  i=0
  while :; do
    xdotool key --window "$window" --clearmodifiers "${keys[i % 5]}" 2>/dev/null || true
    i=$((i + 1))
    sleep 0.2
  done
) & switcher=$!; pids+=($switcher)
state "switching branches every 200 ms"
kill "$switcher" 2>/dev/null || true
wait "$switcher" 2>/dev/null || true
# Disconnect with the orb on the home page, then leave the pointer off it.
xdotool key --window "$window" --clearmodifiers ctrl+1
sleep 1
if orb=$(where orbBody); then
  xdotool mousemove $orb click 1
  sleep 3
  xdotool mousemove 5 5
  state "window visible, idle, disconnected" quiet
  xdotool windowminimize --sync "$window"
  state "window minimised, disconnected" quiet
else
  echo "(the orb was not found: no disconnected rows)"
fi
echo "quit" >&4
wait "$app" 2>/dev/null || true
