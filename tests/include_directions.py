#!/usr/bin/env python3
"""Checks that the engine's sources include only in the directions HACKING.md allows.

engine/base <- engine/data <- engine/script (the core); display/pixels includes engine/base only;
the parts (display, layers, media, save) use the core and one another; the program (program/)
sits on top and may include anything. The few back-edges that remain are listed below, each with
its reason, and the list must stay exact: an entry that no longer occurs fails too, so HACKING.md's
list stays true.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCE_ROOTS = ("engine", "display", "layers", "media", "save", "program")
LOWER = {"engine/base": 0, "engine/data": 1, "engine/script": 2}
PARTS = ("display", "layers", "media", "save")

# (including file, included header): the back-edges HACKING.md lists, with its reasons.
ALLOWED = {
    # The boxes and the error dialog take the main window as owner.
    ("engine/base/win32/error_dialog.cpp", "display/window/engine_window.h"),
    ("engine/base/win32/host_win32.cpp", "display/window/engine_window.h"),
    # The host describes the system with the program's report code.
    ("engine/base/win32/host_win32.cpp", "program/win32/system_report.h"),
    # A compiler hand-over runs the engine tables' start-up again.
    ("engine/data/win32/compiler_bridge_win32.cpp", "program/engine_tables.h"),
    # The machine: window-relative range checks, the project configuration's sizes and sound
    # switch, the cursor position and message pump of blocking waits, the message text keys.
    ("engine/script/vm.cpp", "display/window/engine_window.h"),
    ("engine/script/vm.cpp", "display/window/window_device.h"),
    ("engine/script/vm.cpp", "layers/text/message_text.h"),
    ("engine/script/compiled_tables.cpp", "display/window/engine_window.h"),
    ("engine/script/compiled_tables.cpp", "media/sound/sound.h"),
    ("engine/script/command_args.cpp", "display/window/engine_window.h"),
    # Render jobs are specified on layer images.
    ("display/pixels/render_workers.cpp", "layers/layer_image.h"),
    # A long load restarts the frame step's pacing clock, so its time is not made up by skipping.
    ("layers/image/image_load.cpp", "program/frame_step.h"),
    ("save/save_commands.cpp", "program/frame_step.h"),
}

INCLUDE = re.compile(r'\s*#\s*include\s+"([^"]+)"')


def group(path):
    parts = path.split("/")
    if parts[0] == "engine":
        return "engine/" + parts[1]
    if parts[0] == "display" and len(parts) > 2 and parts[1] == "pixels":
        return "display/pixels"
    return parts[0]


def allowed(source, header):
    g, h = group(source), group(header)
    if g == h or g == "program":
        return True
    if g in LOWER:
        return h in LOWER and LOWER[h] < LOWER[g]
    if g == "display/pixels":
        return h == "engine/base"
    if g in PARTS:
        return h != "program"
    return True


def main():
    found, seen = [], set()
    for top in SOURCE_ROOTS:
        for folder, _, files in os.walk(os.path.join(ROOT, top)):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.relpath(os.path.join(folder, name), ROOT).replace(os.sep, "/")
                with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m or m.group(1).split("/")[0] not in SOURCE_ROOTS:
                            continue
                        edge = (path, m.group(1))
                        if (path, m.group(1)) in ALLOWED:
                            seen.add(edge)
                        elif not allowed(*edge):
                            found.append(f"{path}:{number}: {group(path)} includes {m.group(1)}")
    stale = sorted(ALLOWED - seen)
    for line in found:
        print("include against the directions:", line)
    for source, header in stale:
        print(f"listed back-edge no longer there (drop it here and in HACKING.md): {source} -> {header}")
    return 1 if found or stale else 0


if __name__ == "__main__":
    sys.exit(main())
