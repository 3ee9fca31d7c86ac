#!/usr/bin/env python3
"""Writes tests/about/test_hand.cur: a 32x32 monochrome cursor with its hot spot at (9, 2),
standing in for the help program's hand in the hyperlink tests. The hot spot is the mark the
tests look for. Standard library only:

    python3 tests/about/make_test_cursor.py
"""

import os
import struct

SIZE = 32
HOT_X, HOT_Y = 9, 2

# A finger and a palm, in black; everything else transparent.
rows = [[False] * SIZE for _ in range(SIZE)]
for y in range(2, 30):
    for x in range(SIZE):
        finger = 7 <= x <= 11 and y < 14
        palm = 7 <= x <= 22 and 14 <= y <= 29
        rows[y][x] = finger or palm


def mask_rows(bit_of):
    out = b""
    for y in reversed(range(SIZE)):           # bottom-up, as DIBs are stored
        value = 0
        for x in range(SIZE):
            value = (value << 1) | bit_of(rows[y][x])
        out += value.to_bytes(SIZE // 8, "big")
    return out


xor_bits = mask_rows(lambda black: 0)          # black where drawn
and_bits = mask_rows(lambda black: 0 if black else 1)
header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 1, 0, len(xor_bits + and_bits),
                     0, 0, 2, 0)
palette = bytes([0, 0, 0, 0, 255, 255, 255, 0])
image = header + palette + xor_bits + and_bits

directory = struct.pack("<HHH", 0, 2, 1)
entry = struct.pack("<BBBBHHII", SIZE, SIZE, 2, 0, HOT_X, HOT_Y, len(image), 6 + 16)
path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "test_hand.cur")
with open(path, "wb") as f:
    f.write(directory + entry + image)
