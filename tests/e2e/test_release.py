"""The release an author downloads (tools/release.py): the zip holds what it should, its programs are
stripped with their debug information beside the zip, and its Windows tools, run under Wine as an
author on Windows runs them, compile, pack and start the demo template it carries."""

import shutil
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path

from harness import NATIVE_BUILD, REPO, check
from test_demo import check_ended

sys.path.insert(0, str(REPO / "tools"))
import release  # noqa: E402

OBJDUMP = "x86_64-w64-mingw32-objdump"
# A 2 x 1 PPM frame for vkframes.
FRAME = b"P6\n2 1\n255\n" + bytes([255, 0, 0, 0, 0, 255])


def sections(exe):
    out = subprocess.run([OBJDUMP, "-h", str(exe)], capture_output=True, text=True, check=True).stdout
    rows = (line.split() for line in out.splitlines())
    return {row[1] for row in rows if len(row) > 1 and row[0].isdigit()}


def run_tool(h, exe, *args):
    """Runs a Windows tool of the release under Wine and returns its output."""
    tool = h.start(exe, *args)
    code = tool.wait(timeout=120)
    check(code == 0, f"{exe} {' '.join(args)} ended with {code}: {tool.log()}")
    return tool.log()


def test_release_zip_tools_compile_pack_and_start_the_demo(h):
    out = Path(tempfile.mkdtemp(prefix="velkor-release-"))
    h.after_test(lambda: shutil.rmtree(out, ignore_errors=True))
    archive, debug = release.build(out, h.build_dir)
    installed = h.game("release", files=(), project=None)
    with zipfile.ZipFile(archive) as z:
        names = set(z.namelist())
        z.extractall(installed.dir)
    top = archive.name[: -len("-win64.zip")]
    for shipped in [p for _, p in release.PROGRAMS] + release.DOCS + ["README.md", "licences/README.txt",
                                                                     "demo/project.txt", "demo/bg.png"]:
        check(f"{top}/{shipped}" in names, f"the zip lacks {shipped}")
    root = installed.dir / top
    for _, shipped in release.PROGRAMS:
        kept = sections(root / shipped)
        check(".gnu_debuglink" in kept and not any(s.startswith(".debug") for s in kept),
              f"{shipped} is not stripped with a link to its debug file: {sorted(kept)}")
        check(".debug_info" in sections(debug / (Path(shipped).name + ".debug")), f"{shipped}: no debug file")

    # As an author on Windows: compile the template, add its pictures and sounds, pack it all.
    windows_root = installed.windows_dir + "\\" + top
    tools = windows_root + "\\tools\\"
    run_tool(h, tools + "vkc.exe", "-o", windows_root + "\\stage", windows_root + "\\demo\\project.txt")
    stage = root / "stage"
    for f in (root / "demo").iterdir():
        if f.suffix not in (".vks", ".txt"):
            shutil.copy2(f, stage / f.name)
    (root / "frame.ppm").write_bytes(FRAME)
    run_tool(h, tools + "vkframes.exe", windows_root + "\\frame.vfa", windows_root + "\\frame.ppm")
    native = root / "native.vfa"
    subprocess.run([str(NATIVE_BUILD / "tools" / "vkframes" / "vkframes"), str(native), str(root / "frame.ppm")],
                   check=True)
    check((root / "frame.vfa").read_bytes() == native.read_bytes(), "vkframes.exe and vkframes differ")

    game = h.game("release-game", files=(), project=None)
    run_tool(h, tools + "vkpack.exe", "pack", windows_root + "\\stage", game.windows_dir + "\\data.vkp")
    for program in ("velkor.exe", "vkconfig.exe"):
        shutil.copy2(root / program, game.dir / program)
    engine = game.start("quick")
    # The title is set by the demo's first script pass, after the window is made.
    h.find_window(cls=game.window_class, title="Velkor デモ")
    check_ended(h, engine, game, 60, what="the released engine's demo")

