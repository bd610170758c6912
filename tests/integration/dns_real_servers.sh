#!/usr/bin/env bash
# dnsforward against DoH servers nobody here wrote, asked by dig and kdig, in a
# network namespace of its own (root only): unbound and knot-resolver's doh2
# (HTTP/2 only), knot-resolver's legacy DoH, dnsdist's DoH frontend, nginx over
# HTTP/1.1 in front of a DoH backend, and the development service. Every server
# answers the development service's demo zone (unbound serves it; the others
# forward to that unbound), so nothing leaves the namespace. Prints one table of
# 18 cases a server, then the dead-connection check: the forwarder's kept-alive
# connections are dropped by nftables while new ones pass, and a burst of 20
# single-try queries must all be answered.
#
#   dns_real_servers.sh DNSFORWARD DEVSERVICE [table|dead|all]   (default all)
set -euo pipefail
fwd_bin=$(realpath "$1") dev_bin=$(realpath "$2") what=${3:-all}

if [ -z "${DNS_REAL_NETNS:-}" ]; then
  if [ "$(id -u)" != 0 ]; then echo "SKIP: needs root"; exit 77; fi
  for t in unbound kresd dnsdist nginx dig kdig nft curl jq openssl; do
    command -v "$t" >/dev/null || { echo "SKIP: $t missing"; exit 77; }
  done
  exec unshare -n env DNS_REAL_NETNS=1 bash "$0" "$@"
fi

