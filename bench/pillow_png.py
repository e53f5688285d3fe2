#!/usr/bin/python3
"""What Pillow makes of the same pixels: the bytes of its default PNG.

    bench/pillow_png.py DOCUMENT_OR_FOLDER...

Exports the documents twice with the program built in build-bench (or
$BENCH_BUILD_DIR): stored PNG, which holds the engine's pixels exactly, and
the default PNG. Pillow then writes every stored picture at its own default
settings, and the line printed sets our default bytes against Pillow's:

    size/pillow=0.93 (ours 1234567 bytes, Pillow 1327491 bytes, 812 pictures)

bench/run uses pillow_bytes() for the same figure on its own documents.
"""
import io
import os
import subprocess
import sys
import tempfile

from PIL import Image

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("BENCH_BUILD_DIR", os.path.join(ROOT, "build-bench"))


def pillow_bytes(folder):
    """The bytes Pillow's default PNG takes for every picture in folder, and their count."""
    total, count = 0, 0
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".png"):
            continue
        with Image.open(os.path.join(folder, name)) as picture:
            buffer = io.BytesIO()
            picture.save(buffer, "PNG")
            total += buffer.tell()
            count += 1
    return total, count


def folder_bytes(folder):
    return sum(os.path.getsize(os.path.join(folder, n)) for n in os.listdir(folder) if n.endswith(".png"))


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip().split("\n\n")[1])
        return 2
    program = os.path.join(BUILD, "bin", "tessaply")
    with tempfile.TemporaryDirectory() as work:
        stored, default = os.path.join(work, "stored"), os.path.join(work, "default")
        for folder, options in ((stored, ["--png-level", "0"]), (default, [])):
            subprocess.run([program, "export", "-q", "-f", "png", "-o", folder, *options, *sys.argv[1:]])
        theirs, count = pillow_bytes(stored)
        ours = folder_bytes(default)
    print("size/pillow=%.3f (ours %d bytes, Pillow %d bytes, %d pictures)" % (ours / theirs, ours, theirs, count))
    return 0


if __name__ == "__main__":
    sys.exit(main())
