#!/usr/bin/env python3
"""Assembles norvane.ico, the Windows icon resource, from the six PNG
renders beside this script (norvane-SIZE.png, made by assets/icon/render.sh
from the product mark), so the Windows icon and the Linux window icon are
the same images. Each entry stays a PNG (Windows Vista and later read them);
every image must be a square 8-bit RGBA PNG of its named size."""

import os
import struct
import sys

SIZES = (256, 128, 64, 48, 32, 16)
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png_header(blob):
    """(width, height, bit depth, colour type) from a PNG's IHDR chunk."""
    if blob[:8] != PNG_SIGNATURE or blob[12:16] != b"IHDR":
        raise ValueError("not a PNG")
    return struct.unpack(">IIBB", blob[16:26])


def ico(images):
    """An icon file: the 6-byte header, one 16-byte entry per image, then
    the images. Width and height 0 stand for 256."""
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
    for size in SIZES:
        path = os.path.join(here, f"norvane-{size}.png")
        with open(path, "rb") as f:
            blob = f.read()
        width, height, depth, colour = png_header(blob)
        if (width, height, depth, colour) != (size, size, 8, 6):
            sys.exit(f"make_icon.py: {path} is {width}x{height}, depth {depth}, colour type {colour};"
                     f" want {size}x{size} 8-bit RGBA")
        images.append((size, blob))
    with open(os.path.join(here, "norvane.ico"), "wb") as f:
        f.write(ico(images))


if __name__ == "__main__":
    main()
