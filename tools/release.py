#!/usr/bin/env python3
"""Writes the release an author downloads, from the win64 and native builds (tools/release.sh
builds them first and then runs this):

    tools/release.py [OUT]            (default OUT: build/release)

OUT/velkor-<version>-win64.zip holds one folder velkor-<version>/ with
  velkor.exe, vkconfig.exe        the engine and its settings program, stripped
  tools/vkc.exe, vkpack.exe, vkframes.exe
                                  the compiler, the packager and the frame-archive writer
  README.md, docs/                how to write and run a game, the command reference, the formats
  licences/                       the notices of the libraries linked into the programs
  demo/                           the demo game as a template: project file, scripts, pictures,
                                  sounds and its opening movie as loose files
and OUT/velkor-<version>-win64-debug/ the debug information of each program (<program>.debug),
which the stripped program names (.gnu_debuglink), so that a debugger finds it when it is put
beside the program. The version is `git describe --always --dirty`."""

import os
import shutil
import subprocess
import sys
import zipfile
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(REPO / "tests" / "e2e"))
sys.path.insert(0, str(REPO / "tools"))

import demo  # noqa: E402
import demo_assets  # noqa: E402

WIN64 = REPO / "build" / "win64"
OBJCOPY = "x86_64-w64-mingw32-objcopy"

# (path in the build, path in the release)
PROGRAMS = [
    ("velkor.exe", "velkor.exe"),
    ("vkconfig.exe", "vkconfig.exe"),
    ("tools/vkc/vkc.exe", "tools/vkc.exe"),
    ("tools/vkpack/vkpack.exe", "tools/vkpack.exe"),
    ("tools/vkframes/vkframes.exe", "tools/vkframes.exe"),
]
DOCS = ["docs/commands.md", "docs/script-source.md", "docs/data-formats.md"]
DEMO_SOURCES = ["project.txt", "main.vks", "scenes.vks", "stage.vks", "menus.vks"]


class ReleaseError(Exception):
    pass


def deps_prefix():
    """The cross-built libraries' prefix, as cmake/mingw-common.cmake finds it."""
    root = Path(os.environ.get("VK_DEPS_ROOT", Path.home() / ".cache" / "velkor-deps"))
    return root / "current" / "x86_64-w64-mingw32"


# (file in licences/, where it comes from, what it covers)
def licence_files():
    share = deps_prefix() / "share" / "licenses"
    doc = Path("/usr/share/doc")
    return [
        ("libpng.txt", share / "libpng.txt", "libpng (PNG pictures): engine, vkframes"),
        ("libjpeg-turbo.md", share / "libjpeg-turbo.md", "libjpeg-turbo (JPEG pictures): engine, vkframes"),
        ("libjpeg-turbo-README.ijg", share / "libjpeg-turbo-README.ijg", "the Independent JPEG Group's part of it"),
        ("libogg.txt", share / "libogg.txt", "libogg (Ogg Vorbis sound): engine"),
        ("libvorbis.txt", share / "libvorbis.txt", "libvorbis and vorbisfile (Ogg Vorbis sound): engine"),
        ("zlib.txt", doc / "libz-mingw-w64" / "copyright", "zlib (packs, PNG, save data): every program"),
        ("mingw-w64.txt", doc / "mingw-w64-x86-64-dev" / "copyright",
         "the MinGW-w64 runtime and winpthreads: every program"),
        ("gcc-runtime.txt", doc / "gcc-mingw-w64-x86-64-posix-runtime" / "copyright",
         "libgcc and libstdc++ (GCC Runtime Library Exception): every program"),
    ]


def version():
    r = subprocess.run(["git", "describe", "--always", "--dirty"], cwd=REPO, capture_output=True, text=True)
    return r.stdout.strip() or "dev"


def strip_program(source, target, debug_dir):
    """target: source without its debug information and symbols, linked to debug_dir/<name>.debug."""
    debug = debug_dir / (target.name + ".debug")
    subprocess.run([OBJCOPY, "--only-keep-debug", str(source), str(debug)], check=True)
    target.parent.mkdir(parents=True, exist_ok=True)
    # The link is made from the debug file's folder: it records the name and the checksum only.
    subprocess.run([OBJCOPY, "--strip-all", f"--add-gnu-debuglink={debug.name}", str(source.resolve()),
                    str(target.resolve())], check=True, cwd=debug_dir)


def demo_template(folder):
    """The demo game as loose files: its sources and the pictures, sounds and movie its build makes."""
    folder.mkdir(parents=True)
    for name in DEMO_SOURCES:
        shutil.copy2(REPO / "demo" / name, folder / name)
    for name, data in {**demo.assets(), **demo_assets.pictures(), **demo.loose_files()}.items():
        (folder / name).write_bytes(data)


def build(out, win64=WIN64):
    """Writes the release into `out` from the win64 build `win64`; returns the zip's path and the
    debug folder's."""
    out = Path(out).resolve()
    name = f"velkor-{version()}"
    stage = out / "stage" / name
    debug_dir = out / f"{name}-win64-debug"
    for d in (out / "stage", debug_dir):
        shutil.rmtree(d, ignore_errors=True)
    stage.mkdir(parents=True)
    debug_dir.mkdir(parents=True)

    for built, shipped in PROGRAMS:
        source = Path(win64) / built
        if not source.exists():
            raise ReleaseError(f"{source} is missing: build the win64 preset first (tools/release.sh)")
        strip_program(source, stage / shipped, debug_dir)
    shutil.copy2(REPO / "README.md", stage / "README.md")
    (stage / "docs").mkdir()
    for doc in DOCS:
        shutil.copy2(REPO / doc, stage / doc)
    licences = stage / "licences"
    licences.mkdir()
    index = ["The programs of this release link these libraries; each file holds its notice.", ""]
    for file, source, covers in licence_files():
        if not source.exists():
            raise ReleaseError(f"the notice {source} is missing (tools/setup.sh installs it)")
        shutil.copy2(source, licences / file)
        index.append(f"{file}: {covers}")
    (licences / "README.txt").write_text("\r\n".join(index) + "\r\n", encoding="utf-8")
    demo_template(stage / "demo")

    archive = out / f"{name}-win64.zip"
    archive.unlink(missing_ok=True)
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for path in sorted(stage.rglob("*")):
            if path.is_file():
                z.write(path, path.relative_to(stage.parent).as_posix())
    shutil.rmtree(out / "stage")
    return archive, debug_dir


def main():
    try:
        archive, debug_dir = build(sys.argv[1] if len(sys.argv) > 1 else REPO / "build" / "release")
    except ReleaseError as e:
        print(f"release: {e}", file=sys.stderr)
        return 1
    print(f"release: {archive} ({archive.stat().st_size // 1024} KiB)")
    print(f"release: debug information in {debug_dir}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
