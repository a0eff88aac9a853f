#!/usr/bin/env python3
"""Times whole processes: a command run several times after a warm-up, or
two commands in turn (A B A B ...), so that a comparison holds while the
machine's speed drifts. Prints each figure's minimum, median and maximum
(user, sys and cpu seconds, wall seconds, peak resident MiB of the process,
from GNU time, /usr/bin/time),
and with --vs the ratio A/B pair by pair. Output of the commands is thrown
away; no shell is used (give "sh -c '...'" for one).

  pairs.py [-n RUNS] [--warmup N] [--vs 'COMMAND B'] -- COMMAND A ...
"""
import argparse
import os
import shlex
import statistics
import subprocess
import sys
import tempfile
import time


def run(argv):
    # Through GNU time: a child started from this script would count this
    # script's own size in its peak.
    with tempfile.NamedTemporaryFile("r") as figures, open(os.devnull, "wb") as null:
        start = time.monotonic()
        status = subprocess.call(["/usr/bin/time", "-q", "-f", "%U %S %M %x", "-o", figures.name, *argv],
                                 stdout=null, stderr=null)
        wall = time.monotonic() - start
        user, system, peak_kb, code = figures.read().split()[-4:]
    return {
        "user s": float(user),
        "sys s": float(system),
        "cpu s": float(user) + float(system),
        "wall s": wall,
        "peak MiB": int(peak_kb) / 1024,
        "status": int(code) if int(code) != 0 else status,
    }


def row(name, values):
    return f"{name:<16}{min(values):>12.3f}{statistics.median(values):>12.3f}{max(values):>12.3f}"


def main():
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("-n", type=int, default=5, help="counted runs of each command")
    parser.add_argument("--warmup", type=int, default=1, help="runs not counted, first")
    parser.add_argument("--vs", help="a second command, split as a shell splits words")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    a = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not a:
        parser.error("no command")
    b = shlex.split(args.vs) if args.vs else None
    for _ in range(args.warmup):
        run(a)
        if b:
            run(b)
    runs_a, runs_b = [], []
    for _ in range(args.n):
        runs_a.append(run(a))
        if b:
            runs_b.append(run(b))
    figures = ["user s", "sys s", "cpu s", "wall s", "peak MiB"]
    print(f"{'':<16}{'min':>12}{'median':>12}{'max':>12}   n: {args.n} each; whole process")
    for label, runs in (("A", runs_a), ("B", runs_b)):
        if not runs:
            continue
        for f in figures:
            print(row(f"{label} {f}", [r[f] for r in runs]))
    if b:
        for f in ("user s", "cpu s", "wall s"):
            ratios = [x[f] / y[f] for x, y in zip(runs_a, runs_b) if y[f] > 0]
            if ratios:
                print(row(f"A/B {f.split()[0]}", ratios))
    statuses = sorted({r["status"] for r in runs_a + runs_b})
    if statuses != [0]:
        print(f"exit statuses seen: {statuses}")


if __name__ == "__main__":
    sys.exit(main())
