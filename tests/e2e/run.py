#!/usr/bin/env python3
"""Runs the Wine end-to-end tests: tests/e2e/test_*.py, every function test_*(h).

    tests/e2e/run.py [--build build/win64] [-k SUBSTRING] [--keep]

Prints one line per test and closes with "e2e: N passed, N failed".
"""

import argparse
import importlib.util
import sys
import time
import traceback
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import harness  # noqa: E402


def discover(pattern):
    tests = []
    for path in sorted(HERE.glob("test_*.py")):
        found = importlib.util.spec_from_file_location(path.stem, path)
        module = importlib.util.module_from_spec(found)
        found.loader.exec_module(module)
        for name in sorted(dir(module)):
            fn = getattr(module, name)
            if name.startswith("test_") and callable(fn):
                full = f"{path.stem}.{name}"
                if not pattern or pattern in full:
                    tests.append((full, name, fn))
    return tests


def main():
    repo = HERE.parent.parent
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=str(repo / "build" / "win64"))
    ap.add_argument("--results", default=str(repo / "build" / "e2e-results"))
    ap.add_argument("-k", dest="pattern", default="")
    ap.add_argument("--keep", action="store_true", help="keep the prefix for a look afterwards")
    args = ap.parse_args()

    tests = discover(args.pattern)
    if not tests:
        print("e2e: no test matched")
        print("e2e: 0 passed, 0 failed")
        return 1

    h = harness.Harness(args.build, args.results)
    passed = failed = 0
    start = time.monotonic()
    try:
        h.setup()
        print(f"e2e: prefix ready in {time.monotonic() - start:.1f} s on display {h.display}", flush=True)
        for full, name, fn in tests:
            h.test_name = name[len("test_"):]
            t0 = time.monotonic()
            try:
                fn(h)
                passed += 1
                print(f"PASS {full} ({time.monotonic() - t0:.1f} s)", flush=True)
            except Exception as e:  # noqa: BLE001 - every failure is reported, the run goes on
                failed += 1
                print(f"FAIL {full} ({time.monotonic() - t0:.1f} s): {e}", flush=True)
                if not isinstance(e, harness.TestFailure):
                    traceback.print_exc()
                for p in h.started:
                    text = p.log().strip()
                    if text:
                        print(f"  --- {p.name} output ---\n  " + "\n  ".join(text.splitlines()[-20:]))
            finally:
                h.end_test()
    finally:
        h.teardown(keep=args.keep)
        if args.keep:
            print(f"e2e: prefix kept in {h.root}")
    print(f"e2e: run took {time.monotonic() - start:.1f} s")
    print(f"e2e: {passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
