#!/usr/bin/env python3
"""The slow answers of a steady run beside the TCP state of the connections.

    python3 bench/tcpepisodes.py PREFIX.<address>.<rate>   [slow_ms, default 60]

reads what LINK_SS=PREFIX kept (.ss: ss -tin every 20 ms, both sides; .dnsperf:
dnsperf -v, answers in the order they came). Prints, for each connection that
carried queries, its median cwnd and packets in flight and the seconds into the
run where it was held by its congestion window (in flight >= cwnd) or had a
cwnd of 4 or less (BBR's ProbeRTT); then the answers over slow_ms a second
(dnsperf sends at a fixed rate, so an answer's place gives its second).
"""
import re
import sys

prefix = sys.argv[1]
slow_ms = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
rate = int(prefix.rsplit(".", 1)[1])

conns = {}
t0 = t = None
side, key = "near", None
for line in open(prefix + ".ss"):
    line = line.rstrip("\n")
    if line.startswith("@ "):
        t = float(line[2:])
        t0 = t if t0 is None else t0
        side = "near"
        continue
    if line == "far":
        side = "far"
        continue
    m = re.match(r"\d+\s+\d+\s+(\S+)\s+(\S+)", line)
    if m:
        key = (side, m.group(1) if side == "near" else m.group(2))
        continue
    m = re.search(r"\bcwnd:(\d+)", line)
    if m and key:
        inflight = re.search(r"unacked:(\d+)", line)
        algo = line.split()[0]
        conns.setdefault(key, []).append((t - t0, int(m.group(1)), int(inflight.group(1)) if inflight else 0, algo))
        key = None

ours = {peer for side, peer in conns if side == "near"}  # the far side also lists the other forwarder's
for (side, peer), samples in sorted(conns.items()):
    if peer not in ours or max(s[2] for s in samples) < 4:
        continue  # another's, or a connection that carried (almost) nothing
    cwnd = sorted(s[1] for s in samples)
    inflight = sorted(s[2] for s in samples)
    held = sorted({round(s[0], 1) for s in samples if s[2] >= s[1] or s[1] <= 4})
    print(f"{side:4} {peer:21} {samples[0][3]:5} cwnd median {cwnd[len(cwnd) // 2]:4}, "
          f"in flight median {inflight[len(inflight) // 2]:3} most {inflight[-1]:3}; held at s: {held}")

lat = [float(l.split()[-1]) * 1000 for l in open(prefix + ".dnsperf") if l.startswith("> ") and l.split()[1] != "T"]
per = {}
for i, ms in enumerate(lat):
    if ms > slow_ms:
        per.setdefault(i // rate, []).append(ms)
print(f"answers over {slow_ms:g} ms, by second: count (slowest ms):",
      ", ".join(f"{s}: {len(v)} ({max(v):.0f})" for s, v in sorted(per.items())),
      f"; {sum(len(v) for v in per.values())} of {len(lat)}")
