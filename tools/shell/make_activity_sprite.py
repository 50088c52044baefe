#!/usr/bin/python3
"""Writes the busy indicator's sprite sheet: a ring of dots whose bright head goes round.

    /usr/bin/python3 tools/shell/make_activity_sprite.py [CONTENT_DIR]

The sheet is FRAMES cells of SIZE x SIZE pixels laid out left to right (the UI sprite's frame
layout), white on transparent so the sprite's colour tints it. In frame f the dot at angle
-f * 360 / DOTS degrees (clockwise from the top) is opaque and the dots behind it fade out.
Edges are smoothed by sampling each pixel at 4 x 4 points. Written with the standard library
only (zlib for the PNG stream), so the same bytes come out every time.
"""

import math
import os
import struct
import sys
import zlib

SIZE = 64
FRAMES = 8
DOTS = 8
RING = 22.0  # centre of the image to the centre of a dot, pixels
DOT = 5.0  # dot radius, pixels
TAIL = [1.0, 0.7, 0.5, 0.35, 0.25, 0.2, 0.2, 0.2]  # alpha of the head and the dots behind it
SAMPLES = 4


def coverage(x, y, cx, cy):
    """Share of the pixel (x, y) inside the dot centred at (cx, cy)."""
    inside = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            px = x + (sx + 0.5) / SAMPLES
            py = y + (sy + 0.5) / SAMPLES
            if (px - cx) ** 2 + (py - cy) ** 2 <= DOT * DOT:
                inside += 1
    return inside / (SAMPLES * SAMPLES)


def frame_alpha(frame):
    """Alpha of every pixel of one cell, rows from the top."""
    alpha = [[0.0] * SIZE for _ in range(SIZE)]
    centre = SIZE / 2.0
    for dot in range(DOTS):
        # Clockwise from the top; the head moves on one dot per frame.
        angle = 2.0 * math.pi * dot / DOTS
        cx = centre + RING * math.sin(angle)
        cy = centre - RING * math.cos(angle)
        behind = (frame - dot) % DOTS
        strength = TAIL[behind]
        for y in range(int(cy - DOT) - 1, int(cy + DOT) + 2):
            for x in range(int(cx - DOT) - 1, int(cx + DOT) + 2):
                if 0 <= x < SIZE and 0 <= y < SIZE:
                    alpha[y][x] = max(alpha[y][x], strength * coverage(x, y, cx, cy))
    return alpha


def png(width, height, rows):
    """A PNG of 8-bit RGBA rows (bytes, without filter bytes)."""

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def sheet():
    cells = [frame_alpha(f) for f in range(FRAMES)]
    rows = []
    for y in range(SIZE):
        row = bytearray()
        for cell in cells:
            for x in range(SIZE):
                row += bytes((255, 255, 255, round(255 * cell[y][x])))
        rows.append(bytes(row))
    return png(SIZE * FRAMES, SIZE, rows)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    content = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "content")
    folder = os.path.join(content, "ui")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "activity_pixel.png")
    with open(path, "wb") as out:
        out.write(sheet())
    print(path)


if __name__ == "__main__":
    main()
