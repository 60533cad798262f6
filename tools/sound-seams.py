#!/usr/bin/env python3
"""Hears the engine's loop seams under Wine in real time.

    tools/sound-seams.py [--runs N] [--load N] [--keep]

A game plays one sound with loopstart=250 loopend=750 loops=3 into a private PulseAudio daemon
(a null sink at 44.1 kHz, 16-bit stereo, which Wine's winepulse mixes into bit-exactly at full
volume), `parec` records the sink's monitor in real time, and the recording is compared sample
for sample with what the three passes must sound like: the source's first 750 ms, then its
250-750 ms twice. Each run prints whether both loop seams are exact (the loop start's first frame
right after the last frame before the loop end), every gap (silence or other sound between two
stretches of the source, and the source frames skipped) and the engine's refill trace (each half
refilled, with the clock and the buffer's play and write cursors), so that a fault can be told
apart as the engine's (the data it wrote, the moment it wrote it) or the platform's (a mixer that
lost time).

--load N runs N busy processes on the same processors meanwhile (run the tool under taskset).

Needs the win64 build (velkor.exe), build/native's vkc and vkpack, and the Debian packages
pulseaudio and pulseaudio-utils. It ends only what it started.
"""

import argparse
import os
import random
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(REPO / "tests" / "e2e"))
import harness as e2e  # noqa: E402

RATE = 44100
FRAME = 4  # 16-bit stereo
LOOP_START_MS, LOOP_END_MS, PASSES = 250, 750, 3

GAME = f"""
global int playing
*SYSTEM_START
    wait frames=30
    sound path="m" file="m.{{ext}}" loopstart={LOOP_START_MS} loopend={LOOP_END_MS} loops={PASSES} play=1
    wait frames=10
    *WAIT
    soundstatus path="m" out=playing playing
    if playing == 1
        wait frames=5
        goto *WAIT
    end
    wait frames=30
    endprogram
"""


def noise_pcm(seconds, seed=1):
    """Stereo 16-bit noise at a moderate level: no sample is 0, so silence shows."""
    r = random.Random(seed)
    out = bytearray()
    for _ in range(int(seconds * RATE) * 2):
        v = r.randint(1000, 12000) * (1 if r.random() < 0.5 else -1)
        out += struct.pack("<h", v)
    return bytes(out)


def wav(pcm):
    fmt = struct.pack("<HHIIHH", 1, 2, RATE, RATE * FRAME, FRAME, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(pcm)) + pcm
    return b"RIFF" + struct.pack("<I", len(body)) + body


def frames(ms):
    return ms * RATE // 1000


class PulseSink:
    """A private PulseAudio daemon with a null sink `cap` and a recorder of its monitor."""

    def __init__(self, folder):
        self.folder = Path(folder)
        self.folder.mkdir(mode=0o700, parents=True, exist_ok=True)
        self.socket = self.folder / "native"
        env = dict(os.environ, XDG_RUNTIME_DIR=str(self.folder), HOME=str(self.folder))
        self.daemon = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
             "-L", f"module-null-sink sink_name=cap rate={RATE} format=s16le channels=2",
             "-L", f"module-native-protocol-unix auth-anonymous=1 socket={self.socket}"],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        for _ in range(200):
            if self.socket.exists():
                break
            time.sleep(0.05)
        else:
            raise RuntimeError("pulseaudio did not start")
        self.server = f"unix:{self.socket}"
        self.recorder = None

    def record(self, path):
        self.recording = Path(path)
        out = open(self.recording, "wb")
        self.recorder = subprocess.Popen(
            ["parec", "-d", "cap.monitor", "--format=s16le", f"--rate={RATE}", "--channels=2", "--raw",
             "--latency-msec=10"], env=dict(os.environ, PULSE_SERVER=self.server), stdout=out,
            stderr=subprocess.DEVNULL, start_new_session=True)
        out.close()
        for _ in range(200):
            if self.recording.stat().st_size > 0:
                return
            time.sleep(0.05)
        raise RuntimeError("parec records nothing")

    def stop_recording(self):
        self.recorder.send_signal(signal.SIGINT)
        try:
            self.recorder.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.recorder.kill()
            self.recorder.wait()
        return self.recording.read_bytes()

    def close(self):
        for p in (self.recorder, self.daemon):
            if p and p.poll() is None:
                p.kill()
                p.wait()


class SeamHarness(e2e.Harness):
    """The e2e harness with the sound going to the private daemon and the engine's trace on."""

    pulse_server = None
    trace_file = None

    def env(self, *args, **kwargs):
        env = super().env(*args, **kwargs)
        env["PULSE_SERVER"] = self.pulse_server
        if self.trace_file:
            # Wine keeps VK_* variables for its Vulkan loader: WINEVK_TRACE arrives as VK_TRACE.
            env["WINEVK_TRACE"] = e2e.windows_path(self.trace_file)
            # The refill lines come only with VK_TRACE_SOUND.
            env["WINEVK_TRACE_SOUND"] = "1"
        return env