ip link set lo up
work=$(mktemp -d)
pids=()
cleanup() {
  set +e
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap "exit 1" INT TERM

logs() { for f in "$work"/*.log; do echo "--- $(basename "$f")"; tail -n 20 "$f"; done; }
die() { echo "FAIL: $*"; logs; exit 1; }
wait_port() { # address port
  for _ in $(seq 1 200); do
    (exec 3<>"/dev/tcp/$1/$2") 2>/dev/null && return 0
    sleep 0.05
  done
  die "nothing listens on $1:$2"
}

# A throwaway CA and a certificate for doh.test, the name every server goes by.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$work/ca.key" \
  -out "$work/ca.pem" -days 2 -subj "/CN=Throwaway Test CA" 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$work/doh.key" \
  -out "$work/doh.csr" -subj "/CN=doh.test" 2>/dev/null
printf "subjectAltName=DNS:doh.test\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n" >"$work/ext.cnf"
openssl x509 -req -in "$work/doh.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial \
  -out "$work/doh.pem" -days 2 -extfile "$work/ext.cnf" 2>/dev/null

# The demo zone as the development service answers it (tools/devservice/
# doh_endpoints.cpp): TXT record i is i as two digits and a letter 238 times.
txt_set() { # name count
  local i s
  for ((i = 0; i < $2; i++)); do
    s=$(printf '%02d' "$i")$(printf "%238s" "" | tr ' ' "$(printf "\\$(printf '%03o' $((97 + i % 26)))")")
    echo "  local-data: \"$1. 60 IN TXT \\\"$s\\\"\""
  done
}
cat >"$work/unbound.conf" <<CONF
server:
  username: ""
  chroot: ""
  directory: "$work"
  pidfile: ""
  use-syslog: no
  logfile: "$work/unbound.log"
  verbosity: 1
  num-threads: 1
  so-reuseport: no
  do-ip6: no
  interface: 127.0.0.31@53
  interface: 127.0.0.31@443
  https-port: 443
  tls-service-key: "$work/doh.key"
  tls-service-pem: "$work/doh.pem"
  access-control: 127.0.0.0/8 allow
  module-config: "iterator"
  local-zone: "quelbor.test." static
  local-data: "demo.quelbor.test. 60 IN A 192.0.2.10"
  local-data: "www.demo.quelbor.test. 60 IN A 192.0.2.10"
  local-data: "games.demo.quelbor.test. 60 IN A 192.0.2.11"
  local-data: "v6.demo.quelbor.test. 60 IN AAAA 2001:db8::10"
$(txt_set txt1k.demo.quelbor.test 4)
$(txt_set txt9k.demo.quelbor.test 36)
remote-control:
  control-enable: no
CONF

# knot-resolver: doh2 and the legacy DoH of its http module, both forwarding
# to the unbound above.
mkdir -p "$work/kresd"
cat >"$work/kresd.conf" <<CONF
net.tls('$work/doh.pem', '$work/doh.key')
net.listen('127.0.0.32', 443, { kind = 'doh2' })
modules.load('http')
http.config({ tls = true, cert = '$work/doh.pem', key = '$work/doh.key' }, 'doh_legacy')
net.listen('127.0.0.33', 443, { kind = 'doh_legacy' })
cache.open(10 * MB, 'lmdb://$work/kresd')
policy.add(policy.all(policy.STUB('127.0.0.31')))
CONF

# dnsdist's DoH frontend, and the same without TLS as nginx's backend.
cat >"$work/dnsdist.conf" <<CONF
setSecurityPollSuffix("")
setLocal("127.0.0.34:53")
addDOHLocal("127.0.0.34:443", "$work/doh.pem", "$work/doh.key", "/dns-query")
addDOHLocal("127.0.0.34:8053", nil, nil, "/dns-query")
newServer({address = "127.0.0.31:53", tcpOnly = true, checkName = "demo.quelbor.test."})
CONF

# nginx ends TLS and speaks HTTP/1.1 only (no http2 on the listener).
mkdir -p "$work/nginx"
cat >"$work/nginx.conf" <<CONF
daemon off;
master_process off;
pid $work/nginx.pid;
error_log $work/nginx.log;
events {}
http {
  access_log off;
  client_body_temp_path $work/nginx;
  proxy_temp_path $work/nginx;
  fastcgi_temp_path $work/nginx;
  uwsgi_temp_path $work/nginx;
  scgi_temp_path $work/nginx;
  upstream doh { server 127.0.0.34:8053; keepalive 8; }
  server {
    listen 127.0.0.35:443 ssl;
    ssl_certificate $work/doh.pem;
    ssl_certificate_key $work/doh.key;
    location /dns-query {
      proxy_pass http://doh;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
    }
  }
}
CONF

unbound -d -c "$work/unbound.conf" >>"$work/unbound.log" 2>&1 & pids+=($!)
wait_port 127.0.0.31 443
(cd "$work/kresd" && exec kresd -n -c "$work/kresd.conf" "$work/kresd") >"$work/kresd.log" 2>&1 & pids+=($!)
dnsdist --supervised --disable-syslog -C "$work/dnsdist.conf" >"$work/dnsdist.log" 2>&1 & pids+=($!)
nginx -c "$work/nginx.conf" -e "$work/nginx.log" >"$work/nginx.out.log" 2>&1 & pids+=($!)
"$dev_bin" --listen 127.0.0.36 --port 443 --cert "$work/doh.pem" --key "$work/doh.key" \
  >"$work/devservice.log" 2>&1 & pids+=($!)
for a in 127.0.0.32 127.0.0.33 127.0.0.34 127.0.0.35 127.0.0.36; do wait_port $a 443; done

# The development service answers DoH only at a device's token.
api() { # path json [token]
  curl -sf --resolve doh.test:443:127.0.0.36 --cacert "$work/ca.pem" -H 'content-type: application/json' \
    ${3:+-H "Authorization: Bearer $3"} -d "$2" "https://doh.test$1"
}
access=$(api /api/user/auth/login '{"phone":"09123456789","password":"demo1234"}' | jq -r .access_token) ||
  die "no sign-in at the development service"
device=$(api /api/user/devices '{"device_id_hash":"dns-real-servers","label":"test"}' "$access" | jq -r .doh_url) ||
  die "no device at the development service"
dev_path=/dns-query/${device##*/dns-query/}

servers=(
  "unbound (HTTP/2)|127.0.0.31|/dns-query"
  "knot-resolver doh2 (HTTP/2)|127.0.0.32|/dns-query"
  "knot-resolver legacy DoH|127.0.0.33|/dns-query"
  "dnsdist DoH|127.0.0.34|/dns-query"
  "nginx (HTTP/1.1) to dnsdist|127.0.0.35|/dns-query"
  "development service|127.0.0.36|$dev_path"
)

# Each server answers by itself (curl picks HTTP/2 where offered), so a failed
# case below is the forwarder's.
printf '\x12\x34\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00\x03www\x04demo\x07quelbor\x04test\x00\x00\x01\x00\x01' \
  >"$work/query.bin"
for s in "${servers[@]}"; do
  IFS='|' read -r label address path <<<"$s"
  curl -sf --resolve "doh.test:443:$address" --cacert "$work/ca.pem" -H 'content-type: application/dns-message' \
    --data-binary "@$work/query.bin" -o "$work/direct.bin" "https://doh.test$path" ||
    die "$label does not answer DoH by itself"
  grep -q $'\xc0\x00\x02\x0a' "$work/direct.bin" || die "$label answers without the demo zone"
done

fwd_pid=
start_forwarder() { # address path
  : >"$work/dnsforward.log"
  "$fwd_bin" --doh-url "https://doh.test$2" --bootstrap "$1" --ca-file "$work/ca.pem" \
    >"$work/dnsforward.log" 2>&1 & fwd_pid=$!
  for _ in $(seq 1 100); do
    grep -q "^listening on 127.0.0.1:53" "$work/dnsforward.log" && return 0
    kill -0 "$fwd_pid" 2>/dev/null || break
    sleep 0.05
  done
  die "dnsforward did not start"
}
stop_forwarder() {
  kill "$fwd_pid" 2>/dev/null || true
  wait "$fwd_pid" 2>/dev/null || true
}

# One case: client, transport, EDNS, name, type; expected status, answer
# count and (for addresses) the address.
cases=()
for transport in udp tcp udp6; do
  cases+=("$transport|edns|www.demo.quelbor.test|A|NOERROR|1|192.0.2.10")
  cases+=("$transport|noedns|v6.demo.quelbor.test|AAAA|NOERROR|1|2001:db8::10")
  cases+=("$transport|noedns|txt1k.demo.quelbor.test|TXT|NOERROR|4|")
  cases+=("$transport|edns|txt9k.demo.quelbor.test|TXT|NOERROR|36|")
  cases+=("$transport|noedns|txt9k.demo.quelbor.test|TXT|NOERROR|36|")
  cases+=("$transport|edns|nowhere.quelbor.test|A|NXDOMAIN|0|")
done

# UDP at 127.0.0.1 by dig, TCP by kdig, UDP at ::1 by kdig; both clients go
# over to TCP by themselves on a truncated answer.
ask() { # transport edns name type
  local edns
  case $1 in
    udp) [ "$2" = edns ] && edns=+edns=0 || edns=+noedns
         dig @127.0.0.1 +tries=1 +time=3 "$edns" "$3" "$4" ;;
    tcp|udp6)
         [ "$2" = edns ] && edns="+edns +bufsize=1232" || edns=+noedns
         local at=127.0.0.1 tcp=+tcp; [ "$1" = udp6 ] && { at=::1; tcp=; } # +notcp would end the fallback too
         # shellcheck disable=SC2086
         kdig @$at +retry=0 +timeout=3 $tcp $edns "$3" "$4" ;;
  esac
}
check() { # output status count address: prints what is wrong, nothing when right
  local out=$1 status count
  status=$(grep -oE 'status: [A-Z]+' <<<"$out" | tail -n1 | cut -d' ' -f2)
  count=$(grep -oE 'ANSWER: [0-9]+' <<<"$out" | tail -n1 | cut -d' ' -f2)
  if [ -z "$status" ]; then
    echo "no answer"
  elif [ "$status" != "$2" ] || [ "${count:-}" != "$3" ]; then
    echo "$status, $count answers"
  elif [ -n "$4" ] && ! grep -qF "$4" <<<"$out"; then
    echo "no $4"
  fi
}

