#!/usr/bin/env python3
"""The machine's own stalls: sleeps 2 ms at a time for SECONDS and prints how
often a sleep ended more than 2 ms late, and the longest lateness in ms.

A virtual machine whose cores are taken away now and then stops every process
at once (the load generator, the DoH server and the forwarder alike); a DNS
tail that lines up with these stalls is the machine's, not the forwarder's.
Run beside a fixed-rate row:  python3 bench/stalls.py 12  ->  "7 5.8"
"""
import sys
import time

SLEEP = 0.002
LATE = 0.002


def main() -> None:
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 10.0
    end = time.monotonic() + seconds
    count, longest = 0, 0.0
    while True:
        before = time.monotonic()
        if before >= end:
            break
        time.sleep(SLEEP)
        late = time.monotonic() - before - SLEEP
        if late > LATE:
            count += 1
        longest = max(longest, late)
    print(f"{count} {longest * 1000:.1f}")


if __name__ == "__main__":
    main()
