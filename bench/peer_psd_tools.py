#!/usr/bin/python3
"""The psd-tools peer: peer_psd_tools.py <jpg|bmp|png|webp|render> <output folder> <document>...

Does the export's job with psd-tools and Pillow: every layer with pixels to its
own file, named as the program names them. JPEG at quality 100 with 4:4:4 and
transparency flattened onto white; BMP keeps the alpha when Pillow can write it;
PNG keeps the alpha and takes Pillow's default settings; WebP is lossless, with
Pillow's other defaults. "render" writes each document rendered by psd-tools'
compositor (composite(force=True)) as DOCUMENT.jpg; a document it fails on is
reported as "failed: DOCUMENT: reason" and the others go on.
"""
import os
import sys

from PIL import Image
from psd_tools import PSDImage


def base_name(path):
    name = os.path.basename(path)
    return name.rsplit(".", 1)[0] if "." in name else ""


def rgb_onto_white(picture):
    if picture.mode == "CMYK":
        picture = picture.convert("RGB")
    if "A" not in picture.getbands():
        return picture.convert("RGB")
    picture = picture.convert("RGBA")
    flat = Image.new("RGB", picture.size, (255, 255, 255))
    flat.paste(picture, mask=picture.getchannel("A"))
    return flat


def save(picture, path, fmt):
    if fmt == "jpg":
        rgb_onto_white(picture).save(path, "JPEG", quality=100, subsampling=0)
        return
    if picture.mode not in ("RGB", "RGBA"):
        picture = picture.convert("RGBA" if "A" in picture.getbands() else "RGB")
    if fmt == "webp":
        picture.save(path, "WEBP", lossless=True)
        return
    picture.save(path, "BMP" if fmt == "bmp" else "PNG")


def export(container, prefix, folder, fmt):
    # psd-tools lists children bottom first; the program counts from the top.
    for index, layer in enumerate(reversed(list(container)), start=1):
        if layer.is_group():
            export(layer, prefix + "_" + layer.name, folder, fmt)
            continue
        if not layer.has_pixels():
            continue
        picture = layer.topil()
        if picture is not None:
            save(picture, os.path.join(folder, "%s_%d_%s.%s" % (prefix, index, layer.name, fmt)), fmt)


def render(path, folder):
    try:
        picture = PSDImage.open(path).composite(force=True)
        save(picture, os.path.join(folder, base_name(path) + ".jpg"), "jpg")
    except Exception as error:  # the peer's failure is a result, not the end of the run
        print("failed: %s: %s" % (path, error), file=sys.stderr)


def main():
    fmt, folder, documents = sys.argv[1], sys.argv[2], sys.argv[3:]
    if fmt == "render":
        for path in documents:
            render(path, folder)
        return
    for path in documents:
        export(PSDImage.open(path), base_name(path), folder, fmt)


if __name__ == "__main__":
    main()