table() {
  local failed=0
  printf "| %-28s | %-5s | %-6s | %-25s | %-4s | %s\n" server via EDNS name type result
  for s in "${servers[@]}"; do
    IFS='|' read -r label address path <<<"$s"
    start_forwarder "$address" "$path"
    # The cases of a server at once: a server that never answers costs one wait.
    local i=0
    for c in "${cases[@]}"; do
      IFS='|' read -r transport edns name type _ <<<"$c"
      ask "$transport" "$edns" "$name" "$type" >"$work/case.$i" 2>&1 &
      i=$((i + 1))
    done
    wait_jobs
    i=0
    local passed=0 first_wrong=
    for c in "${cases[@]}"; do
      IFS='|' read -r transport edns name type status count addr <<<"$c"
      wrong=$(check "$(cat "$work/case.$i")" "$status" "$count" "$addr")
      if [ -z "$wrong" ]; then
        passed=$((passed + 1))
        result=ok
      else
        result="FAIL: $wrong"
        [ -n "$first_wrong" ] || first_wrong=$i
      fi
      printf "| %-28s | %-5s | %-6s | %-25s | %-4s | %s\n" "$label" "$transport" "$edns" "$name" "$type" "$result"
      i=$((i + 1))
    done
    stop_forwarder
    summary+=("$label: $passed of ${#cases[@]}")
    [ "$passed" = "${#cases[@]}" ] || {
      failed=1
      echo "--- dnsforward with $label"; tail -n 5 "$work/dnsforward.log"
      echo "--- the client in the first failed case"; head -n 30 "$work/case.$first_wrong"
    }
  done
  printf '%s\n' "${summary[@]}"
  return $failed
}

