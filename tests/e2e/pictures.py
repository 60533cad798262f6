"""Reading what the tests capture and what the engine saves: PNG pictures (8-bit RGB or RGBA, not
interlaced, as the test driver writes them) and the engine's save files."""

import struct
import zlib

SAVE_MAGIC = b"VKSD"
SAVE_TABLE_AT = 16
SAVE_SLOTS = 1024
SAVED_RECORD_SIZE = 1520


class Picture:
    def __init__(self, width, height, channels, rows):
        self.width, self.height, self.channels, self.rows = width, height, channels, rows

    def rgb(self, x, y):
        at = x * self.channels
        return tuple(self.rows[y][at:at + 3])


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else (b if pb <= pc else c)


def read_png(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is no PNG"
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and not interlace, f"{path}: an unread PNG form"
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    channels = 4 if colour == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, row = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = row[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            row[i] = (row[i] + (0, left, up, (left + up) // 2, _paeth(left, up, corner))[kind]) & 0xFF
        rows.append(row)
        previous = row
    return Picture(width, height, channels, rows)


def read_save(path):
    """The entries of a save file: {slot: (kind, body)}, bodies inflated."""
    data = open(path, "rb").read()
    assert data[:4] == SAVE_MAGIC, f"{path} is no save file"
    entries = {}
    for slot in range(1, SAVE_SLOTS + 1):
        (offset,) = struct.unpack_from("<I", data, SAVE_TABLE_AT + 4 * (slot - 1))
        if offset:
            stored, kind, _, compressed, raw = struct.unpack_from("<IBBxxII", data, offset)
            assert stored == slot, f"{path}: slot {slot}'s entry names slot {stored}"
            body = zlib.decompress(data[offset + 16:offset + 16 + compressed])
            assert len(body) == raw, f"{path}: slot {slot} inflates to {len(body)} bytes, not {raw}"
            entries[slot] = (kind, body)
    return entries


def saved_values(body):
    """A saved variable's values, in element order: integers, reals or texts (Shift-JIS decoded)."""
    kind, dims = struct.unpack_from("<ii", body, 0)
    at = 8 + 4 * dims + 4
    (length,) = struct.unpack_from("<I", body, at - 4)
    end = at + length
    values = []
    while at < end:
        if kind == 3:
            (n,) = struct.unpack_from("<I", body, at)
            values.append(body[at + 4:at + 4 + n].decode("cp932"))
            at += 4 + n
        else:
            values.append(struct.unpack_from("<q" if kind == 1 else "<d", body, at)[0])
            at += 8
    return values


def saved_picture(body):
    """A saved layer picture: (width, height, pixels as rows of (r, g, b, a))."""
    record_size, pixel_bytes = struct.unpack_from("<II", body, 0)
    assert record_size == SAVED_RECORD_SIZE, f"a picture record of {record_size} bytes"
    width, height = struct.unpack_from("<ii", body, 8 + 104)
    pixels = body[8 + record_size:8 + record_size + pixel_bytes]
    rows = [[(pixels[i + 2], pixels[i + 1], pixels[i], pixels[i + 3]) for i in range(y * width * 4, (y + 1) * width * 4, 4)]
            for y in range(height)]
    return width, height, rows
