"""The Wine end-to-end harness: one private Wine prefix on a private Xvfb display per run,
the engine and our test driver started in it, and everything it started ended at the end.

A test is a function ``test_<name>(h)`` in a file ``tests/e2e/test_<topic>.py``; ``h`` is the
Harness below. Tests look at the engine only as a player or an author would, through the test
driver (windows, their texts and pictures) and through the engine's exit codes and files.
"""

import ctypes
import json
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent.parent
NATIVE_BUILD = REPO / "build" / "native"  # native tools (built before the end-to-end tests run)
VKPACK = NATIVE_BUILD / "tools" / "vkpack" / "vkpack"
VKC = NATIVE_BUILD / "tools" / "vkc" / "vkc"
VKSCENE = NATIVE_BUILD / "tests" / "e2e" / "scene" / "vkscene"
GAMES = Path(__file__).resolve().parent / "games"  # scripts of the tests' games

# The data a game folder gets unless a test says otherwise: tests/e2e/games/default.vks compiled,
# in a pack, which makes the game packaged (no compiler is started).
DEFAULT_PROJECT = "default"

WINE = "/usr/lib/wine/wine64"
# The engine's trace switch (VK_TRACE) as a program under Wine gets it: Wine keeps VK_* for itself.
ENGINE_TRACE_SWITCH = "WINEVK_TRACE"
WINESERVER = "/usr/lib/wine/wineserver"
# Names our programs' frames in a backtrace (their debug information is DWARF, which Wine's
# debugger does not read).
ADDR2LINE = "x86_64-w64-mingw32-addr2line"
ERROR_DIALOG_TITLE = "VELKOR Debug Info."
ERROR_TEXT_CONTROL = 1032
# The title of the sound thread's box for a failure that ends the game ("エラー番号：N ...").
SOUND_ERROR_CAPTION = "DEBUG Message"
MESSAGE_BOX_CLASS = "#32770"
CLOSE_CONFIRM_TEXT = "終了します。よろしいですか？"
IDOK, IDYES, IDNO = 1, 6, 7

# Japanese face names a game asks for, and the installed fonts that stand in for them, so that
# text looks the same on every machine.
FONT_REPLACEMENTS = {
    "ＭＳ ゴシック": "IPAGothic",
    "ＭＳ Ｐゴシック": "IPAPGothic",
    "ＭＳ 明朝": "IPAMincho",
    "ＭＳ Ｐ明朝": "IPAPMincho",
    "MS UI Gothic": "IPAPGothic",
}


# Every time limit of the harness is multiplied by this: the limits are set for an idle machine,
# and a loaded two-core machine running several shards at once may take a few times as long.
TIME_SCALE = float(os.environ.get("VK_E2E_TIME_SCALE", "3"))


def limit(seconds):
    return seconds * TIME_SCALE