# Kept-alive connections that silently die (a sleep, a network change, a NAT
# time-out): nftables drops the established flows while new connections pass.
dead() {
  start_forwarder 127.0.0.34 /dns-query
  local i
  # Enough at once to open every connection the forwarder keeps.
  for i in $(seq 1 32); do dig @127.0.0.1 +tries=1 +time=3 "www.demo.quelbor.test" >/dev/null & done
  wait_jobs
  local ports
  ports=$(ss -Htn state established "( dport = :443 and dst 127.0.0.34 )" | awk '{split($3, a, ":"); print a[2]}' |
    sort -u | paste -sd, -)
  [ -n "$ports" ] || die "no kept-alive connection to drop"
  # On loopback both directions pass the output hook: from those ports and to them.
  nft add table inet dead
  nft add chain inet dead out "{ type filter hook output priority 0; }"
  nft add rule inet dead out tcp sport "{ $ports }" drop
  nft add rule inet dead out tcp dport "{ $ports }" drop
  for i in $(seq 1 20); do
    dig @127.0.0.1 +tries=1 +time=3 "www.demo.quelbor.test" >"$work/burst.$i" 2>&1 &
  done
  wait_jobs
  nft delete table inet dead
  stop_forwarder
  local answered=0
  for i in $(seq 1 20); do grep -q "192.0.2.10" "$work/burst.$i" && answered=$((answered + 1)); done
  echo "dead kept-alive connections ($ports), then 20 single-try queries: $answered of 20 answered"
  [ "$answered" = 20 ]
}
wait_jobs() {
  local j
  for j in $(jobs -p); do
    [ "$j" = "$fwd_pid" ] || [[ " ${pids[*]} " == *" $j "* ]] || wait "$j" 2>/dev/null || true
  done
}

summary=()
rc=0
case $what in
  table) table || rc=1 ;;
  dead) dead || rc=1 ;;
  all) table || rc=1; dead || rc=1 ;;
esac
exit $rc
