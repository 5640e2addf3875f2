#!/usr/bin/env python3
"""Draws the programs' simple icons and main picture (run once; the outputs are committed)."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def ico(path, draw, size=32):
    # 32-bit BMP inside an ICO: BITMAPINFOHEADER with double height, XOR pixels, AND mask.
    pixels = bytearray()
    for y in range(size - 1, -1, -1):
        for x in range(size):
            r, g, b, a = draw(x, y, size)
            pixels += bytes((b, g, r, a))
    mask = bytes(((size + 31) // 32) * 4 * size)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    image = header + pixels + mask
    entry = struct.pack('<BBBBHHII', size, size, 0, 0, 1, 32, len(image), 22)
    with open(path, 'wb') as f:
        f.write(struct.pack('<HHH', 0, 1, 1) + entry + image)


def bmp(path, w, h, draw):
    row = (w * 3 + 3) & ~3
    data = bytearray()
    for y in range(h - 1, -1, -1):
        line = bytearray()
        for x in range(w):
            r, g, b = draw(x, y)
            line += bytes((b, g, r))
        data += line + bytes(row - len(line))
    header = struct.pack('<2sIHHI', b'BM', 54 + len(data), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, 'wb') as f:
        f.write(header + info + data)


def disc(colour, inner=None):
    def draw(x, y, s):
        cx = cy = (s - 1) / 2
        d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
        if d > s / 2 - 1:
            return (0, 0, 0, 0)
        if inner and d < s / 5:
            return inner + (255,)
        return colour + (255,)
    return draw


def box(colour, lid=None):
    def draw(x, y, s):
        if 4 <= x < s - 4 and 8 <= y < s - 5:
            if lid and y < 13:
                return lid + (255,)
            return colour + (255,)
        return (0, 0, 0, 0)
    return draw


icons = {
    100: disc((40, 90, 160), (240, 240, 240)),   # both programs
    101: disc((230, 180, 30)),                   # message: warning
    102: disc((60, 140, 220)),                   # message: information
    103: disc((200, 40, 40)),                    # message: error
    104: disc((80, 160, 80)),                    # text entry
    2101: box((150, 150, 150), (90, 90, 90)),    # removable drive
    2102: box((120, 120, 130), (60, 60, 70)),    # fixed drive
    2103: box((90, 130, 170), (40, 80, 120)),    # network drive
    2104: box((200, 200, 210), (160, 60, 60)),   # CD drive
    2105: box((230, 200, 90)),                   # folder closed
    2106: box((245, 220, 130), (200, 170, 60)),  # folder open
    2107: disc((230, 200, 90), (40, 90, 160)),   # folder chooser
}
for number, draw in icons.items():
    ico(os.path.join(HERE, 'icon%d.ico' % number), draw)

bmp(os.path.join(HERE, 'main200.bmp'), 160, 120,
    lambda x, y: (40 + x // 4, 90 + y // 3, 160) if (x // 20 + y // 20) % 2 else (208, 208, 167))
