"""Small picture files made by the tests: PNG with zlib, BMP and a baseline JPEG by hand."""

import struct
import zlib


def png(width, height, rows):
    """An 8-bit RGB PNG; `rows` holds (r, g, b) tuples."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    raw = b"".join(b"\x00" + bytes(c for pixel in row for c in pixel) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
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
