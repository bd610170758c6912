#!/usr/bin/env python3
"""DNS-over-UDP probes for bench/dnsforward_bench.sh's slow-link rows.

  dnsprobe.py burst ADDRESS NAMES ROUNDS
      NAMES distinct names at once, ROUNDS times (one warm-up round first);
      prints "median min max lost": the time from the first query sent to the
      last answer, in ms, and the queries of all rounds without an answer
      within 3 s.
  dnsprobe.py recover NORMAL_MS SECONDS DROP_COMMAND ADDRESS...
      Queries each address every 50 ms; after 2 s runs DROP_COMMAND (a shell
      line), then sends 20 queries at once to each address and goes on
      querying for SECONDS. 50 queries at once before all that open the
      connections a forwarder keeps. Prints for each address "ADDRESS burst
      recovery_ms": how many of the 20 were answered within 3 s (one try
      each), and the time from the drop to the first query from which on every
      query was answered within NORMAL_MS ("-" when that never came).

Every name is new (NAME.bench.test), so no cache on the way answers it.
"""
import os
import select
import socket
import statistics
import subprocess
import sys
import time

WAIT = 3.0


def query(qid, name):
    q = qid.to_bytes(2, "big") + b"\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00"
    for label in name.split("."):
        q += bytes([len(label)]) + label.encode()
    return q + b"\x00\x00\x01\x00\x01"


def sock_for(address):
    family = socket.AF_INET6 if ":" in address else socket.AF_INET
    s = socket.socket(family, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 20)
    s.connect((address, 53))
    s.setblocking(False)
    return s


tag = "%x" % (os.getpid() & 0xFFFF)


def burst(address, names, rounds):
    s = sock_for(address)
    times, lost, qid = [], 0, 0
    for r in range(rounds + 1):
        pending = {}
        start = time.monotonic()
        for i in range(names):
            qid = (qid + 1) & 0xFFFF
            s.send(query(qid, "b%s-%d-%d.bench" % (tag, r, i) + ".test"))
            pending[qid] = True
        last = start
        while pending and time.monotonic() - start < WAIT:
            ready, _, _ = select.select([s], [], [], 0.05)
            while ready:
                try:
                    data = s.recv(4096)
                except BlockingIOError:
                    break
                if len(data) >= 2 and pending.pop(int.from_bytes(data[:2], "big"), None):
                    last = time.monotonic()
        if r > 0:  # the first round opens the connections
            lost += len(pending)
            if not pending:
                times.append((last - start) * 1000)
        time.sleep(0.2)
    if not times:
        print("- - - %d" % lost)
        return
    print("%.1f %.1f %.1f %d" % (statistics.median(times), min(times), max(times), lost))


def recover(normal_ms, seconds, drop, addresses):
    socks = {a: sock_for(a) for a in addresses}
    sent = {a: {} for a in addresses}  # id -> (sent at, probe or burst)
    got = {a: {} for a in addresses}  # id -> answered at
    ids = {a: 0 for a in addresses}

    def send(a, kind, now):
        ids[a] = (ids[a] + 1) & 0xFFFF
        socks[a].send(query(ids[a], "p%s-%d-%s.bench.test" % (tag, ids[a], kind)))
        sent[a][ids[a]] = (now, kind)

    def drain(timeout):
        ready, _, _ = select.select(list(socks.values()), [], [], timeout)
        now = time.monotonic()
        for a, s in socks.items():
            if s not in ready:
                continue
            while True:
                try:
                    data = s.recv(4096)
                except BlockingIOError:
                    break
                if len(data) >= 2:
                    got[a].setdefault(int.from_bytes(data[:2], "big"), now)

    # Every connection a forwarder keeps open and in use: 50 names at once.
    for a in addresses:
        for _ in range(50):
            send(a, "warm", time.monotonic())
    start = time.monotonic()
    next_probe, dropped = start, None
    end = start + 2 + seconds
    while time.monotonic() < end + WAIT:
        now = time.monotonic()
        if dropped is None and now - start >= 2:
            subprocess.run(drop, shell=True, check=True)
            dropped = time.monotonic()
            for a in addresses:
                for _ in range(20):
                    send(a, "burst", dropped)
        if now >= next_probe and now < end:
            for a in addresses:
                send(a, "probe", now)
            next_probe += 0.05
        drain(0.005)
    for a in addresses:
        burst_ok = sum(
            1 for i, (t, k) in sent[a].items() if k == "burst" and i in got[a] and got[a][i] - t <= WAIT
        )
        probes = sorted((t, i) for i, (t, k) in sent[a].items() if k == "probe" and t >= dropped)
        normal_from = None
        for t, i in probes:
            ok = i in got[a] and (got[a][i] - t) * 1000 <= normal_ms
            if not ok:
                normal_from = None
            elif normal_from is None:
                normal_from = t
        recovery = "-" if normal_from is None else "%.0f" % ((normal_from - dropped) * 1000)
        print("%s %d %s" % (a, burst_ok, recovery))


def main():
    if sys.argv[1] == "burst":
        burst(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    elif sys.argv[1] == "recover":
        recover(float(sys.argv[2]), float(sys.argv[3]), sys.argv[4], sys.argv[5:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
