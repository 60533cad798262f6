#!/usr/bin/env python3
"""Runs the Wine end-to-end tests: tests/e2e/test_*.py, every function test_*(h).

    tests/e2e/run.py [--build build/win64] [-k SUBSTRING ...] [--keep] [--shards N] [--repeat N]

The tests run in N shards at once (default: the machine's processors), each with its own Xvfb
display and its own copy of one Wine prefix prepared once; a shard takes the next test as soon as
it has finished one. Prints one line per test as it ends and closes with "e2e: N passed, N failed".
A failed test's line names its report (failure.txt in a copy of its logs kept under failed/ of the
results: the driver's latest calls, the windows and processes at that moment, each program's state,
output and trace).

--repeat N runs the chosen tests N times over, round after round (each round's logs in
round-K/ of the results), and closes with each test's passes out of N: a way to see how often a
test fails, and beside which others.
"""

import argparse
import importlib.util
import io
import multiprocessing
import os
import queue
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback
from contextlib import redirect_stdout, redirect_stderr
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import harness  # noqa: E402


def discover(patterns):
    tests = []
    for path in sorted(HERE.glob("test_*.py")):
        found = importlib.util.spec_from_file_location(path.stem, path)
        module = importlib.util.module_from_spec(found)
        found.loader.exec_module(module)
        for name in sorted(dir(module)):
            fn = getattr(module, name)
            if name.startswith("test_") and callable(fn):
                full = f"{path.stem}.{name}"
                if not patterns or any(p in full for p in patterns):
                    tests.append((full, name, fn))
    return tests


def run_one(h, full, name, fn, where, failed_dir):
    """Runs one test in harness h; returns (passed, the lines to print for it). `where` names the
    shard, so that a test that ran first on its shard, or beside another, can be told. A failed
    test's folder is kept as a copy in `failed_dir`, which the next run of the test leaves alone."""
    h.test_name = name[len("test_"):]
    # The folder holds this run's logs and pictures of the test only.
    shutil.rmtree(h.results_dir / h.test_name, ignore_errors=True)
    out = io.StringIO()
    t0 = time.monotonic()
    ok = True
    report = None
    def failed(e, step=""):
        nonlocal ok, report
        ok = False
        print(f"{step}{e}")
        if not isinstance(e, harness.TestFailure):
            traceback.print_exc()
        # The moment's windows and programs, before the test's clean-ups and the end of its programs.
        try:
            report = h.record_failure(out.getvalue())
        except Exception as e2:  # noqa: BLE001
            print(f"  (no failure report: {e2})")
        for p in h.started:
            text = p.log().strip()
            if text:
                print(f"  --- {p.name} output ---\n  " + "\n  ".join(text.splitlines()[-20:]))

    try:
        with redirect_stdout(out), redirect_stderr(out):
            try:
                fn(h)
            except Exception as e:  # noqa: BLE001 - every failure is reported, the run goes on
                failed(e)
            try:
                h.run_clean_ups()
            except Exception as e:  # noqa: BLE001
                if ok:
                    failed(e, "its clean-up: ")
                else:
                    print(f"  (its clean-up failed too: {e})")
    finally:
        h.end_test(passed=ok)
    if report:
        kept = Path(failed_dir) / f"{h.test_name}-{time.strftime('%Y%m%d-%H%M%S')}-{os.getpid()}"
        shutil.copytree(report.parent, kept, dirs_exist_ok=True)
        report = kept / report.name
    took = time.monotonic() - t0
    detail = out.getvalue().rstrip()
    if ok:
        head = f"PASS {full} ({took:.1f} s, {where})"
    else:
        first, _, rest = detail.partition("\n")
        head = f"FAIL {full} ({took:.1f} s, {where}): {first}" + (f" [read {report}]" if report else "")
        detail = rest
    return ok, head + ("\n" + detail if detail and not ok else "")


def shard_main(index, root, build, results, tests, todo, done, repeat):
    """One shard: its own display and prefix copy; takes (test number, round) from `todo` until
    None. An interrupted run ends its shards (SIGTERM), each through its teardown."""
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    h = harness.Harness(build, results, root=root)
    h.trace_engines = True
    t0 = time.monotonic()
    try:
        notes = h.setup()
    except Exception as e:  # noqa: BLE001
        done.put(("setup", index, f"shard {index}: could not set up its prefix: {e}"))
        return
    for note in notes:
        done.put(("setup", index, f"shard {index}: {note}"))
    done.put(("ready", index, f"shard {index} ready on {h.display} in {time.monotonic() - t0:.1f} s"))
    try:
        while True:
            task = todo.get()
            if task is None:
                break
            number, round_ = task
            full, name, fn = tests[number]
            if repeat > 1:
                h.results_dir = Path(results).resolve() / f"round-{round_ + 1}"
            where = f"shard {index}" + (f", round {round_ + 1}" if repeat > 1 else "")
            ok, text = run_one(h, full, name, fn, where, Path(results).resolve() / "failed")
            done.put(("result", (full, ok), text))
    finally:
        h.teardown(keep=True)
        done.put(("ended", index, None))


def interrupt(*_):
    """SIGTERM ends the run as Ctrl-C does."""
    raise KeyboardInterrupt


def prepare_prefix(build, results, root):
    """Makes one prefix (wineboot, registry) and its HOME (GStreamer's registry) under
    root/template and stops its server; returns the folder and notes on what was not warmed."""
    h = harness.Harness(build, results, root=root / "template")
    try:
        notes = h.setup()
    finally:
        h.teardown(keep=True)
    return h.root, notes