class TestFailure(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise TestFailure(message)


# Wine kills a program whose threads have all ended when its process has not left half a second
# later (its libraries' end, slow on a loaded machine); its own exit code is then lost, and this is
# what the waiting test sees.
KILLED_AFTER_ITS_END = -9
# What Wine writes into a program's output when the program crashes (an unhandled exception). The
# test prefix's debugger ends it without a dialog, and its exit code then reads the exception's low
# byte (5 for an access violation), 0, or is lost as above: only this line tells for sure.
WINE_CRASH_LINE = "wine: Unhandled"
# The prefix's debugger (AeDebug), which Wine starts at a crash with the process's id and an event:
# Wine's own, writing its report of the crash (the crashed thread's backtrace, the registers, the
# modules and threads) to C:\crashes\<process id>.txt, where the failure report finds it. Through
# cmd for the file; by full paths, since Wine 8 hands the debugger an environment garbled from
# WINEDEBUG on, without PATH.
CRASH_FOLDER = "crashes"
CRASH_DEBUGGER = ("C:\\windows\\system32\\cmd.exe /v:on /c set pid=%ld&& C:\\windows\\system32\\winedbg.exe"
                  f" --auto !pid! %ld > C:\\{CRASH_FOLDER}\\!pid!.txt 2>&1")


# The start-up mutex every game made with the engine takes in its first moments
# (program/win32/winmain.cpp).
STARTUP_MUTEX = "velkor1"


# The engine's last trace line, as its WinMain returns (program/win32/winmain.cpp).
RUN_ENDED_TRACE = "run ended, exit code "
# The engine's trace line before each box after which the game ends (kEndingBoxTrace,
# engine/base/errors.h): the box's text follows, each line break a space, cut between characters
# to fit the line.
ENDING_BOX_TRACE = "box ends the game: "


def traced_exit_code(lines):
    """The exit code that the last of the engine's trace `lines` gives (the run's end seen in what
    it left), or None: a run that did not get there."""
    last = lines[-1] if lines else ""
    try:
        return int(last[len(RUN_ENDED_TRACE):]) if last.startswith(RUN_ENDED_TRACE) else None
    except ValueError:
        return None


def ending_box_texts(lines):
    """The texts of the boxes after which the game ends that the engine's trace `lines` name."""
    return [line[len(ENDING_BOX_TRACE):] for line in lines if line.startswith(ENDING_BOX_TRACE)]


def shows_ending_text(texts, traced):
    """Whether a box whose controls show `texts` is one of the boxes that the trace named (`traced`,
    from ending_box_texts): one of its texts on one line starts with a traced text, which may be
    cut."""
    lines = [text.replace("\r", "").replace("\n", " ") for text in texts]
    return any(t and line.startswith(t) for line in lines for t in traced)


# The last line a test program of ours that has no trace prints as it returns 0 (its end seen,
# as the engine's trace shows the engine's).
PROGRAM_END_LINE = "ended with 0"


def check_exit(process, timeout, message):
    """Waits for `process` to end and fails with `message`, its exit code and its output's end
    unless its run ended with 0: no crash line in its output, and its exit code 0, or lost (as
    above) where its end was seen: for an engine whose trace the harness reads, its last trace line
    saying 0 (which it must say whatever the code: a crash that Wine's debugger ended may read 0
    too), for another program its output's last line `PROGRAM_END_LINE`."""
    code = process.wait(timeout=timeout)
    log = process.log()
    crash = next((line for line in log.splitlines() if WINE_CRASH_LINE in line), None)
    traced = process.traced_exit_code() if process.trace_path else 0
    end_seen = traced == 0 if process.trace_path else (log.strip().splitlines() or [""])[-1].strip() == PROGRAM_END_LINE
    if (code == 0 or (code == KILLED_AFTER_ITS_END and end_seen)) and traced == 0 and not crash:
        return
    said = [f"exit code {code}, {code & 0xFFFFFFFF:#010x}"]
    if code == KILLED_AFTER_ITS_END:
        said.append("Wine lost the exit code" + ("" if end_seen else ", and nothing shows how the run ended"))
    if traced != 0:
        said.append(f"the trace's last line {process.trace_path}: "
                    + ("no end of the run" if traced is None else f"run ended with {traced}"))
    if crash:
        said.append(crash.strip())
    tail = log[-1500:].strip()
    raise TestFailure(f"{message} ({'; '.join(said)})" + (f"\n{tail}" if tail else ""))


def windows_path(unix_path):
    """The path a Windows program in the prefix uses for a file of this machine (drive Z:)."""
    return "Z:" + str(Path(unix_path).resolve()).replace("/", "\\")


class Process:
    """A Windows program started by the harness."""

    def __init__(self, popen, log_path, name, trace_path=None, program=None):
        self.popen = popen
        self.log_path = log_path
        self.name = name
        self.trace_path = trace_path
        # The process's own name, as the prefix lists it (the name above is the test's label).
        self.image = Path((program or name).replace("\\", "/")).name

    @property
    def pid(self):
        return self.popen.pid

    def wait(self, timeout=20):
        try:
            return self.popen.wait(timeout=limit(timeout))
        except subprocess.TimeoutExpired:
            raise TestFailure(f"{self.name} still running after {timeout} s")

    def running(self):
        return self.popen.poll() is None

    def trace_lines(self):
        """The lines of the engine's trace so far ([] without one)."""
        try:
            return Path(self.trace_path).read_bytes().decode("cp932", "replace").splitlines() if self.trace_path else []
        except OSError:
            return []

    def traced_exit_code(self):
        """The exit code the engine's trace gives as its last line, or None: no trace, or a run
        that did not get there."""
        return traced_exit_code(self.trace_lines())

    def log(self):
        try:
            return Path(self.log_path).read_text(errors="replace")
        except OSError:
            return ""


class Game:
    """A game folder inside the prefix's drive C: with the engine and its settings program."""

    def __init__(self, harness, unix_dir, windows_dir):
        self.harness = harness
        self.dir = Path(unix_dir)
        self.windows_dir = windows_dir

    @property
    def exe(self):
        return self.windows_dir + "\\velkor.exe"

    @property
    def window_class(self):
        """The main window's class: the executable's path, ASCII lower-cased, '\\' as ':'."""
        lowered = "".join(c.lower() if "A" <= c <= "Z" else c for c in self.exe)
        return lowered.replace("\\", ":")

    def start(self, *args, locale=None, dll_overrides=None):
        return self.harness.start(self.exe, *args, cwd=self.dir, locale=locale, name="velkor",
                                  dll_overrides=dll_overrides)

    def package(self, files):
        """Appends a pack of `files` (name: bytes) to the game's engine, as a release build."""
        pack = self.dir / "packaged.vkp"
        write_pack(pack, files)
        packaged = self.dir / "packaged.exe"
        subprocess.run([str(VKPACK), "package", str(self.dir / "velkor.exe"), str(pack), str(packaged)], check=True)
        pack.unlink()
        packaged.replace(self.dir / "velkor.exe")

    def install_compiler(self, **config):
        """Puts the stand-in compiler at system\\VKCom\\VKCom.exe with these VKCom.ini settings
        (files, project, result, behaviour, marker; folders as Windows paths)."""
        folder = self.dir / "system" / "VKCom"
        folder.mkdir(parents=True, exist_ok=True)
        shutil.copy2(self.harness.build_dir / "tests" / "e2e" / "fakecompiler" / "VKCom.exe", folder / "VKCom.exe")
        (folder / "VKCom.ini").write_text("".join(f"{k}={v}\n" for k, v in config.items()), encoding="utf-8")


# Drawing modes of vkcfg.dat: Direct3D with the bicubic (pixel shader 3.0) or the sharpened
# bilinear effect (2.0), GDI with the smooth or the nearest-neighbour scaling.
GPU_BICUBIC, GPU_SHARP, CPU_SMOOTH, CPU_NEAREST = 0, 1, 2, 3
SETTINGS_WORDS = 32
DRAWING_MODE_WORD = 8


def settings_file(drawing_mode, directshow=True):
    """vkcfg.dat as the settings program writes it: the drawing mode, the movie player, the
    extended pixel code and the render workers allowed, the rest 0."""
    words = [0] * SETTINGS_WORDS
    words[0] = 1 if directshow else 0
    words[2] = words[3] = words[4] = 1
    words[DRAWING_MODE_WORD] = drawing_mode
    return struct.pack(f"<{SETTINGS_WORDS}I", *words)


def compile_game(scripts, **settings):
    """The compiled files (name: bytes) of `scripts`, (file name, source text) pairs in the script
    source form (docs/script-source.md), with project settings such as title="..." or width=320."""
    with tempfile.TemporaryDirectory() as src:
        lines = [f"{key} = {value}" for key, value in settings.items()]
        for name, text in scripts:
            (Path(src) / name).write_text(text, encoding="utf-8")
            lines.append(f"script = {name}")
        (Path(src) / "project.txt").write_text("\n".join(lines) + "\n", encoding="utf-8")
        out = Path(src) / "out"
        r = subprocess.run([str(VKC), "-o", str(out), str(Path(src) / "project.txt")],
                           capture_output=True, text=True)
        check(r.returncode == 0, f"vkc refused the game: {r.stderr}")
        return {f"vkbin/{p.name}": p.read_bytes() for p in sorted((out / "vkbin").iterdir())}


def default_game(**settings):
    return compile_game([("default.vks", (GAMES / "default.vks").read_text(encoding="utf-8"))], **settings)


def write_files(folder, files):
    for name, data in files.items():
        path = Path(folder) / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)


def write_pack(path, files, *options):
    """Writes a pack of `files` (name: bytes) with our pack writer."""
    with tempfile.TemporaryDirectory() as src:
        write_files(src, files)
        subprocess.run([str(VKPACK), "pack", *options, src, str(path)], check=True)


# The private display's size, which is also the Windows desktop's.
SCREEN = (1280, 1024)


