"""The harness's own failure report, as a failed test leaves it."""

import re

from harness import WINE_CRASH_LINE, check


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
