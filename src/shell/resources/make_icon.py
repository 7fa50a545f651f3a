#!/usr/bin/env python3
"""Draws the program's icon at every size the window and the Windows
resource need, and writes norvane-SIZE.png plus norvane.ico beside this
script. Standard library only; run it again after changing the drawing.

The drawing: a blue rounded tile, a white phone with a dark screen, and an
amber screwdriver across its lower corner. Each size is drawn directly (not
scaled down from the largest) with 4 x 4 samples per pixel, so the small
sizes stay crisp."""

import math
import os
import struct
import zlib

SIZES = (16, 32, 48, 64, 128, 256)
SAMPLES = 4


def rounded_box(x, y, cx, cy, hw, hh, r):
    """Signed distance to a rounded rectangle (negative inside)."""
    qx = abs(x - cx) - hw + r
    qy = abs(y - cy) - hh + r
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - r


def capsule(x, y, ax, ay, bx, by, r):
    """Signed distance to a segment with round ends of radius r."""
    px, py = x - ax, y - ay
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, (px * dx + py * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - dx * t, py - dy * t) - r


def lerp(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(len(a)))


TOP = (37, 99, 235)
BOTTOM = (30, 58, 138)
WHITE = (255, 255, 255)
SCREEN = (15, 40, 100)
AMBER = (245, 158, 11)
GRIP = (180, 83, 9)


def colour_at(x, y):
    """RGBA of the drawing at (x, y) in the unit square, or None outside."""
    if rounded_box(x, y, 0.5, 0.5, 0.5, 0.5, 0.22) > 0:
        return None
    c = lerp(TOP, BOTTOM, y)
    # Phone body, then its screen and the speaker slot.
    if rounded_box(x, y, 0.46, 0.5, 0.2, 0.33, 0.07) <= 0:
        c = WHITE
        if rounded_box(x, y, 0.46, 0.47, 0.155, 0.24, 0.025) <= 0:
            c = SCREEN
        if capsule(x, y, 0.42, 0.795, 0.5, 0.795, 0.018) <= 0:
            c = lerp(WHITE, SCREEN, 0.35)
    # The screwdriver: a shaft down to the tip, an amber handle with a grip line.
    if capsule(x, y, 0.5, 0.56, 0.64, 0.7, 0.028) <= 0:
        c = (226, 232, 240)
    if capsule(x, y, 0.64, 0.7, 0.82, 0.88, 0.075) <= 0:
        c = AMBER
        if capsule(x, y, 0.69, 0.75, 0.78, 0.84, 0.014) <= 0:
            c = GRIP
    return c + (255,)


def render(size):
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = colour_at((px + (sx + 0.5) / SAMPLES) / size, (py + (sy + 0.5) / SAMPLES) / size)
                    if c is None:
                        continue
                    for i in range(3):
                        acc[i] += c[i]
                    acc[3] += 1.0
            n = SAMPLES * SAMPLES
            if acc[3] == 0:
                row += bytes(4)
            else:
                # Colour averaged over the covered samples, coverage as alpha.
                row += bytes([round(acc[i] / acc[3]) for i in range(3)] + [round(255 * acc[3] / n)])
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(images):
    """An icon file whose entries are PNG images (read by Windows Vista and later)."""
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, data = b"", b""
    for size, blob in images:
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(blob), offset + len(data))
        data += blob
    return head + entries + data


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    images = []
    for size in sorted(SIZES, reverse=True):
        blob = png(size, render(size))
        with open(os.path.join(here, f"norvane-{size}.png"), "wb") as f:
            f.write(blob)
        images.append((size, blob))
    with open(os.path.join(here, "norvane.ico"), "wb") as f:
        f.write(ico(images))


if __name__ == "__main__":
    main()