def missing_label(text):
    """The label name in the error text of a failed jump."""
    start = text.find("ラベル[")
    end = text.find("]が見つかりません", start)
    check(start >= 0 and end > start, f"no label in {text!r}")
    return text[start + len("ラベル["):end]


def close_error_dialog(h, dialog):
    h.click(dialog["hwnd"], control_id=1034)
    h.wait_gone(dialog["hwnd"])


def shown_label(h, timeout=60):
    """The label name a script's failed jump put into the error dialog, which is then closed: a
    script shows what it read by jumping to a label of that name."""
    dialog, text = h.error_dialog_text(timeout=timeout)
    close_error_dialog(h, dialog)
    return missing_label(text)


# How many of a test's latest driver calls its failure report shows; before them it shows only the
# calls that acted (a resize, a click...), not those that looked.
DRIVER_CALLS_KEPT = 12
DRIVER_LOOKS = {"list", "processes", "mutex", "find", "controls", "text", "state", "wait-gone", "capture", "workarea",
                "codepage", "font", "menu", "cursor", "screen"}
# How often one driver step, or one start of a traced engine, is made while Wine never runs the
# program at all (see driver() and start()), and where each such run is written down in the results.
PROGRAM_RUNS = 3
NEVER_RAN_LOG = "never-ran.log"
# A program that Wine never ran ends with exit code 1 at once, before it has printed or traced
# anything (seen: 0.01 s). Only such an end is taken for one: any other silent end is the program's
# own and fails its step.
NEVER_RAN_EXIT_CODE = 1
NEVER_RAN_WITHIN = 1.0
# What Linux's loader says of a process of Wine's whose state it found broken, exit code 127: in
# the driver, seen after its whole answer and its done line, which are then worth nothing (its
# Win32 calls may all have failed: a window's rectangle read [0,0,0,0]).
BROKEN_LOADER_LINE = "Inconsistency detected by ld.so"
# How often a look of the driver is made whose process the loader found broken: once again. An
# action may have acted, and is not made twice.
BROKEN_LOOK_RUNS = 2
# The engine's first trace line: a traced engine that ended without it never ran.
RUN_STARTED_TRACE = "run started"
# The test driver's last line after a command that did its work (tests/e2e/testdriver): a run that
# printed it is done, even when Wine lost its exit code.
DRIVER_DONE_KEY = "done"
# The driver's exit codes when it refused, its reason on stderr: what it was asked for is not there
# (no such window, or not any more; a time-out), and a command it does not know.
DRIVER_REFUSED = 1
DRIVER_USAGE = 2


def never_ran(code, seconds, said):
    """Whether a program's run was one that Wine never ran: exit code 1 at once, not a word."""
    return code == NEVER_RAN_EXIT_CODE and seconds <= NEVER_RAN_WITHIN and not said


def loader_broke(err):
    """Whether Linux's loader found the process broken, whatever it printed before."""
    return BROKEN_LOADER_LINE in err


# The personality flag that turns the address space's randomisation off (linux/personality.h).
ADDR_NO_RANDOMIZE = 0x0040000
# Set once a run has tried to turn it off, so that a refusal is not tried again.
FIXED_LAYOUT_TRIED = "VK_E2E_FIXED_LAYOUT_TRIED"
# Set to 1, a run leaves the randomisation on (turned on again where it was inherited off), to meet
# Wine's start failures as a player's machine may.
RANDOM_LAYOUT_SWITCH = "VK_E2E_RANDOM_LAYOUT"


def personality():
    """This process's personality flags (0 where they cannot be read)."""
    try:
        return int(Path("/proc/self/personality").read_text().strip(), 16)
    except (OSError, ValueError):
        return 0


def layout_fixed():
    """Whether the programs this process starts get the address space without randomisation."""
    return bool(personality() & ADDR_NO_RANDOMIZE)


