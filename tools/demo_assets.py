"""The demo's animations, made when the demo is built: a frame archive of a turning disc with a
soft edge, which its scripts play over the stage, and an animated GIF of a star, of which the
engine shows the first frame."""

import math
import struct
import subprocess
import tempfile
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent

DISC = 128  # the animation's frames are DISC x DISC pixels
DISC_FRAMES = 12

STAR = 48  # the GIF's frames are STAR x STAR pixels
STAR_AT = (576, 16)  # where demo/main.vks places it
STAR_COLOURS = [(250, 210, 40), (60, 120, 240)]  # its first frame is the first colour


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


def gif_data(indices):
    """8-bit indices as GIF image data: literal codes only, with a clear code often enough that
    codes stay 9 bits wide, in sub-blocks."""
    clear, end = 256, 257
    codes = []
    for at in range(0, len(indices), 250):
        codes.append(clear)
        codes.extend(indices[at:at + 250])
    codes.append(end)
    bits = 0
    for n, code in enumerate(codes):
        bits |= code << (9 * n)
    stream = bits.to_bytes((9 * len(codes) + 7) // 8, "little")
    blocks = b"".join(bytes([len(stream[i:i + 255])]) + stream[i:i + 255] for i in range(0, len(stream), 255))
    return bytes([8]) + blocks + b"\0"


def star_gif():
    """An animated GIF: a five-pointed star on a transparent field, one frame per colour."""
    palette = bytearray(768)
    for i, colour in enumerate(STAR_COLOURS, 1):
        palette[3 * i:3 * i + 3] = bytes(colour)
    centre = (STAR - 1) / 2

    def inside(x, y):
        angle = math.atan2(y - centre, x - centre) + math.pi / 2
        reach = STAR / 2 - 2
        # Between the tips (radius `reach`) and the notches (about two fifths of it).
        phase = abs(((angle / (2 * math.pi / 5)) % 1.0) - 0.5) * 2
        return math.hypot(x - centre, y - centre) <= reach * (0.4 + 0.6 * phase)

    out = bytearray(b"GIF89a" + struct.pack("<HHBBB", STAR, STAR, 0xF7, 0, 0) + palette)
    out += b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop for ever
    for frame in range(len(STAR_COLOURS)):
        out += b"\x21\xf9\x04" + struct.pack("<BHB", 0x01, 20, 0) + b"\0"  # index 0 is transparent
        out += b"\x2c" + struct.pack("<HHHHB", 0, 0, STAR, STAR, 0)
        out += gif_data([frame + 1 if inside(x, y) else 0 for y in range(STAR) for x in range(STAR)])
    return bytes(out + b"\x3b")


def pictures():
    """The demo's picture files, name: bytes."""
    with tempfile.TemporaryDirectory() as work:
        return {"anim.vfa": disc_archive(Path(work)), "star.gif": star_gif()}