def main():
    harness.with_fixed_layout("e2e")
    repo = HERE.parent.parent
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=str(repo / "build" / "win64"))
    ap.add_argument("--results", default=str(repo / "build" / "e2e-results"))
    ap.add_argument("-k", dest="patterns", action="append", default=[],
                    help="run the tests whose name holds this (given again: any of them)")
    ap.add_argument("--keep", action="store_true", help="keep the prefixes for a look afterwards")
    ap.add_argument("--shards", type=int, default=int(os.environ.get("E2E_SHARDS", "0")) or os.cpu_count() or 1)
    ap.add_argument("--repeat", type=int, default=1, help="run the chosen tests this many times over")
    args = ap.parse_args()
    repeat = max(1, args.repeat)

    tests = discover(args.patterns)
    if not tests:
        print("e2e: no test matched")
        print("e2e: 0 passed, 0 failed")
        return 1
    tasks = [(number, r) for r in range(repeat) for number in range(len(tests))]
    shards = max(1, min(args.shards, len(tasks)))
    outcomes = {full: [] for full, _, _ in tests}

    start = time.monotonic()
    if Path(args.build).resolve() == (repo / "build" / "win64").resolve():
        # The runner tests build through tools/build-for-wine.sh while other shards start the
        # programs it would relink: brought up to date first, their builds find nothing to do.
        # Then the tests' own programs: the rest of the Windows build (sysprobe, the fake
        # compiler...) and the native programs that compute what a window must show.
        jobs = os.environ.get("JOBS", str(os.cpu_count()))
        steps = [["bash", str(repo / "tools" / "build-for-wine.sh")],
                 ["cmake", "--build", "--preset", "win64", "-j", jobs],
                 ["cmake", "--build", "--preset", "native", "-j", jobs, "--target", "vkscene", "pagecells"]]
        for step in steps:
            r = subprocess.run(step, cwd=repo, env={**os.environ, "SKIP_SETUP": "1"}, stdin=subprocess.DEVNULL,
                               capture_output=True, text=True)
            if r.returncode != 0:
                break
        if r.returncode != 0:
            print(f"e2e: the build could not be brought up to date:\n{(r.stdout + r.stderr)[-3000:]}")
            print("e2e: 0 passed, 1 failed")
            return 1
    signal.signal(signal.SIGTERM, interrupt)
    results = Path(args.results).resolve()
    for old in results.glob(f"**/{harness.NEVER_RAN_LOG}"):
        old.unlink()
    root = Path(tempfile.mkdtemp(prefix="velkor-e2e-"))
    passed = failed = 0
    try:
        template, notes = prepare_prefix(args.build, args.results, root)
        for note in notes:
            print(f"e2e: {note}", flush=True)
        for i in range(shards):
            # A copy of the prepared prefix and HOME: wineboot -i, the registry and GStreamer's
            # plugin scan once for all shards.
            shutil.copytree(template, root / f"shard{i}", symlinks=True)
        print(f"e2e: prefix ready in {time.monotonic() - start:.1f} s, {shards} shard(s)", flush=True)

        ctx = multiprocessing.get_context("fork")
        todo, done = ctx.Queue(), ctx.Queue()
        for task in tasks:
            todo.put(task)
        for _ in range(shards):
            todo.put(None)
        procs = [ctx.Process(target=shard_main, args=(i, root / f"shard{i}", args.build, args.results,
                                                      tests, todo, done, repeat)) for i in range(shards)]
        for p in procs:
            p.start()
        reported = 0
        try:
            ended = 0
            while ended < shards:
                try:
                    kind, a, b = done.get(timeout=5)
                except queue.Empty:  # look whether a shard died
                    if all(not p.is_alive() for p in procs):
                        break
                    continue
                if kind == "result":
                    reported += 1
                    full, a = a
                    outcomes[full].append(a)
                    if a:
                        passed += 1
                    else:
                        failed += 1
                    print(b, flush=True)
                elif kind in ("setup", "ready"):
                    print(f"e2e: {b}", flush=True)
                elif kind == "ended":
                    ended += 1
        except KeyboardInterrupt:
            # Ctrl-C, or SIGTERM: each shard ends its programs, its server and its display.
            print("e2e: interrupted", flush=True)
            for p in procs:
                p.terminate()
        for p in procs:
            p.join(timeout=harness.limit(60))
            if p.is_alive():
                p.kill()
                p.join()
        if reported < len(tasks):
            # A shard that died took its current test with it; count what never reported.
            missing = len(tasks) - reported
            failed += missing
            print(f"e2e: {missing} test(s) never reported (a shard ended early)", flush=True)
    finally:
        for sub in ("template", *(f"shard{i}" for i in range(shards))):
            prefix = root / sub / "prefix"
            if prefix.exists():
                env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "WINEPREFIX": str(prefix)}
                subprocess.run([harness.WINESERVER, "-k"], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, timeout=harness.limit(60))
        if args.keep:
            print(f"e2e: prefixes kept in {root}")
        else:
            shutil.rmtree(root, ignore_errors=True)
    if repeat > 1:
        # Each test's passes out of the rounds it ran, the least reliable first.
        print(f"e2e: passes out of {repeat} rounds:")
        for full, passes in sorted(outcomes.items(), key=lambda item: (sum(item[1]) - len(item[1]), item[0])):
            print(f"  {sum(passes)}/{repeat} {full}" + ("" if len(passes) == repeat else f" ({len(passes)} reported)"))
    never_ran = [line for log in sorted(results.glob(f"**/{harness.NEVER_RAN_LOG}"))
                 for line in log.read_text(encoding="utf-8").splitlines()]
    if never_ran:
        print(f"e2e: a program's start failed {len(never_ran)} time(s) (Wine never ran it, or Linux's loader broke "
              "a look of the driver), and its step was made again:")
        for line in never_ran:
            print(f"  {line}")
    print(f"e2e: run took {time.monotonic() - start:.1f} s")
    print(f"e2e: {passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
