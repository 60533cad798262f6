"""Pictures and saves for the tests: small picture files made by the tests (PNG with zlib, BMP
and a baseline JPEG by hand), and readers of what the tests capture and what the engine saves
(PNG pictures, 8-bit RGB or RGBA, not interlaced, as the test driver writes them; save files)."""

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


def png(width, height, rows):
    """An 8-bit PNG; `rows` holds (r, g, b) tuples, or (r, g, b, a) tuples for a picture with alpha."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    raw = b"".join(b"\x00" + bytes(c for pixel in row for c in pixel) for row in rows)
    kind = 6 if len(rows[0][0]) == 4 else 2
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, kind, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def bmp(width, height, rows):
    """A 24-bit bottom-up BMP; `rows` (top row first) holds (r, g, b) tuples."""
    stride = (3 * width + 3) & ~3
    pixels = b"".join(bytes(c for r, g, b in row for c in (b, g, r)).ljust(stride, b"\x00") for row in reversed(rows))
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(header) + len(pixels), 0, 0, 14 + len(header)) + header + pixels


def grey_jpeg(width, height, block_values):
    """A baseline one-component JPEG whose 8 x 8 blocks (row by row) are flat at the given grey
    values: each block is its DC coefficient alone, quantised by 1."""
    def segment(marker, body):
        return struct.pack(">HH", marker, len(body) + 2) + body
    dc_bits = [0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0]  # the usual luminance DC table
    dc_values = list(range(12))
    codes, code, k = {}, 0, 0
    for length, count in enumerate(dc_bits, 1):
        for _ in range(count):
            codes[dc_values[k]] = (code, length)
            code, k = code + 1, k + 1
        code <<= 1
    bits = []

    def put(value, length):
        bits.extend((value >> (length - 1 - i)) & 1 for i in range(length))
    previous = 0
    for value in block_values:
        dc = 8 * (value - 128)
        diff, previous = dc - previous, dc
        size = abs(diff).bit_length()
        put(*codes[size])
        if size:
            put(diff if diff > 0 else diff + (1 << size) - 1, size)
        put(0, 1)  # end of block: the one code of the AC table
    bits.extend([1] * (-len(bits) % 8))
    data = bytearray()
    for i in range(0, len(bits), 8):
        data.append(int("".join(map(str, bits[i:i + 8])), 2))
        if data[-1] == 0xFF:
            data.append(0)
    return (b"\xff\xd8" + segment(0xFFDB, b"\x00" + bytes([1] * 64))
            + segment(0xFFC0, struct.pack(">BHHB", 8, height, width, 1) + b"\x01\x11\x00")
            + segment(0xFFC4, b"\x00" + bytes(dc_bits) + bytes(dc_values))
            + segment(0xFFC4, b"\x10" + bytes([1] + [0] * 15) + b"\x00")
            + segment(0xFFDA, b"\x01\x01\x00\x00\x3f\x00") + bytes(data) + b"\xff\xd9")


def colour(r, g, b):
    """A pixel as the layer query answers it: B + G * 0x100 + R * 0x10000."""
    return b + (g << 8) + (r << 16)
