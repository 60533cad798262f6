"""The harness's own failure report, as a failed test leaves it, and its reading of the test driver."""

import re
import subprocess
import tempfile
from contextlib import contextmanager
from pathlib import Path

from harness import (BROKEN_LOADER_LINE, BROKEN_LOOK_RUNS, NEVER_RAN_LOG, PROGRAM_RUNS, STARTUP_MUTEX, WINE_CRASH_LINE,
                     TestFailure, check, layout_fixed)


def test_a_crashed_program_leaves_its_backtrace_beside_the_failure_report(h):
    probe = h.start(str(h.build_dir / "tests" / "e2e" / "sysprobe" / "sysprobe.exe"), "crash", name="crasher")
    probe.wait(timeout=120)  # Wine's debugger writes its report before it ends the program
    check(WINE_CRASH_LINE in probe.log(), f"the probe did not crash: {probe.log()[-500:]!r}")
    report = h.record_failure("the probe crashed, as asked")
    said = report.read_text(encoding="utf-8")
    backtrace = report.with_name("crasher-0.crash.txt")
    check(f"the crash (winedbg): {backtrace.name} beside this file" in said,
          f"the report does not point at the crash's backtrace:\n{said[-1500:]}")
    # The crashed thread's innermost frame, in our program, named from its debug information.
    frames = backtrace.read_text(encoding="utf-8").splitlines()
    innermost = next((line for line in frames if line.startswith("=>0 ")), "")
    check(re.search(r" in sysprobe \(\+0x[0-9a-f]+\) .* = ReadThroughNullPointer at .*sysprobe\.cpp:\d+",
                    innermost), f"the crashed frame is not named: {innermost!r}\n" + "\n".join(frames[:40]))


# Wine's start failures (tests/e2e/brkclash), forced on the test driver's runs: with "usd" Wine
# never runs it; with "dispatcher" Linux's loader breaks its process as it ends, after its answer.
BRKCLASH_SOURCE = Path(__file__).resolve().parent / "brkclash" / "brkclash.c"


@contextmanager
def clashing_driver(h, mode, preload, notes):
    """Every run of the test driver meets the start failure `mode`; its restarts are noted in the
    folder `notes`, not among the run's own."""
    results, env = h.results_dir, h.env
    h.env = lambda *a, **k: {**env(*a, **k), "LD_PRELOAD": str(preload), "BRKCLASH": mode,
                             "BRKCLASH_PROG": "testdriver.exe"}
    h.results_dir = notes
    try:
        yield
    finally:
        h.env, h.results_dir = env, results


def test_a_failed_driver_run_fails_its_check_instead_of_finding_nothing(h):
    """A look whose driver never ran, or whose process broke at its end after it had printed its
    answer, fails the test with the driver's output: its empty answer is not "nothing there". A
    broken look is made once again, and noted; an action, which may have acted, is not."""
    folder = h.results_dir / h.test_name
    folder.mkdir(parents=True, exist_ok=True)
    preload = folder / "brkclash.so"
    subprocess.run(["cc", "-shared", "-fPIC", "-o", str(preload), str(BRKCLASH_SOURCE), "-ldl"], check=True)
    check(h.error_dialogs() == [] and h.mutex_exists(STARTUP_MUTEX) is False, "a sound driver's looks")

    broken = f"err: {BROKEN_LOADER_LINE}"  # the failure shows the driver's output
    cases = [  # mode, what is asked, what the failure says, the driver's runs
        ("dispatcher", "error dialogs", h.error_dialogs, broken, BROKEN_LOOK_RUNS),
        ("dispatcher", "the start-up mutex", lambda: h.mutex_exists(STARTUP_MUTEX), broken, BROKEN_LOOK_RUNS),
        ("dispatcher", "a move of the mouse", lambda: h.driver("mouse", 0, 0), broken, 1),
    ]
    if layout_fixed():  # the clash needs the heap where the fixed layout puts it
        cases.append(("usd", "error dialogs", h.error_dialogs, "Wine never ran it", PROGRAM_RUNS))
    for mode, asked, ask, said, runs in cases:
        before = len(h.driver_calls)
        with tempfile.TemporaryDirectory() as notes, clashing_driver(h, mode, preload, Path(notes)):
            try:
                answer, failure = ask(), None
            except TestFailure as e:
                answer, failure = None, str(e)
            log = Path(notes) / NEVER_RAN_LOG
            noted = log.read_text().splitlines() if log.exists() else []
        check(failure is not None, f"{mode}: {asked} answered {answer!r} from a driver that failed")
        check(said in failure, f"{mode}: the failure of {asked} does not say {said!r}: {failure}")
        made = len(h.driver_calls) - before
        check(made == runs, f"{mode}: {asked} was asked {made} times, not {runs}")
        check(len(noted) == runs - 1, f"{mode}: {asked}'s restarts noted: {noted}")
