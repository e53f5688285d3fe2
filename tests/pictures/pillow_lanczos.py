"""The reference a scaled picture is held to: Pillow's LANCZOS on premultiplied pixels.

usage: pillow_lanczos.py IN.png OUT.png SCALE LEFT TOP

IN is a straight RGBA picture whose top left corner sits at (LEFT, TOP) of a
document. OUT gets ceil(w*s) x ceil(h*s) pixels sampled on the scaled
document's grid, starting at (floor(LEFT*s), floor(TOP*s)), and holds the
premultiplied values as they are (written as if straight, so nothing rounds
them again).
"""

import math
import sys

from PIL import Image


def main():
    source, target = sys.argv[1], sys.argv[2]
    scale = float(sys.argv[3])
    left, top = int(sys.argv[4]), int(sys.argv[5])
    picture = Image.open(source).convert("RGBA").convert("RGBa")
    width, height = picture.size
    scaled = (math.ceil(width * scale), math.ceil(height * scale))
    # Pillow takes no box reaching past the picture, and shortens its kernel
    # at the edges; a transparent margin wider than the kernel makes the
    # outside transparent instead.
    margin = math.ceil(1 / scale + 3 * max(1.0, 1 / scale)) + 2
    padded = Image.new("RGBa", (width + 2 * margin, height + 2 * margin))
    padded.paste(picture, (margin, margin))
    x0 = math.floor(left * scale) / scale - left + margin
    y0 = math.floor(top * scale) / scale - top + margin
    box = (x0, y0, x0 + scaled[0] / scale, y0 + scaled[1] / scale)
    result = padded.resize(scaled, Image.LANCZOS, box=box)
    Image.frombytes("RGBA", scaled, result.tobytes()).save(target)


if __name__ == "__main__":
    main()
