"""Direct3D 9 under Wine: the two compiled effects the engine ships load through D3DX with their
technique, pass and parameters found by name, and draw the frame as their reference model says."""

import json
import subprocess

from harness import REPO, WINE, check, compile_game, shown_label, windows_path

EFFECTS = [("sharp_bilinear.fxo", 2, "SharpN", [1.25, 1.25]), ("bicubic.fxo", 3, "VK_TexDiffU", [0, 0])]


def probe(h, effect, level):
    """Runs tests/e2e/d3dprobe on one effect; returns (exit code, its JSON lines by kind)."""
    exe = h.build_dir / "tests" / "e2e" / "d3dprobe" / "d3dprobe.exe"
    r = subprocess.run([WINE, str(exe), windows_path(REPO / "resources" / effect), str(level)], env=h.env(),
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    lines = [json.loads(line) for line in r.stdout.decode("utf-8").splitlines() if line.strip()]
    return r.returncode, lines


def test_both_effects_load_through_d3dx_and_draw_the_frame_as_the_model_says(h):
    for effect, level, third, default in EFFECTS:
        code, lines = probe(h, effect, level)
        kinds = {k for line in lines for k in line}
        check(code == 0 and {"device", "effect", "draw"} <= kinds, f"{effect}: exit {code}, printed {lines}")
        fx = next(line["effect"] for line in lines if "effect" in line)
        check(fx["hr"] == "0x00000000" and fx["valid"] == "0x00000000", f"{effect}: {fx}")
        found = [name for name in ("technique", "pass", "VK_Texture", "Samp", "VK_TexSize", third) if fx[name]]
        check(len(found) == 6 and fx["parameters"] == 4 and fx["techniques"] == 1, f"{effect}: found only {found}")
        check(fx["third_default"] == default, f"{effect}: {third} defaults to {fx['third_default']}")
        draws = {d["client"]: d for d in (line["draw"] for line in lines if "draw" in line)}
        check(set(draws) == {16, 40, 56}, f"{effect}: drew {sorted(draws)}")
        for client, d in draws.items():
            check(all(d[k] == "0x00000000" for k in ("begin", "pass", "drawn", "read")) and d["passes"] == 1,
                  f"{effect} at {client}: {d}")
            # Scaled drawings against the model; the bicubic sum rounds differently on the GPU.
            check(0 <= d["max_diff"] <= (1 if level == 2 else 3), f"{effect} at {client}: {d}")
        # At 1:1 the sharpened bilinear frame comes back as it went in.
        if level == 2:
            check(draws[16]["exact_misses"] == 0, f"{effect} at 1:1: {draws[16]}")


def test_the_directx_version_reads_9(h):
    # A script shows what it read by jumping to a label of that name: the error dialog names it.
    game = h.game(project=compile_game([("main.vks", "*SYSTEM_START\ngoto \"DX:\" + str(sys_directx)\n")]))
    engine = game.start()
    label = shown_label(h)
    check(engine.wait(timeout=20) == 0, "the run did not end with exit code 0")
    check(label == "DX:9", f"the script read {label!r}")
