#!/usr/bin/env python3
"""Draws the program's own pointer, drag icon, application icon and splash picture.

The pictures are pixel art kept in this file, so every byte of data/ and
dist/icons/ that comes from here can be regenerated:
    tools/make_artwork.py [DATA_DIR [ICON_DIR]]     (default: data dist/icons)
Writes HAND-M.CUR (hand pointer, hotspot on the fingertip), drag.ico (the
list's reorder pointer), tessaply.png (the application icon) and
Splash/tessaply-splash.png (the splash window's picture) into DATA_DIR, and
the application icon at each size of the icon theme (16x16.png, ...) into
ICON_DIR, which the package installs.
"""
import struct
import sys
import zlib
from pathlib import Path

HAND = """
.........##.....................
........#oo#....................
........#oo#....................
........#oo#....................
........#oo#....................
........#oo###..................
........#oo#oo###...............
........#oo#oo#oo##.............
........#oo#oo#oo#o#............
.....##.#oo#oo#oo#oo#...........
....#oo##oooooooooooo#..........
....#ooo#ooooooooooo#...........
.....#oo#ooooooooooo#...........
.....#ooooooooooooooo#..........
......#oooooooooooooo#..........
......#ooooooooooooo#...........
.......#oooooooooooo#...........
.......#ooooooooooo#............
........#oooooooooo#............
........#oooooooooo#............
........############............
"""

DRAG = """
...............#................
..............#o#...............
.............#ooo#..............
............#ooooo#.............
...........#ooooooo#............
..........#ooooooooo#...........
.........#####ooo#####..........
.............#ooo#..............
.............#ooo#..............
......###################.......
......#ooooooooooooooooo#.......
......###################.......
.............#ooo#..............
.............#ooo#..............
.........#####ooo#####..........
..........#ooooooooo#...........
...........#ooooooo#............
............#ooooo#.............
.............#ooo#..............
..............#o#...............
...............#................
"""

INK = {"#": (0, 0, 0, 255), "o": (255, 255, 255, 255), ".": (0, 0, 0, 0)}


def grid(art, size=32):
    rows = [r for r in art.strip("\n").split("\n")]
    pixels = [[(0, 0, 0, 0)] * size for _ in range(size)]
    for y, row in enumerate(rows[:size]):
        for x, ch in enumerate(row[:size]):
            pixels[y][x] = INK[ch]
    return pixels


def dib(pixels):
    """32-bit BGRA DIB with its AND mask, as icon and cursor resources hold them."""
    size = len(pixels)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    xor = bytearray()
    for row in reversed(pixels):
        for r, g, b, a in row:
            xor += bytes((b, g, r, a))
    mask_row_bytes = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(pixels):
        bits = bytearray(mask_row_bytes)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + bytes(xor) + bytes(mask)


def icon_file(pixels, kind, hotspot=(0, 0)):
    """kind 1 is an icon, kind 2 a cursor (whose entry carries the hotspot)."""
    size = len(pixels)
    image = dib(pixels)
    if kind == 1:
        planes, bits = 1, 32
    else:
        planes, bits = hotspot
    entry = struct.pack("<BBBBHHII", size, size, 0, 0, planes, bits, len(image), 6 + 16)
    return struct.pack("<HHH", 0, kind, 1) + entry + image


def png(pixels):
    height, width = len(pixels), len(pixels[0])
    raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in pixels)

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data))

    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def app_icon(size=64):
    """Three offset tiles peeling off a stack: a document taken apart by layer.

    Drawn on a 64-pixel grid and scaled by whole pixels, so every size keeps
    crisp edges; 64 is the picture beside the program."""
    colours = [(40, 110, 200), (240, 160, 40), (200, 60, 90)]
    pixels = [[(0, 0, 0, 0)] * size for _ in range(size)]

    def at(units):
        return int(units * size / 64 + 0.5)

    side, edge = at(32), max(1, at(1))
    for n, colour in enumerate(colours):
        left, top = at(6 + n * 10), at(26 - n * 10)
        for y in range(top, top + side):
            for x in range(left, left + side):
                rim = min(x - left, left + side - 1 - x, y - top, top + side - 1 - y) < edge
                pixels[y][x] = (20, 20, 30, 255) if rim else colour + (255,)
    return pixels


# The sizes of the hicolor icon theme a desktop looks for.
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


# Block letters, 5 x 7, for the splash picture's name.
LETTERS = {
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "S": [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "Y": ["#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."],
}


def splash(width=480, height=270):
    """The icon's peeling tiles, large, over a dusk gradient, with the name in block letters."""
    top, bottom = (24, 32, 64), (34, 96, 120)
    pixels = []
    for y in range(height):
        t = y / (height - 1)
        row = tuple(round(a + (b - a) * t) for a, b in zip(top, bottom)) + (255,)
        pixels.append([row] * width)
    colours = [(40, 110, 200), (240, 160, 40), (200, 60, 90)]
    for n, colour in enumerate(colours):
        left, tile_top, size = 40 + n * 44, 120 - n * 44, 120
        for y in range(tile_top, tile_top + size):
            for x in range(left, left + size):
                edge = min(x - left, left + size - 1 - x, y - tile_top, tile_top + size - 1 - y) < 3
                pixels[y][x] = (20, 20, 30, 255) if edge else colour + (255,)
    scale, x0, y0 = 4, 264, 110
    for word_x, letter in enumerate("TESSAPLY"):
        for gy, line in enumerate(LETTERS[letter]):
            for gx, ch in enumerate(line):
                if ch != "#":
                    continue
                for dy in range(scale):
                    for dx in range(scale):
                        pixels[y0 + gy * scale + dy][x0 + word_x * 6 * scale + gx * scale + dx] = (
                            250, 246, 236, 255)
    return pixels


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else "data")
    icons = Path(sys.argv[2] if len(sys.argv) > 2 else "dist/icons")
    out.mkdir(parents=True, exist_ok=True)
    (out / "HAND-M.CUR").write_bytes(icon_file(grid(HAND), 2, hotspot=(9, 0)))
    (out / "drag.ico").write_bytes(icon_file(grid(DRAG), 1))
    (out / "tessaply.png").write_bytes(png(app_icon()))
    (out / "Splash").mkdir(exist_ok=True)
    (out / "Splash" / "tessaply-splash.png").write_bytes(png(splash()))
    icons.mkdir(parents=True, exist_ok=True)
    for size in ICON_SIZES:
        (icons / f"{size}x{size}.png").write_bytes(png(app_icon(size)))


if __name__ == "__main__":
    main()
