#!/usr/bin/env python3
"""Draws the progress dialog's animation strip res/progress_strip.png: eight
60 x 60 frames side by side on white (the dialog draws white as transparent).
Each frame is a ring of eight dots; the dark head moves one place per frame
and the dots behind it fade. Standard library only."""
import math
import struct
import sys
import zlib

FRAMES, SIZE, DOTS = 8, 60, 8
RING, DOT = 20.0, 5.2
HEAD = (32, 96, 176)  # blue-grey head dot


def shade(step):
    # step 0 = head, 7 = the faintest tail dot
    t = step / (DOTS - 1)
    return tuple(round(c + (236 - c) * t) for c in HEAD)


def pixel(frame, x, y):
    cx = cy = SIZE / 2 - 0.5
    best = None
    for k in range(DOTS):
        angle = 2 * math.pi * k / DOTS - math.pi / 2
        dx, dy = cx + RING * math.cos(angle), cy + RING * math.sin(angle)
        d = math.hypot(x - dx, y - dy)
        cover = max(0.0, min(1.0, DOT - d + 0.5))
        if cover > 0:
            step = (frame - k) % DOTS
            col = shade(step)
            mixed = tuple(round(255 + (c - 255) * cover) for c in col)
            if best is None or sum(mixed) < sum(best):
                best = mixed
    return best or (255, 255, 255)


def main(path):
    width = FRAMES * SIZE
    rows = []
    for y in range(SIZE):
        row = bytearray([0])
        for x in range(width):
            row += bytes(pixel(x // SIZE, x % SIZE, y))
        rows.append(bytes(row))
    raw = zlib.compress(b"".join(rows), 9)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, SIZE, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", raw) + chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "res/progress_strip.png")
