#!/usr/bin/python3
"""Makes the font inspector's test font: a small TrueType file whose family,
"Tessaply Probe", no system has, so the inspector must add it to preview it.

    tools/make_test_font.py [OUT.ttf]    (default tests/extras/fonts/TessaplyProbe-Regular.ttf)

The glyphs are plain blocks drawn here; the file is rebuilt byte for byte the same.
"""
import sys
from pathlib import Path

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

FAMILY = "Tessaply Probe"
STYLE = "Regular"
UNITS = 1000
ADVANCE = 600

# Each letter is a few rectangles (x0, y0, x1, y1) on a 600 x 700 cell.
SHAPES = {
    "T": [(50, 620, 550, 700), (260, 0, 340, 620)],
    "P": [(80, 0, 160, 700), (160, 620, 480, 700), (160, 340, 480, 420), (480, 420, 540, 620)],
    "L": [(80, 0, 160, 700), (160, 0, 540, 80)],
    "I": [(260, 0, 340, 700)],
    "O": [(60, 0, 140, 700), (460, 0, 540, 700), (140, 0, 460, 80), (140, 620, 460, 700)],
}


def rectangles(boxes):
    pen = TTGlyphPen(None)
    for x0, y0, x1, y1 in boxes:
        pen.moveTo((x0, y0))
        pen.lineTo((x0, y1))
        pen.lineTo((x1, y1))
        pen.lineTo((x1, y0))
        pen.closePath()
    return pen.glyph()


def build():
    order = [".notdef", "space"] + sorted(SHAPES)
    fb = FontBuilder(UNITS, isTTF=True)
    fb.setupGlyphOrder(order)
    cmap = {ord(" "): "space"}
    cmap.update({ord(c): c for c in SHAPES})
    cmap.update({ord(c.lower()): c for c in SHAPES})
    fb.setupCharacterMap(cmap)
    glyphs = {".notdef": rectangles([(50, 0, 550, 60), (50, 640, 550, 700),
                                     (50, 60, 110, 640), (490, 60, 550, 640)]),
              "space": TTGlyphPen(None).glyph()}
    glyphs.update({name: rectangles(boxes) for name, boxes in SHAPES.items()})
    fb.setupGlyf(glyphs)
    left = {".notdef": 50, "space": 0}
    left.update({name: min(box[0] for box in boxes) for name, boxes in SHAPES.items()})
    fb.setupHorizontalMetrics({name: (ADVANCE, left[name]) for name in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({
        "copyright": "Made for Tessaply's tests; no rights reserved.",
        "familyName": FAMILY,
        "styleName": STYLE,
        "uniqueFontIdentifier": "Tessaply Probe Regular 1.000",
        "fullName": FAMILY + " " + STYLE,
        "version": "Version 1.000",
        "psName": "TessaplyProbe-Regular",
        "trademark": "Tessaply Probe is a test font.",
    })
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200,
                fsSelection=0x0040, achVendID="TSPL")
    fb.setupPost()
    fb.setupHead(fontRevision=1.0, created=0, modified=0)
    return fb.font


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else
               Path(__file__).resolve().parent.parent / "tests/extras/fonts/TessaplyProbe-Regular.ttf")
    out.parent.mkdir(parents=True, exist_ok=True)
    font = build()
    font.save(str(out), reorderTables=True)


if __name__ == "__main__":
    main()
