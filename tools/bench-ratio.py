#!/usr/bin/env python3
"""Compares Google Benchmark JSON results of one benchmark under Wine and natively (the files
tools/bench-wine.sh writes: NAME-wine-N.json, NAME-native-N.json): per row the real time of each
side, as the median of its repetitions when they were repeated, then the median over the rounds,
and the Wine/native ratio against the 1.1x allowance. The ratio of CPU times stands beside it: on a
busy machine a pinned processor is shared and real time grows with the other loads, CPU time
much less (Wine counts it in 10 ms ticks: runs of a second or more keep that below 1%)."""
import json
import statistics
import sys

ALLOWANCE = 1.1


def times(path, kind):
    """Real or CPU time per benchmark row, in milliseconds: the median aggregate if there is one."""
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    rows, medians = {}, {}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("error_occurred"):
            continue
        name = b.get("run_name", b["name"])
        t = b[kind] * scale[b.get("time_unit", "ns")]
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") == "median":
                medians[name] = t
        else:
            rows.setdefault(name, []).append(t)
    out = {n: statistics.median(v) for n, v in rows.items()}
    out.update(medians)
    return out


def main(paths):
    sides = {"wine": [], "native": []}
    for p in paths:
        sides["wine" if "-wine-" in p else "native"].append((times(p, "real_time"), times(p, "cpu_time")))
    order = list(sides["wine"][0][0]) if sides["wine"] else []

    def median(side, name, which):
        values = [r[which][name] for r in sides[side] if name in r[which]]
        return statistics.median(values) if values else None

    over = 0
    print(f"\n{'benchmark':40} {'Wine ms':>9} {'native ms':>9} {'Wine/native':>11}   {'CPU ratio':>9}")
    for name in order:
        wm, nm = median("wine", name, 0), median("native", name, 0)
        wc, nc = median("wine", name, 1), median("native", name, 1)
        if wm is None or nm is None:
            continue
        ratio, cpu = wm / nm, (wc / nc if nc else float("inf"))
        over += ratio > ALLOWANCE
        mark = f"over {ALLOWANCE}x" if ratio > ALLOWANCE else ""
        print(f"{name:40} {wm:9.3f} {nm:9.3f} {ratio:10.2f}x   {cpu:8.2f}x  {mark}")
    rounds = len(sides["wine"])
    print(f"{over} of {len(order)} rows over {ALLOWANCE}x in real time (median of {rounds} round{'s' * (rounds != 1)})")


if __name__ == "__main__":
    main(sys.argv[1:])
