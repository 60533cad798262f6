#!/usr/bin/env python3
"""Compares Google Benchmark JSON results of one benchmark under Wine and natively (the files
tools/bench-wine.sh writes: NAME-wine-N.json, NAME-native-N.json): per row the real time of each
side, as the median of its repetitions when they were repeated, then the median over the rounds,
and the Wine/native ratio against the 1.1x allowance."""
import json
import statistics
import sys

ALLOWANCE = 1.1


def times(path):
    """Real time per benchmark row, in milliseconds: the median aggregate if there is one."""
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    rows, medians = {}, {}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("error_occurred"):
            continue
        name = b.get("run_name", b["name"])
        t = b["real_time"] * scale[b.get("time_unit", "ns")]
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
        sides["wine" if "-wine-" in p else "native"].append(times(p))
    order = list(sides["wine"][0]) if sides["wine"] else []
    over = 0
    print(f"\n{'benchmark':40} {'Wine ms':>10} {'native ms':>10} {'Wine/native':>12}")
    for name in order:
        w = [r[name] for r in sides["wine"] if name in r]
        n = [r[name] for r in sides["native"] if name in r]
        if not w or not n:
            continue
        wm, nm = statistics.median(w), statistics.median(n)
        ratio = wm / nm if nm > 0 else float("inf")
        mark = "" if ratio <= ALLOWANCE else f"  over {ALLOWANCE}x"
        over += ratio > ALLOWANCE
        print(f"{name:40} {wm:10.3f} {nm:10.3f} {ratio:11.2f}x{mark}")
    rounds = len(sides["wine"])
    print(f"{over} of {len(order)} rows over {ALLOWANCE}x (median of {rounds} round{'s' * (rounds != 1)})")


if __name__ == "__main__":
    main(sys.argv[1:])
