"""The demo's frame archive, made when the demo is built: a turning disc with a soft edge, which its
scripts play over the stage."""

import math
import subprocess
import tempfile
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent

DISC = 128  # the animation's frames are DISC x DISC pixels
DISC_FRAMES = 12


def disc_archive(work):
    """Frames of a disc of six coloured sectors that turns, with a soft-edged alpha plane, written
    into a frame archive by our writer (vkframes, a native tool) in the folder `work`."""
    colours = [(230, 60, 60), (240, 200, 40), (60, 200, 90), (40, 180, 230), (90, 80, 230), (220, 70, 200)]
    centre, radius = (DISC - 1) / 2, DISC / 2 - 4
    alpha = bytearray()
    for y in range(DISC):
        for x in range(DISC):
            d = math.hypot(x - centre, y - centre)
            alpha.append(max(0, min(255, int((radius - d) * 32))))
    (work / "alpha.pgm").write_bytes(b"P5 %d %d 255\n" % (DISC, DISC) + bytes(alpha))
    inputs = []
    for f in range(DISC_FRAMES):
        turn = 2 * math.pi * f / DISC_FRAMES / 6
        rgb = bytearray()
        for y in range(DISC):
            for x in range(DISC):
                angle = (math.atan2(y - centre, x - centre) + turn) % (2 * math.pi)
                rgb += bytes(colours[int(angle / (2 * math.pi) * 6) % 6])
        frame = work / f"frame{f:02d}.ppm"
        frame.write_bytes(b"P6 %d %d 255\n" % (DISC, DISC) + bytes(rgb))
        inputs.append(f"{frame}:{work / 'alpha.pgm'}")
    vkframes = REPO / "build" / "native" / "tools" / "vkframes" / "vkframes"
    path = work / "anim.vfa"
    subprocess.run([str(vkframes), "--alpha-mode", "1", "--quality", "90", str(path)] + inputs, check=True)
    return path.read_bytes()


def pictures():
    """The demo's picture files, name: bytes."""
    with tempfile.TemporaryDirectory() as work:
        return {"anim.vfa": disc_archive(Path(work))}
