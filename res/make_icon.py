#!/usr/bin/env python3
"""Writes res/app.ico: a server tower with status lights and a gear, in a 32x32 and a 16x16
image of 16 colours.

Windows 2000 reads only plain DIB icons, so each image is an uncompressed 4-bpp bitmap with a
BITMAPINFOHEADER, twice the height (colour rows followed by the 1-bpp transparency mask), in
the standard 16-colour palette. Standard library only; run it again after changing a drawing:

    python3 res/make_icon.py
"""

import math
import os
import struct

# The standard 16-colour palette, as (red, green, blue).
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, DARK_GREEN, OLIVE, NAVY = 0, 2, 3, 4
SILVER, GREY, RED, LIME, YELLOW, WHITE = 7, 8, 9, 10, 11, 15
CLEAR = None  # transparent: AND mask bit set, colour index 0


class Canvas:
    def __init__(self, size):
        self.size = size
        self.pixels = [[CLEAR] * size for _ in range(size)]

    def put(self, x, y, colour):
        if 0 <= x < self.size and 0 <= y < self.size:
            self.pixels[y][x] = colour

    def fill(self, x0, y0, x1, y1, colour):
        """Fills the rectangle with corners (x0, y0) and (x1, y1), both included."""
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, colour)

    def bevel_box(self, x0, y0, x1, y1, face, light, shadow, outline=BLACK):
        """A raised box: outline, light top-left edge, shadowed bottom-right edge."""
        self.fill(x0, y0, x1, y1, outline)
        self.fill(x0 + 1, y0 + 1, x1 - 1, y1 - 1, shadow)
        self.fill(x0 + 1, y0 + 1, x1 - 2, y1 - 2, light)
        self.fill(x0 + 2, y0 + 2, x1 - 2, y1 - 2, face)


def draw_gear(canvas, cx, cy, outer, inner, hole, teeth, tooth_width, face, edge):
    """A gear centred on (cx, cy), sampled at pixel centres: a disc with straight-sided teeth
    (straight sides keep the teeth from turning into spikes at this size) and a hole."""
    def inside(px, py):
        dx, dy = px - cx, py - cy
        r = math.hypot(dx, dy)
        if r < hole or r > outer:
            return False
        if r <= inner:
            return True
        for k in range(teeth):
            a = 2 * math.pi * k / teeth
            along = dx * math.cos(a) + dy * math.sin(a)
            across = -dx * math.sin(a) + dy * math.cos(a)
            if along > 0 and abs(across) <= tooth_width / 2:
                return True
        return False

    size = canvas.size
    solid = [[inside(x + 0.5, y + 0.5) for x in range(size)] for y in range(size)]
    for y in range(size):
        for x in range(size):
            if not solid[y][x]:
                continue
            border = any(not (0 <= x + dx < size and 0 <= y + dy < size and solid[y + dy][x + dx])
                         for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
            canvas.put(x, y, edge if border else face)


def draw_large():
    c = Canvas(32)
    # Tower: three drive bays, each with a slot and a status light.
    c.bevel_box(2, 1, 19, 30, SILVER, WHITE, GREY)
    for top, light in ((4, LIME), (11, LIME), (18, RED)):
        c.fill(4, top, 17, top + 5, GREY)
        c.fill(5, top + 1, 17, top + 5, SILVER)
        c.fill(6, top + 2, 11, top + 3, BLACK)
        c.fill(14, top + 2, 15, top + 3, light)
    # Feet and the power light below the bays.
    c.fill(5, 26, 7, 26, GREY)
    c.fill(3, 31, 5, 31, BLACK)
    c.fill(16, 31, 18, 31, BLACK)
    # The gear that says "service", over the lower right corner of the tower.
    draw_gear(c, 24.5, 24.5, outer=7.5, inner=5.2, hole=2.0, teeth=8, tooth_width=3.2,
              face=YELLOW, edge=OLIVE)
    return c


def draw_small():
    c = Canvas(16)
    c.bevel_box(1, 0, 10, 15, SILVER, WHITE, GREY)
    for top, light in ((2, LIME), (6, RED)):
        c.fill(3, top, 8, top + 2, GREY)
        c.fill(3, top + 1, 5, top + 1, BLACK)
        c.put(7, top + 1, light)
    draw_gear(c, 12.0, 12.0, outer=4.0, inner=2.9, hole=1.0, teeth=8, tooth_width=1.6,
              face=YELLOW, edge=OLIVE)
    return c


def dib(canvas):
    """The image as stored in an icon: header, palette, colour rows, mask rows (bottom-up)."""
    size = canvas.size
    xor_stride = ((size * 4 + 31) // 32) * 4
    and_stride = ((size + 31) // 32) * 4
    xor_rows, and_rows = [], []
    for y in reversed(range(size)):
        row = canvas.pixels[y]
        colour = bytearray(xor_stride)
        mask = bytearray(and_stride)
        for x, value in enumerate(row):
            index = 0 if value is CLEAR else value
            colour[x // 2] |= index << (4 if x % 2 == 0 else 0)
            if value is CLEAR:
                mask[x // 8] |= 0x80 >> (x % 8)
        xor_rows.append(bytes(colour))
        and_rows.append(bytes(mask))
    bits = b"".join(xor_rows) + b"".join(and_rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, len(bits), 0, 0, 0, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    return header + palette + bits


def icon_file(canvases):
    images = [dib(c) for c in canvases]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for canvas, image in zip(canvases, images):
        out += struct.pack("<BBBBHHII", canvas.size, canvas.size, 16, 0, 1, 4, len(image), offset)
        offset += len(image)
    return out + b"".join(images)


def main():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "app.ico")
    with open(path, "wb") as f:
        f.write(icon_file([draw_large(), draw_small()]))
    print("wrote", path)


if __name__ == "__main__":
    main()
