#!/usr/bin/python3
"""Decodes the desktop icon theme's PNGs with Python's own zlib, apart from
the generator that wrote them, and checks that each is the same piece drawn
for its size (the end-to-end window test checks the sizes the window offers
with check_picture): an N x N RGBA picture named "-N" (32 without), whole-pixel
edges, an L of four blocks centred, and a shade of its own on every row
inside a block, which a stretched smaller picture would not have.

  icons_check.py <kirpal.png> <kirpal-N.png>..."""

import os
import re
import struct
import sys
import zlib

# The piece in blocks, (column, row): three stacked and one right of the lowest.
PIECE = {(0, 0), (0, 1), (0, 2), (1, 2)}


def decode(path):
    """(width, height, rows of (r, g, b, a)) of an 8-bit RGBA PNG."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    at, chunks = 8, []
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        if zlib.crc32(kind + body) != crc:
            raise ValueError("bad CRC in " + kind.decode())
        chunks.append((kind, body))
        at += 12 + length
    if chunks[0][0] != b"IHDR" or chunks[-1][0] != b"IEND":
        raise ValueError("chunks out of order")
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunks[0][1])
    if (depth, colour, interlace) != (8, 6, 0):
        raise ValueError("not 8-bit RGBA without interlace")
    raw = zlib.decompress(b"".join(body for kind, body in chunks if kind == b"IDAT"))
    stride = width * 4
    if len(raw) != height * (stride + 1):
        raise ValueError("%d bytes of scanlines" % len(raw))
    rows, previous = [], bytes(stride)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, out = line[0], bytearray(line[1:])
        for i in range(stride):
            left = out[i - 4] if i >= 4 else 0
            up, corner = previous[i], previous[i - 4] if i >= 4 else 0
            if kind == 1:
                out[i] = (out[i] + left) & 0xFF
            elif kind == 2:
                out[i] = (out[i] + up) & 0xFF
            elif kind == 3:
                out[i] = (out[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                pred = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                out[i] = (out[i] + pred) & 0xFF
            elif kind != 0:
                raise ValueError("filter %d" % kind)
        rows.append([tuple(out[x * 4:x * 4 + 4]) for x in range(width)])
        previous = bytes(out)
    return width, height, rows


def check(path):
    match = re.search(r"-(\d+)\.png$", os.path.basename(path))
    size = int(match.group(1)) if match else 32
    width, height, rows = decode(path)
    return check_picture(size, width, height, rows)


def check_picture(size, width, height, rows):
    """What is wrong with a picture, rows of (r, g, b, a), meant to be the
    piece drawn for size x size; None when nothing is."""
    if (width, height) != (size, size):
        return "%dx%d, not %dx%d" % (width, height, size, size)
    if any(p[3] not in (0, 255) for row in rows for p in row):
        return "edges are smoothed: alpha other than 0 and 255"
    opaque = [(x, y) for y in range(size) for x in range(size) if rows[y][x][3]]
    left, right = min(x for x, _ in opaque), max(x for x, _ in opaque)
    top, bottom = min(y for _, y in opaque), max(y for _, y in opaque)
    if abs(left - (size - 1 - right)) > 1 or abs(top - (size - 1 - bottom)) > 1:
        return "the piece is not centred: %d..%d x %d..%d" % (left, right, top, bottom)
    block_w, block_h = (right - left + 1) / 2, (bottom - top + 1) / 3
    if block_w != block_h:
        return "blocks of %s x %s" % (block_w, block_h)
    block = int(block_w)
    for column in range(2):
        for row in range(3):
            cx, cy = left + column * block + block // 2, top + row * block + block // 2
            if bool(rows[cy][cx][3]) != ((column, row) in PIECE):
                return "block (%d, %d) is %s" % (column, row,
                                                 "filled" if rows[cy][cx][3] else "empty")
    # Down the middle of the top block: an outline, then shades lighter on
    # every row, then the outline again.
    middle = left + block // 2
    column = [rows[y][middle] for y in range(top, top + block)]
    outline = column[0]
    inside = [p for p in column if p != outline]
    if not inside or any(p[3] != 255 for p in inside):
        return "no shaded inside"
    greens = [p[1] for p in inside]
    if any(b <= a for a, b in zip(greens, greens[1:])):
        return "rows share a shade (a stretched picture?): greens %s" % greens
    return None


def main():
    failures = 0
    for path in sys.argv[1:]:
        try:
            problem = check(path)
        except (OSError, ValueError, zlib.error) as error:
            problem = str(error)
        if problem:
            print("FAIL: %s: %s" % (path, problem))
            failures += 1
    if not sys.argv[1:]:
        print("FAIL: no icons given")
        failures = 1
    print("%d passed, %d failed" % (len(sys.argv[1:]) - failures, failures))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
