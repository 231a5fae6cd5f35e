#!/usr/bin/env python3
"""Draws the two glyphs of the choosers' special drive entries into resources/:
DeskTop.bmp (a desktop screen) and MyDocu.bmp (a folder holding documents).

Both are 18 x 16 pixels, 8 bits per pixel with a 256-colour palette. The drive
list treats the colour of the bottom-left pixel as transparent, so every picture
keeps its background there. Run again after changing a picture here.
"""
import os
import struct

PALETTE = {
    '.': (255, 0, 255),   # background, keyed out
    'k': (0, 0, 0),
    'g': (128, 128, 128),
    'l': (192, 192, 192),
    'w': (255, 255, 255),
    'b': (0, 0, 128),
    'c': (0, 128, 192),
    's': (96, 176, 224),
    'y': (255, 208, 64),
    'n': (0, 128, 0),
}

DESKTOP = """
..................
.kkkkkkkkkkkkkkkk.
.klllllllllllllgk.
.klbbbbbbbbbbbbgk.
.klbssssssssssbgk.
.klbsscccsssssbgk.
.klbsscccssnnsbgk.
.klbssssssnnnsbgk.
.klbssssssssssbgk.
.klbbbbbbbbbbbbgk.
.klllllllllllllgk.
.kkkkkkkkkkkkkkkk.
......kggggk......
....kkkkkkkkkk....
...kllllllllllk...
....kkkkkkkkkk....
"""

MYDOCU = """
..................
.....kkkkkkkkk....
.....kwwwwwwwkk...
.....kwggggwwwwk..
.kkkkkwwwwwwwwwk..
.kyyykwgggggggwk..
.kyyykwwwwwwwwwk..
.kyyykwgggggggwk..
.kyyykwwwwwwwwwk..
.kyykkkkkkkkkkkkkk
.kyykyyyyyyyyyyyyk
.kykyyyyyyyyyyyyk.
.kykyyyyyyyyyyyyk.
.kkyyyyyyyyyyyyk..
.kkkkkkkkkkkkkkk..
..................
"""


def rows(picture):
    lines = [line for line in picture.strip('\n').split('\n')]
    assert len(lines) == 16, len(lines)
    for line in lines:
        assert len(line) == 18, line
    return lines


def write_bmp(path, picture):
    keys = list(PALETTE)
    width, height = 18, 16
    stride = (width + 3) & ~3
    pixels = bytearray()
    for line in reversed(rows(picture)):  # BMP rows run bottom-up
        pixels += bytes(keys.index(ch) for ch in line)
        pixels += bytes(stride - width)
    palette = bytearray()
    for i in range(256):
        r, g, b = PALETTE[keys[i]] if i < len(keys) else (0, 0, 0)
        palette += bytes((b, g, r, 0))
    offset = 14 + 40 + len(palette)
    header = struct.pack('<2sIHHI', b'BM', offset + len(pixels), 0, 0, offset)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 8, 0, len(pixels),
                       2835, 2835, 256, 0)
    with open(path, 'wb') as out:
        out.write(header + info + palette + pixels)


if __name__ == '__main__':
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'resources')
    write_bmp(os.path.join(here, 'DeskTop.bmp'), DESKTOP)
    write_bmp(os.path.join(here, 'MyDocu.bmp'), MYDOCU)
