#!/usr/bin/env python3
"""A short movie made when the demo and the tests are built: an AVI file with one uncompressed
video stream (24-bit DIB frames) and no sound, which DirectShow and MCI play as they find it.

    python3 tools/movie_clip.py OUT.avi [SECONDS]
"""

import struct
import sys

WIDTH, HEIGHT = 160, 120
FPS = 15
# The clip's ground colour, and the band that crosses it frame by frame.
GROUND = (200, 40, 160)
BAND = (250, 230, 60)


def _chunk(kind, body):
    pad = b"\0" if len(body) % 2 else b""
    return kind + struct.pack("<I", len(body)) + body + pad


def _list(kind, body):
    return _chunk(b"LIST", kind + body)


def frame(index, frames, width=WIDTH, height=HEIGHT):
    """Frame `index`: the ground with a vertical band that moves from left to right. Bottom-up
    rows of B, G, R bytes, each padded to 4 bytes."""
    band = index * (width - 16) // max(frames - 1, 1)
    stride = (width * 3 + 3) & ~3
    row = bytearray()
    for x in range(width):
        r, g, b = BAND if band <= x < band + 16 else GROUND
        row += bytes((b, g, r))
    row += b"\0" * (stride - len(row))
    return bytes(row) * height


def avi(seconds=1.0, width=WIDTH, height=HEIGHT, fps=FPS):
    """The AVI file's bytes: `seconds` of video at `fps` frames a second."""
    frames = max(1, round(seconds * fps))
    size = ((width * 3 + 3) & ~3) * height
    avih = struct.pack("<IIIIIIIIII4I", 1000000 // fps, size * fps, 0, 0x10, frames, 0, 1, size, width, height,
                       0, 0, 0, 0)
    strh = struct.pack("<4s4sIHHIIIIIIIIhhhh", b"vids", b"DIB ", 0, 0, 0, 0, 1, fps, 0, frames, size,
                       0xFFFFFFFF, 0, 0, 0, width, height)
    strf = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, size, 0, 0, 0, 0)
    hdrl = _list(b"hdrl", _chunk(b"avih", avih) + _list(b"strl", _chunk(b"strh", strh) + _chunk(b"strf", strf)))
    movi_body = b""
    index = b""
    for i in range(frames):
        # Offsets in the index count from the "movi" tag.
        index += struct.pack("<4sIII", b"00db", 0x10, 4 + len(movi_body), size)
        movi_body += _chunk(b"00db", frame(i, frames, width, height))
    body = b"AVI " + hdrl + _list(b"movi", movi_body) + _chunk(b"idx1", index)
    return _chunk(b"RIFF", body)


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        return 2
    seconds = float(argv[2]) if len(argv) == 3 else 1.0
    with open(argv[1], "wb") as out:
        out.write(avi(seconds))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