def with_fixed_layout(who):
    """Starts this run again with the address space's randomisation off, which every program it
    starts inherits: Wine as Debian builds it fails a start (exit code 1, a broken loader, or a crash
    at the first GDI call) where Linux put the heap over the pages it needs below 2 GB (HACKING).
    Returns only when the flag is set already, when it could not be set (said on stderr, the line
    starting with `who`), or when RANDOM_LAYOUT_SWITCH asks for the randomisation."""
    if os.environ.get(RANDOM_LAYOUT_SWITCH) == "1":
        if layout_fixed():
            ctypes.CDLL(None).personality(personality() & ~ADDR_NO_RANDOMIZE)
        print(f"{who}: the address space is randomised ({RANDOM_LAYOUT_SWITCH}=1): a start of Wine's may fail "
              "now and then", file=sys.stderr, flush=True)
        return
    if layout_fixed() or os.environ.get(FIXED_LAYOUT_TRIED):
        return
    os.environ[FIXED_LAYOUT_TRIED] = "1"
    setarch = shutil.which("setarch")
    fixed = [setarch, os.uname().machine, "-R"] if setarch else None
    if fixed and subprocess.run([*fixed, "true"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
        os.execv(setarch, [*fixed, sys.executable, *sys.argv])
    print(f"{who}: the address space stays randomised (no setarch, or it was refused): a start of Wine's may fail "
          "now and then", file=sys.stderr, flush=True)


def pe_image_base(exe):
    """The address a Windows program asks to be loaded at, from its PE header."""
    with open(exe, "rb") as f:
        head = f.read(4096)
    optional = struct.unpack_from("<I", head, 0x3C)[0] + 24
    if struct.unpack_from("<H", head, optional)[0] == 0x20B:  # PE32+
        return struct.unpack_from("<Q", head, optional + 24)[0]
    return struct.unpack_from("<I", head, optional + 28)[0]


def decoded(raw):
    """A program's output: the driver's UTF-8, or the code page of the locale that Wine's own
    launcher speaks."""
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:
        return raw.decode("cp932", "replace")


class Harness:
    def __init__(self, build_dir, results_dir, root=None, display=None):
        """root: a folder to keep the prefix in between runs (made once); by default a fresh
        temporary one. display: an X display to use instead of a private Xvfb."""
        self.build_dir = Path(build_dir).resolve()
        self.results_dir = Path(results_dir).resolve()
        self.keep_root = root is not None
        self.root = Path(root) if root else Path(tempfile.mkdtemp(prefix="velkor-e2e-"))
        self.prefix = self.root / "prefix"
        self.home = self.root / "home"
        self.xvfb = None
        self.keeper = None
        self.display = display
        self.started = []
        self.test_name = "setup"
        self._game_counter = 0
        self._games_made = []
        # The engines a test starts write their trace beside its logs (run.py turns it on), so that
        # a failure shows what the engine traced.
        self.trace_engines = False
        # The test driver's calls of the running test, newest last, for its failure report.
        self.driver_calls = []
        # What the running test put back when it ends (after_test), newest last.
        self._clean_ups = []
        # The virtual desktops of the running test, whose windows a failure report lists too.
        self.desktops = []

    # --- the run's environment ---

    def env(self, locale=None, dll_overrides=None):
        """dll_overrides: more of WINEDLLOVERRIDES, such as "d3d9=d" (the library disabled)."""
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": str(self.home),
            "USER": os.environ.get("USER", "root"),
            "WINEPREFIX": str(self.prefix),
            "WINEARCH": "win64",
            "WINEDEBUG": "-all",
            # No Mono or Gecko installer prompts in a test prefix.
            "WINEDLLOVERRIDES": "mscoree,mshtml=" + (f";{dll_overrides}" if dll_overrides else ""),
            "DISPLAY": self.display,
            "LANG": locale or "ja_JP.UTF-8",
            "LC_ALL": locale or "ja_JP.UTF-8",
            # The test driver's own limits, scaled as ours (Wine gives it VK_E2E_TIME_SCALE).
            "WINEVK_E2E_TIME_SCALE": str(TIME_SCALE),
        }
        return env

    def _start_xvfb(self):
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24", "-nolisten", "tcp"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        os.close(write_fd)
        number = b""
        with os.fdopen(read_fd, "rb") as r:
            while not number.endswith(b"\n"):
                chunk = r.read(1)
                if not chunk:
                    break
                number += chunk
        if not number.strip():
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number.decode().strip()

    def _write_registry(self):
        lines = ["Windows Registry Editor Version 5.00", "",
                 "[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]"]
        lines += [f'"{face}"="{font}"' for face, font in FONT_REPLACEMENTS.items()]
        # A crashing program ends at once instead of waiting in the crash dialog.
        lines += ["", "[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]", '"ShowCrashDialog"=dword:00000000']
        lines += ["", "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug]",
                  '"Debugger"="{}"'.format(CRASH_DEBUGGER.replace("\\", "\\\\"))]
        (self.prefix / "drive_c" / CRASH_FOLDER).mkdir(exist_ok=True)
        # No window manager runs on the private display: Wine would wait 2 s for one to withdraw
        # each window a program hides or destroys (4 s at every engine's end) and draws the frames
        # itself either way.
        lines += ["", "[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]", '"Managed"="N"', ""]
        reg = self.root / "velkor-test.reg"
        reg.write_bytes(b"\xff\xfe" + "\r\n".join(lines).encode("utf-16-le"))
        subprocess.run([WINE, "regedit", "/S", windows_path(reg)], env=self.env(),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=limit(120), check=True)

    def _warm_gstreamer(self):
        """Builds GStreamer's plugin registry in this HOME (~/.cache/gstreamer-1.0), where Wine's
        movie players would otherwise build it on their first open: a scan of every plugin, which
        on a loaded machine outlasts a test's limits. A copy of a prepared HOME rescans only the
        plugins whose dependencies name HOME. Returns a note when GStreamer could not be started."""
        init = "import ctypes; ctypes.CDLL('libgstreamer-1.0.so.0').gst_init(None, None)"
        r = subprocess.run([sys.executable, "-c", init], env=self.env(), stdin=subprocess.DEVNULL,
                           capture_output=True, text=True, timeout=limit(300))
        if r.returncode != 0:
            return f"GStreamer did not start (movies will not play): {r.stderr.strip()[-300:]}"
        return None

    def _start_keeper(self):
        """An idle program of the prefix (cmd waiting on a pipe that only we write to) that keeps
        its services and desktop process running between tests: Wine stops them when a prefix's
        last program ends, and the next program waits until they have started again, seconds
        each time on a loaded machine."""
        self.keeper = subprocess.Popen([WINE, "cmd"], env=self.env(), stdin=subprocess.PIPE,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def _stop_keeper(self):
        if self.keeper and self.keeper.poll() is None:
            self.keeper.kill()
            self.keeper.wait()
        self.keeper = None

    def setup(self):
        """Starts the display and the prefix's server, makes the prefix on its first use and
        warms what the first test would otherwise make cold. Returns notes on what it could not
        warm."""
        self.home.mkdir(parents=True, exist_ok=True)
        # Sound goes nowhere, and no sound server is looked for.
        (self.home / ".asoundrc").write_text("pcm.!default { type null }\nctl.!default { type hw card 0 }\n")
        if not self.display:
            self._start_xvfb()
        # The wine server and the prefix's services outlive the program that starts them and keep
        # its standard handles: started here with none, so that a later program whose output we
        # read (the test driver) never waits on them for the end of its pipes.
        self.prefix.mkdir(parents=True, exist_ok=True)
        subprocess.run([WINESERVER, "-p"], env=self.env(), stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=limit(60))
        ready = self.root / "prefix-ready"
        if not ready.exists():
            subprocess.run([WINE, "wineboot", "-i"], env=self.env(), stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=limit(300), check=True)
            self._write_registry()
            ready.touch()
            # The server that saw the prefix made runs a second services.exe, and COM's service
            # (RpcSs) cannot start in it: each out-of-process COM look then waits about 10 s. The
            # prefix starts afresh under a new server.
            for flag in ("-k", "-w"):
                subprocess.run([WINESERVER, flag], env=self.env(), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, timeout=limit(60))
            subprocess.run([WINESERVER, "-p"], env=self.env(), stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=limit(60))
        subprocess.run([WINE, "wineboot"], env=self.env(), stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=limit(300), check=True)
        self._start_keeper()
        return [note for note in (self._warm_gstreamer(),) if note]

    def teardown(self, keep=False):
        for p in self.started:
            if p.running():
                p.popen.kill()
                p.popen.wait()
        self._stop_keeper()
        # Ends whatever is left in this run's prefix (programs the engine started), and only that.
        if self.prefix.exists():
            subprocess.run([WINESERVER, "-k"], env=self.env(), stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=limit(60))
            subprocess.run([WINESERVER, "-w"], env=self.env(), stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=limit(60))
        if self.xvfb:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(timeout=limit(10))
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
                self.xvfb.wait()
        if not keep and not self.keep_root:
            shutil.rmtree(self.root, ignore_errors=True)

    def record_failure(self, error_text):
        """Writes what the failed test's moment looked like to <results>/<test>/failure.txt and
        returns its path: the error, the driver's latest calls with their exit codes and output,
        the top-level windows and the prefix's processes now, and each program the test started,
        running or with its exit code, with the end of its output and trace (and, for one that
        crashed, Wine's debugger's report of the crash beside)."""
        lines = [f"test: {self.test_name}", "", error_text.rstrip(), "",
                 "the driver's calls that acted, then its latest calls (newest last):"]
        t0 = self.driver_calls[0]["at"] if self.driver_calls else 0
        latest = self.driver_calls[-DRIVER_CALLS_KEPT:]
        earlier = [c for c in self.driver_calls[:-DRIVER_CALLS_KEPT] if c["args"][0] not in DRIVER_LOOKS]
        # A call that answered as the one before it (a look repeated in a wait) is counted, not shown.
        same = lambda a, b: a is not None and all(a[k] == b[k] for k in ("args", "code", "out", "err"))  # noqa: E731
        before = head = None
        for c in earlier + ([{"gap": True}] if earlier else []) + latest:
            if c.get("gap"):
                lines.append("  ...")
                before = None
                continue
            if same(before, c):
                lines[head] = lines[head].split(" (and again")[0] + f" (and again until +{c['at'] - t0:.1f} s)"
                continue
            before, head = c, len(lines)
            lines.append(f"  +{c['at'] - t0:.1f} s, {c.get('took', 0):.1f} s: testdriver {' '.join(c['args'])} -> exit {c['code']}"
                         + (f" ({c['note']})" if c.get("note") else ""))
            lines += [f"      out: {line}" for line in c["out"].splitlines()[-8:]]
            lines += [f"      err: {line}" for line in c["err"].splitlines()[-8:]]
        # The looks below go through the driver themselves; a failing look is said, not raised.
        window_fields = ("hwnd", "class", "title", "visible", "pid", "process")
        looks = [("top-level windows now", ("list",), window_fields)]
        looks += [(f"the windows of the desktop {d} now", ("list", "--desktop", d), window_fields) for d in self.desktops]
        looks += [(f"the screen of the desktop {d} now", ("screen", "--desktop", d), ("width", "height", "bits"))
                  for d in self.desktops]
        looks += [("the prefix's processes now", ("processes",), ("pid", "parent", "process"))]
        # Wine turns a program's arguments into UTF-16 by the locale's character set: while the
        # system's locales are being made again (a package install) the test driver's Japanese
        # arguments reach it mangled, and a window looked for by its title is never found.
        charmap = subprocess.run(["locale", "charmap"], env=self.env(), stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL, text=True).stdout.strip()
        lines += ["", f"the locale {self.env()['LANG']} now: "
                  + ("loads" if charmap == "UTF-8" else f"does not load (character set {charmap or 'unknown'})")]
        for title, command, fields in looks:
            lines += ["", f"{title}:"]
            try:
                code, values = self.driver(*command, timeout=30)
                lines += [f"  {' | '.join(str(v.get(f)) for f in fields)}" for v in values]
                if code != 0:
                    lines.append(f"  (the driver ended with {code})")
            except Exception as e:  # noqa: BLE001
                lines.append(f"  (could not be read: {e})")
        for p in self.started:
            state = "still running" if p.running() else f"ended with exit code {p.popen.returncode}"
            lines += ["", f"{p.name} (pid {p.pid}): {state}; output {p.log_path}"]
            lines += [f"  | {line}" for line in p.log().splitlines()[-30:]]
            if not p.running() and WINE_CRASH_LINE in p.log():
                crash = Path(p.log_path).with_suffix(".crash.txt")
                lines.append(f"  the crash (winedbg): {self.write_crash_backtrace(p, crash)}")
            if p.trace_path:
                try:
                    trace = Path(p.trace_path).read_bytes().decode("cp932", "replace").splitlines()
                    lines += [f"  trace {p.trace_path}:"] + [f"  | {line}" for line in trace[-30:]]
                except OSError:
                    lines.append(f"  trace {p.trace_path}: none written")
        self.driver_calls = []
        out = self.results_dir / self.test_name / "failure.txt"
        out.parent.mkdir(parents=True, exist_ok=True)
        running = [p.image for p in self.started if p.running()]
        if running:
            # Where a program that did not get on was stopped: a wait, a loop or a deadlock.
            threads = out.with_name("threads.txt")
            lines += ["", f"the running programs' threads (winedbg): {self.write_thread_backtraces(running, threads)}"]
        out.write_text("\n".join(lines) + "\n", encoding="utf-8")
        return out

    def write_thread_backtraces(self, names, path):
        """Writes the backtrace of every thread of the prefix's processes running one of the
        programs `names` to `path`; says where they are, or why there are none."""
        wanted = {n.lower().removesuffix(".exe") for n in names}
        try:
            r = subprocess.run([WINE, "winedbg", "--command", "bt all"], env=self.env(), stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=limit(60))
        except subprocess.TimeoutExpired:
            return "winedbg did not answer"
        kept, keep = [], False
        for line in decoded(r.stdout).splitlines():
            if line.startswith("Backtracing for thread "):
                program = line.rsplit("(", 1)[-1].rstrip("):").replace("\\", "/").rsplit("/", 1)[-1]
                keep = program.lower().removesuffix(".exe") in wanted
            if keep:
                kept.append(line)
        if not kept:
            return f"none found (winedbg ended with {r.returncode})"
        path.write_text("\n".join(self._named_frames(kept)) + "\n", encoding="utf-8")
        return f"{path.name} beside this file"

    def write_crash_backtrace(self, p, path):
        """Writes the report that Wine's debugger made of the crash of `p`, an ended program whose
        output holds WINE_CRASH_LINE, to `path`, our frames named; says where it is, or why there
        is none. The report is the one whose debugged process runs p's program and whose crashed
        thread is the one of p's crash line, written since p's last output (process and thread
        ids come again)."""
        said = next(line for line in p.log().splitlines() if WINE_CRASH_LINE in line)
        thread = re.search(r"\(thread ([0-9a-f]+)\)", said, re.IGNORECASE)
        if not thread:
            return "the crash line names no thread"
        since = Path(p.log_path).stat().st_mtime
        reports = [r for r in (self.prefix / "drive_c" / CRASH_FOLDER).glob("*.txt") if r.stat().st_mtime >= since]
        for report in sorted(reports, key=lambda r: r.stat().st_mtime, reverse=True):
            lines = decoded(report.read_bytes()).splitlines()
            # Among the threads: "<process id> (D) <program>" for the debugged process, and its
            # crashed thread "\t<thread id> <priority> <==".
            program = next((line.split(" (D) ", 1)[1] for line in lines if " (D) " in line), "")
            crashed = next((line.split()[0] for line in lines if line.startswith("\t") and "<==" in line), "")
            if (Path(program.replace("\\", "/")).name.lower() != p.image.lower()
                    or not re.fullmatch(r"[0-9a-f]+", crashed) or int(crashed, 16) != int(thread.group(1), 16)):
                continue
            # A program started by its file here is named from it; one in the prefix, as the engine
            # in a game folder, from its build.
            program_file = Path(p.popen.args[1])
            exes = {program_file.stem.lower(): program_file} if program_file.is_file() else {}
            path.write_text("\n".join(self._named_frames(lines, exes)) + "\n", encoding="utf-8")
            return f"{path.name} beside this file"
        return f"no report of Wine's debugger in C:\\{CRASH_FOLDER} (thread {thread.group(1)})"

    def _named_frames(self, lines, exes=None):
        """The backtrace with our programs' frames named from their debug information (Wine's
        debugger gives them as module and offset only). exes: module name -> program file, for a
        program that is not at the top of the build folder."""
        frame = re.compile(r" in (\w+) \(\+0x([0-9a-f]+)\)")
        exe_of = lambda module: (exes or {}).get(module, self.build_dir / f"{module}.exe")  # noqa: E731
        wanted = {}
        for line in lines:
            m = frame.search(line)
            if m and exe_of(m.group(1)).exists():
                wanted.setdefault(m.group(1), set()).add(int(m.group(2), 16))
        names = {}
        for module, offsets in wanted.items():
            exe = exe_of(module)
            base = pe_image_base(exe)
            offsets = sorted(offsets)
            try:
                r = subprocess.run([ADDR2LINE, "-f", "-C", "-p", "-e", str(exe), *(hex(base + o) for o in offsets)],
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=limit(60))
            except (OSError, subprocess.TimeoutExpired):
                continue
            for o, where in zip(offsets, decoded(r.stdout).splitlines()):
                # Relative to the checkout, whichever folder the compiler cache first built it in.
                names[(module, o)] = re.sub(r"\S*/build/[^/ ]+/\.\./\.\./", "", where).replace(str(REPO) + "/", "")
        out = []
        for line in lines:
            m = frame.search(line)
            where = names.get((m.group(1), int(m.group(2), 16))) if m else None
            out.append(f"{line} = {where}" if where else line)
        return out

    def after_test(self, clean_up):
        """Has `clean_up` run when the test ends, passed or failed, after a failure's report has
        read the moment of the failure (a test's own `finally` would run before it)."""
        self._clean_ups.append(clean_up)

    def run_clean_ups(self):
        """Runs the test's clean-ups, newest first; the first that failed is raised after all ran."""
        failure = None
        while self._clean_ups:
            try:
                self._clean_ups.pop()()
            except Exception as e:  # noqa: BLE001
                failure = failure or e
        if failure:
            raise failure

    def end_test(self, passed=True):
        """Ends every program the finished test left running, and starts the keeper again when
        the test ended it (with all of the prefix's programs). A passed test's game folders go:
        kept, a repeated run filled the disk with them; a failed test's stay for a look."""
        self.driver_calls = []
        self.desktops = []
        if self._clean_ups:  # a caller that ran none (run.py runs them before)
            try:
                self.run_clean_ups()
            except Exception as e:  # noqa: BLE001
                print(f"  (a clean-up failed: {e})")
        for p in self.started:
            if p.running():
                p.popen.kill()
                p.popen.wait()
        self.started = [p for p in self.started if p.running()]
        if passed:
            for folder in self._games_made:
                shutil.rmtree(folder, ignore_errors=True)
        self._games_made = []
        if self.keeper and self.keeper.poll() is not None:
            self._start_keeper()

    # --- what tests use ---

    def game(self, folder=None, files=("velkor.exe", "vkconfig.exe"), project=DEFAULT_PROJECT):
        """A fresh game folder C:\\games\\<folder> holding the engine and the settings program,
        and `project` (name: bytes; by default the compiled default game) in a pack data.vkp
        unless it is None."""
        self._game_counter += 1
        folder = folder or f"{self.test_name}-{self._game_counter}"
        unix_dir = self.prefix / "drive_c" / "games" / folder
        if unix_dir.exists():
            shutil.rmtree(unix_dir)
        unix_dir.mkdir(parents=True)
        self._games_made.append(unix_dir)
        for f in files:
            shutil.copy2(self.build_dir / f, unix_dir / f)
        if project == DEFAULT_PROJECT:
            project = default_game()
        if project is not None:
            write_pack(unix_dir / "data.vkp", project)
        return Game(self, unix_dir, "C:\\games\\" + folder.replace("/", "\\"))

    def start(self, program, *args, cwd=None, locale=None, name=None, dll_overrides=None, speaks_first=False,
              traces_engine=False):
        """Starts a Windows program. A traced engine's start returns once its first trace line is
        written; so does a program that `speaks_first` (prints its answer or why it failed before it
        does anything else) once it has printed. Either, ended without a word, never ran, and is
        started again. `traces_engine`: the program starts the engine (explorer's virtual desktop),
        whose trace goes beside this program's output as an engine's does."""
        name = name or Path(program.replace("\\", "/")).name
        log_dir = self.results_dir / self.test_name
        log_dir.mkdir(parents=True, exist_ok=True)
        log_path = log_dir / f"{name}-{len(self.started)}.log"
        env = self.env(locale, dll_overrides)
        trace_path = None
        if self.trace_engines and (name == "velkor" or traces_engine) and ENGINE_TRACE_SWITCH not in env:
            trace_path = log_dir / f"{name}-{len(self.started)}.trace"
            trace_path.unlink(missing_ok=True)
            env[ENGINE_TRACE_SWITCH] = windows_path(trace_path)
        for attempt in range(PROGRAM_RUNS):
            at = time.monotonic()
            with open(log_path, "wb") as log:
                popen = subprocess.Popen([WINE, program, *args], env=env, cwd=cwd,
                                         stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
            p = Process(popen, log_path, name, trace_path, program)
            if not (trace_path or speaks_first) or self._program_ran(p):
                break
            # The engine's first act is its trace's first line, such a program's its first word:
            # ended at once with 1 without it, and without a word of Wine's, it never ran (Wine did
            # not start it), and the start is made again. Any other silent end is its own.
            took = time.monotonic() - at
            if not never_ran(popen.returncode, took, False):
                break
            self._never_ran(f"{name} {' '.join(args)} -> exit {popen.returncode} after {took:.2f} s, "
                            f"no output{', no trace' if trace_path else ''} (run {attempt + 1})")
        self.started.append(p)
        return p

    def run(self, program, *args, timeout=60, locale=None):
        """Runs a test program of ours to its end, started as start() starts it (so that a failure's
        report shows its output and, while it runs, its threads); returns its exit code (0 where Wine
        lost it after the program said its end, `PROGRAM_END_LINE`) and the JSON values it printed."""
        p = self.start(str(program), *(str(a) for a in args), locale=locale)
        code = p.wait(timeout=timeout)
        lines = [line for line in decoded(Path(p.log_path).read_bytes()).splitlines() if line.strip()]
        if code == KILLED_AFTER_ITS_END and lines and lines[-1] == PROGRAM_END_LINE:
            code = 0
        if code == 0:
            # A run that went well says nothing to a failure's report (a look repeated in a wait).
            self.started.remove(p)
        # Its output holds Wine's and Linux's own lines too.
        return code, [json.loads(line) for line in lines if line.startswith(("{", "[", '"'))]

    @staticmethod
    def _program_ran(p):
        """Waits until `p` has written its first trace line (a traced engine) or its first output
        (another program) or has ended; false when it ended with neither a trace nor any output
        (whether Wine never ran it, its exit code and time say)."""
        deadline = time.monotonic() + limit(60)
        while time.monotonic() < deadline:
            if p.trace_path:
                started = RUN_STARTED_TRACE in (p.trace_lines()[:1] or [""])[0]
            else:
                started = bool(p.log().strip())
            if started:
                return True
            if not p.running():
                return bool(p.trace_lines() or p.log().strip())
            time.sleep(0.01)
        return True  # still starting: the test's own waits say what became of it

    def _never_ran(self, what):
        """Writes down a program that Wine never ran, whose step was made again."""
        self.results_dir.mkdir(parents=True, exist_ok=True)
        with open(self.results_dir / NEVER_RAN_LOG, "a", encoding="utf-8") as log:
            log.write(f"{time.strftime('%H:%M:%S')} {self.test_name}: {what}\n")

    def driver(self, *args, timeout=60, locale=None):
        """Runs the test driver; returns (exit code, list of JSON values it printed) of a run that
        answered: 0 after its done line (taken off the values), or its refusal, DRIVER_REFUSED or
        DRIVER_USAGE with its reason on stderr. Any other run fails the test with the driver's
        output: one that Wine never ran (after PROGRAM_RUNS runs), that crashed, that ended without
        its done line or its reason, or whose process Linux's loader found broken (a look is made
        once again first), whatever it printed."""
        exe = self.build_dir / "tests" / "e2e" / "testdriver" / "testdriver.exe"
        look = str(args[0]) in DRIVER_LOOKS
        broken_runs = 0
        # Its output goes to a file, not a pipe: a Wine helper that the driver's start brings up
        # (the desktop process, after the last program of the prefix ended) inherits its handles
        # and would hold a pipe open long after the driver ended.
        for attempt in range(PROGRAM_RUNS):
            call = self._run_driver(exe, args, timeout, locale)
            # Ended at once with 1 and not a word, it never ran (Wine did not start it); a look
            # whose process the loader found broken is asked once more. Only then is the step made
            # again: any other run may have acted.
            broken = loader_broke(call["err"])
            if broken:
                broken_runs += 1
                if not look or broken_runs >= BROKEN_LOOK_RUNS:
                    break
                call["note"] = "the driver's process was broken"
            elif never_ran(call["code"], call["took"], call["out"] or call["err"]):
                call["note"] = "the driver never ran"
            else:
                break
            if attempt == PROGRAM_RUNS - 1:
                break
            self._never_ran(f"testdriver {' '.join(call['args'])} -> exit {call['code']} after {call['took']:.2f} s"
                            + (f", {BROKEN_LOADER_LINE}" if broken else "")
                            + f" (run {attempt + 1})")
        code, values, failure = self._driver_answer(call)
        if failure:
            said = "".join(f"\n  {name}: {line}" for name in ("out", "err")
                           for line in call[name].strip().splitlines()[-8:])
            raise TestFailure(f"the test driver's {' '.join(call['args'])} did not answer: {failure} "
                              f"(exit {call['code']}){said}")
        return code, values

    @staticmethod
    def _driver_answer(call):
        """(exit code, values, None) of a run of the driver that answered, or (.., .., why not)."""
        code = call["code"]
        if loader_broke(call["err"]):
            return code, [], "Linux's loader found its process broken, whatever it printed"
        if WINE_CRASH_LINE in call["out"] + call["err"]:
            return code, [], "it crashed"
        if never_ran(code, call["took"], call["out"] or call["err"]):
            return code, [], "Wine never ran it"
        try:
            values = [json.loads(line) for line in call["out"].splitlines() if line.strip()]
        except json.JSONDecodeError:
            # Not the driver's answer: Wine could not start it (its launcher says why).
            return code, [], "its output is not the driver's"
        if values and values[-1] == {DRIVER_DONE_KEY: call["args"][0]}:
            # Its work is done: an exit code that Wine lost says nothing more.
            if code in (0, KILLED_AFTER_ITS_END):
                return 0, values[:-1], None
            return code, values, "it ended with another exit code than 0 after its done line"
        if code == 0:
            return code, values, "it ended with 0 without its done line"
        # Its refusal says why on stderr; so, where Wine lost the exit code, does a refusal.
        if call["err"].strip() and code in (DRIVER_REFUSED, DRIVER_USAGE, KILLED_AFTER_ITS_END):
            return DRIVER_REFUSED if code == KILLED_AFTER_ITS_END else code, values, None
        return code, values, "it ended without its done line or a reason"

    def _run_driver(self, exe, args, timeout, locale):
        """One run of the test driver, kept among the test's latest calls."""
        call = {"args": [str(a) for a in args], "at": time.monotonic(), "code": None, "out": "", "err": ""}
        self.driver_calls.append(call)
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            try:
                r = subprocess.run([WINE, str(exe), *call["args"]], env=self.env(locale), stdin=subprocess.DEVNULL,
                                   stdout=out, stderr=err, timeout=limit(timeout))
                call["code"] = r.returncode
            except subprocess.TimeoutExpired:
                call["code"] = "timed out"
                raise
            finally:
                call["took"] = time.monotonic() - call["at"]
                out.seek(0)
                err.seek(0)
                call["out"] = decoded(out.read())
                call["err"] = decoded(err.read())
        return call

    def find_window(self, cls=None, title=None, timeout=60, visible=True, pid=None):
        args = ["find", "--timeout", int(limit(timeout) * 1000)]
        if cls is not None:
            args += ["--class", cls]
        if title is not None:
            args += ["--title", title]
        if visible:
            args.append("--visible")
        if pid is not None:
            args += ["--pid", pid]
        code, values = self.driver(*args, timeout=timeout + 30)
        check(code == 0 and values, f"no window class={cls!r} title={title!r} within {limit(timeout):.0f} s")
        return values[0]

    def answer(self, *args, **kwargs):
        """The values of a look that the driver must answer with its done line: its refusal fails
        the test too, with its reason (an empty answer is one only from a driver that looked)."""
        code, values = self.driver(*args, **kwargs)
        if code != 0:
            reason = " ".join(self.driver_calls[-1]["err"].split())
            raise TestFailure(f"the test driver's {' '.join(str(a) for a in args)} was refused (exit {code}): {reason}")
        return values

    def windows(self, **filters):
        args = ["list"]
        if "pid" in filters:
            args += ["--pid", filters["pid"]]
        return self.answer(*args)

    def mutex_exists(self, name):
        """Whether a named mutex exists now."""
        values = self.answer("mutex", name)
        check(len(values) == 1 and isinstance(values[0].get("exists"), bool), f"the driver's mutex answered {values}")
        return values[0]["exists"]

    def state(self, hwnd):
        code, values = self.driver("state", hwnd)
        check(code == 0 and values, f"window {hwnd} is gone")
        return values[0]

    def controls(self, hwnd):
        """The window's child windows; none when the driver found the window gone."""
        code, values = self.driver("controls", hwnd)
        if code == DRIVER_REFUSED:  # its one refusal of a window it was given
            return []
        check(code == 0, f"the driver's controls {hwnd} was refused (exit {code})")
        return values

    def click(self, hwnd, text=None, control_id=None):
        args = ["click", hwnd] + (["--text", text] if text is not None else ["--id", control_id])
        check(self.driver(*args)[0] == 0, f"no button {text or control_id} in {hwnd}")

    def minimize(self, hwnd):
        check(self.driver("minimize", hwnd)[0] == 0, f"could not minimise {hwnd}")

    def close(self, hwnd, answer=IDYES):
        """Closes a window as its close box does. An engine window in its default close mode asks
        first with a Yes/No box, which gets `answer`; None leaves a box (or no box) alone."""
        boxes_before = {w["hwnd"] for w in self.windows() if w["class"] == MESSAGE_BOX_CLASS}
        check(self.driver("close", hwnd)[0] == 0, f"could not close {hwnd}")
        if answer is None:
            return None
        box = self.wait_until(lambda: next((w for w in self.windows() if w["class"] == MESSAGE_BOX_CLASS
                                            and w["visible"] and w["hwnd"] not in boxes_before), None),
                              message=f"no close confirmation for {hwnd}")
        text = " ".join(c["text"] for c in self.controls(box["hwnd"]))
        check(CLOSE_CONFIRM_TEXT in text, f"the box asks {text!r}")
        self.click(box["hwnd"], control_id=answer)
        return box

    def wait_gone(self, hwnd, timeout=20):
        check(self.driver("wait-gone", hwnd, "--timeout", int(limit(timeout) * 1000), timeout=timeout + 30)[0] == 0,
              f"window {hwnd} still there after {timeout} s")

    def capture(self, hwnd, name):
        """Saves the window's client area as <results>/<test>/<name>.png and returns the path."""
        out = self.results_dir / self.test_name / f"{name}.png"
        out.parent.mkdir(parents=True, exist_ok=True)
        # A window just made may have no client area yet for a while on a loaded machine.
        self.wait_until(lambda: self.driver("capture", hwnd, windows_path(out))[0] == 0, timeout=10,
                        message=f"could not capture {hwnd}")
        return out

    def native_scene(self, game, *sizes, frames=5):
        """What the native build presents for `game` (its packs and settings) at each client size
        (w, h) after `frames` frames: {size: path of the PNG}."""
        out = self.results_dir / self.test_name / f"native-{game.dir.name}"
        out.parent.mkdir(parents=True, exist_ok=True)
        r = subprocess.run([str(VKSCENE), str(game.dir), str(frames), str(out), *(f"{w}x{h}" for w, h in sizes)],
                           capture_output=True, text=True, timeout=limit(120))
        check(r.returncode == 0, f"vkscene could not present the game: {r.stderr}")
        return {(w, h): Path(f"{out}-{w}x{h}.png") for w, h in sizes}

    def message_boxes(self):
        """The message boxes now shown (the engine's error dialog is one too)."""
        return [w for w in self.windows() if w["class"] == MESSAGE_BOX_CLASS and w["visible"]]

    def error_dialogs(self):
        """The engine's error dialogs now open."""
        return [w for w in self.windows() if w["title"] == ERROR_DIALOG_TITLE]

    def error_dialog_text(self, timeout=60):
        """Waits for the engine's error dialog; returns it and the text of its message control."""
        dialog = self.find_window(title=ERROR_DIALOG_TITLE, timeout=timeout)
        text = {c["id"]: c["text"] for c in self.controls(dialog["hwnd"])}.get(ERROR_TEXT_CONTROL, "")
        return dialog, text

    def wait_until(self, condition, timeout=10, message="condition not met"):
        deadline = time.monotonic() + limit(timeout)
        while True:
            value = condition()
            if value:
                return value
            if time.monotonic() >= deadline:
                raise TestFailure(f"{message} within {limit(timeout):.0f} s")
            time.sleep(0.1)

