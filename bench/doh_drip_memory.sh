#!/usr/bin/env bash
# The memory dnsforward holds while a DoH server drips its answers: nginx
# (HTTP/2 over TLS, up to 1,000 streams a connection) answers every POST with a
# body of DRIP_BYTES (default 1,000,000, more than any DNS message), sent at DRIP_RATE bytes
# a second per answer (default 512k); dnsperf keeps IN_FLIGHT queries
# outstanding (default 300) for DRIP_SECONDS (default 15). Prints dnsforward's
# resident memory before, the most during (sampled every 0.1 s) and 3 s after.
# Runs in a network namespace of its own (loopback only).
#
#   bash bench/doh_drip_memory.sh [build-dir]      (DNSFORWARD: another build of it)
#
# Needs: dnsforward built, nginx, dnsperf, openssl.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
tool=${DNSFORWARD:-$build/tools/dnsforward/dnsforward}
[ -x "$tool" ] || { echo "build dnsforward first: cmake --build $build --target dnsforward" >&2; exit 1; }
if [ -z "${DRIP_NETNS:-}" ]; then
  [ "$(id -u)" = 0 ] && exec unshare -n env DRIP_NETNS=1 bash "$0" "$build"
  exec unshare -rn env DRIP_NETNS=1 bash "$0" "$build"
fi
ip link set lo up
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/ca.key" -out "$work/ca.pem" -days 2 \
  -subj "/CN=Throwaway Bench CA" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout "$work/doh.key" -out "$work/doh.csr" -subj "/CN=doh.test" 2>/dev/null
printf "subjectAltName=DNS:doh.test\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n" > "$work/ext.cnf"
openssl x509 -req -in "$work/doh.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial \
  -out "$work/doh.pem" -days 2 -extfile "$work/ext.cnf" 2>/dev/null
mkdir -p "$work/www"
head -c "${DRIP_BYTES:-1000000}" /dev/zero > "$work/www/dns-query"
for i in $(seq 1 20000); do echo "n$i.bench.test A"; done > "$work/queries.txt"

# A static file answers a POST through error_page (405 becomes the file).
cat > "$work/nginx.conf" <<CONF
daemon off;
master_process off;
pid $work/nginx.pid;
error_log $work/nginx.log;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $work;
  proxy_temp_path $work;
  fastcgi_temp_path $work;
  uwsgi_temp_path $work;
  scgi_temp_path $work;
  server {
    listen 127.0.0.10:443 ssl http2;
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
}
CONF
nginx -c "$work/nginx.conf" -e "$work/nginx.log" > "$work/nginx.out" 2>&1 & pids+=($!)
for _ in $(seq 1 100); do (exec 3<>/dev/tcp/127.0.0.10/443) 2>/dev/null && break; sleep 0.05; done
"$tool" --doh-url https://doh.test/dns-query --bootstrap 127.0.0.10 --ca-file "$work/ca.pem" \
  > "$work/dnsforward.log" 2>&1 & fwd=$!; pids+=($fwd)
for _ in $(seq 1 100); do (exec 3<>/dev/tcp/127.0.0.1/53) 2>/dev/null && break; sleep 0.05; done
sleep 1
rss() { awk '/^VmRSS/ {printf "%.1f", $2 / 1024}' "/proc/$fwd/status"; }
before=$(rss)
secs=${DRIP_SECONDS:-15}
dnsperf -s 127.0.0.1 -p 53 -d "$work/queries.txt" -l "$secs" -q "${IN_FLIGHT:-300}" -t 5 -c 1 \
  > "$work/dnsperf.out" 2>&1 & dp=$!
most=0
while kill -0 "$dp" 2>/dev/null; do
  now=$(rss); most=$(awk -v a="$most" -v b="$now" 'BEGIN {print (b > a) ? b : a}')
  sleep 0.1
done
wait "$dp" || true
sleep 3
echo "dnsforward resident memory, ${IN_FLIGHT:-300} queries in flight for ${secs}s, answers dripped at" \
  "${DRIP_RATE:-512k}/s, ${DRIP_BYTES:-1000000} bytes each: before $before MiB, most $most MiB, after $(rss) MiB" \
  "(dnsperf sent $(awk '/Queries sent:/ {print $3}' "$work/dnsperf.out"); load $(cut -d' ' -f1-3 /proc/loadavg))"