def segments(capture, source):
    """The recording as runs: ("source", first source frame, frames), ("silence", None, frames) or
    ("other", None, frames)."""
    count = len(capture) // FRAME
    cap = struct.unpack(f"<{count * 2}h", capture[:count * FRAME])
    src = struct.unpack(f"<{len(source) // 2}h", source)
    frames_in_source = len(src) // 2
    index = {}
    for j in range(frames_in_source - 1):
        index.setdefault(src[2 * j:2 * j + 4], j)
    runs = []
    i = 0
    while i < count:
        frame = cap[2 * i:2 * i + 2]
        if frame == (0, 0):
            kind, at = "silence", None
        else:
            at = index.get(cap[2 * i:2 * i + 4])
            kind = "source" if at is not None else "other"
        if runs and runs[-1][0] == kind and kind != "source":
            runs[-1][2] += 1
        elif kind == "source" and runs and runs[-1][0] == "source" and runs[-1][1] + runs[-1][2] == at:
            runs[-1][2] += 1
        elif kind == "other" and runs and runs[-1][0] == "source":
            # The last frame of a stretch: its key runs into the next one.
            end = runs[-1][1] + runs[-1][2]
            if end < frames_in_source and frame == src[2 * end:2 * end + 2]:
                runs[-1][2] += 1
            else:
                runs.append(["other", None, 1])
        else:
            runs.append([kind, at, 1])
        i += 1
    return [tuple(r) for r in runs]


def analyse(capture, source):
    """The verdict on one recording: (seams exact, gaps, lines). The passes' stretches are found
    in the recording; a seam is exact when the first frame of the loop start follows the last
    frame before the loop end with nothing between. A gap is anything else between two
    stretches: silence or other sound where the mix lost time (with the source frames it
    skipped). The first pass may start late: a sound played without a fade is silent until the
    next fade tick, which is not counted as a gap."""
    runs = segments(capture, source)
    while runs and runs[0][0] != "source":
        runs.pop(0)
    while runs and runs[-1][0] != "source":
        runs.pop()
    end, loop = frames(LOOP_END_MS), frames(LOOP_START_MS)
    seams, gaps, lines = 0, 0, []
    last = None
    for i, (kind, at, length) in enumerate(runs):
        if kind != "source":
            continue
        if last is not None:
            between = runs[last + 1:i]
            prev_end = runs[last][1] + runs[last][2]
            if not between and prev_end == end and at == loop:
                seams += 1
            else:
                gaps += 1
                held = sum(r[2] for r in between)
                skipped = (at - prev_end) if at >= prev_end else (end - prev_end) + (at - loop)
                lines.append(f"  gap: {held} frames of {'/'.join(sorted({r[0] for r in between})) or 'nothing'} "
                             f"after source frame {prev_end}, {skipped} source frames skipped")
        last = i
    first = runs[0][1] if runs else 0
    if first > 0:
        lines.insert(0, f"  the first {first} frames ({first * 1000 // RATE} ms) were not heard: the fade tick "
                        "after the play had not come yet")
    complete = bool(runs) and runs[-1][1] + runs[-1][2] == end
    if not complete:
        lines.append("  the last pass did not reach the loop end")
    return seams == PASSES - 1 and complete, gaps, lines


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--runs", type=int, default=1)
    ap.add_argument("--load", type=int, default=0)
    ap.add_argument("--keep", action="store_true")
    args = ap.parse_args()
    results = REPO / "build" / "sound-seams"
    results.mkdir(parents=True, exist_ok=True)
    root = Path(tempfile.mkdtemp(prefix="velkor-seams-"))
    sink = PulseSink(root / "pulse")
    SeamHarness.pulse_server = sink.server
    h = SeamHarness(REPO / "build" / "win64", results)
    loaders = []
    exact = clean = 0
    try:
        h.setup()
        h.test_name = "sound-seams"
        source = noise_pcm(1.0)
        project = e2e.compile_game([("main.vks", GAME.replace("{ext}", "wav"))], sound=1, show=1, title="seams")
        loaders = [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(args.load)]
        for run in range(args.runs):
            SeamHarness.trace_file = results / f"run{run}.trace"
            SeamHarness.trace_file.unlink(missing_ok=True)
            game = h.game(project=project)
            (game.dir / "m.wav").write_bytes(wav(source))
            sink.record(results / f"run{run}.raw")
            engine = game.start()
            code = engine.wait(timeout=60)
            capture = sink.stop_recording()
            seams_exact, gaps, lines = analyse(capture, source)
            exact += seams_exact
            clean += seams_exact and gaps == 0
            print(f"run {run + 1}: seams {'exact' if seams_exact else 'NOT EXACT'}, {gaps} gaps (exit code {code})")
            for line in lines:
                print("  " + line)
            trace = SeamHarness.trace_file.read_text(errors="replace") if SeamHarness.trace_file.exists() else ""
            refills = [l for l in trace.splitlines() if "refill" in l]
            for line in refills:
                print("    " + line)
            h.end_test()
        print(f"{exact} of {args.runs} runs with exact seams, {clean} without any gap")
    finally:
        for p in loaders:
            p.kill()
            p.wait()
        try:
            h.teardown(keep=args.keep)
        finally:
            sink.close()
            if not args.keep:
                shutil.rmtree(root, ignore_errors=True)
    return 0 if exact == args.runs else 1


if __name__ == "__main__":
    sys.exit(main())
