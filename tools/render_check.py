#!/usr/bin/python3
"""The renderer against the merged images the editor stored, each read as the engine reads pictures.

    tools/render_check.py TESSAPLY FILES...     (RENDER_VERBOSE=1: a line per judged file)

The same files are judged, and a match is the same, as in the shared composite check (RGB and
greyscale documents with layers and a stored merged image that is not blank; both pictures onto
white; mean absolute difference <= 1.0 and 99th percentile <= 8). Only the reference differs.
psd-tools hands over two stored images unlike what the editor shows: a 32-bit image as its
linear values, and a greyscale image with transparency still matted with white (it takes the
matte off RGBA images only). Here the stored channels are read directly: 32-bit clamped and sRGB
encoded (alpha linear), 16-bit scaled, and the white matte taken off every mode.
last line: judged= ours_match= plain= ours_plain=
Needs Debian's python3-psd-tools (run with /usr/bin/python3).
"""
import logging
import os
import subprocess
import sys
import tempfile
import warnings

import numpy as np

logging.disable(logging.CRITICAL)
warnings.filterwarnings('ignore')

from PIL import Image  # noqa: E402
from psd_tools import PSDImage  # noqa: E402
from psd_tools.api.numpy_io import has_transparency  # noqa: E402

VERBOSE = os.environ.get("RENDER_VERBOSE")


def srgb_encode(linear):
    linear = np.clip(linear, 0.0, 1.0)
    return np.where(linear <= 0.0031308, 12.92 * linear,
                    1.055 * np.power(linear, 1 / 2.4) - 0.055)


def stored_rgba(psd):
    """The stored merged image as RGBA floats in 0..255, unmatted; None when it cannot be read."""
    header = psd._record.header
    planes = psd._record.image_data.get_data(header)
    if not planes:
        return None
    shape = (psd.height, psd.width)
    dtype = {8: '>u1', 16: '>u2', 32: '>f4'}.get(psd.depth)
    if dtype is None:
        return None
    channels = [np.frombuffer(p, dtype=dtype).reshape(shape).astype(np.float64) for p in planes]
    colours = 3 if psd.color_mode == 3 else 1
    if len(channels) < colours:
        return None
    alpha = channels[colours] if has_transparency(psd) and len(channels) > colours else None
    full = 1.0 if psd.depth == 32 else 65535.0 if psd.depth == 16 else 255.0
    colour = np.stack(channels[:colours] * (3 // colours), axis=-1) / full
    a = np.ones(shape + (1,)) if alpha is None else np.clip(alpha / full, 0.0, 1.0)[..., None]
    # The editor stores a transparent document's colours matted with white, in the values it
    # stores (linear light for 32-bit).
    colour = np.where(a > 0, (colour + a - 1.0) / np.maximum(a, 1e-6), colour)
    colour = np.clip(colour, 0.0, 1.0)
    if psd.depth == 32:
        colour = srgb_encode(colour)
    colour = np.round(colour * 255.0)
    a = np.round(a * 255.0)
    return np.concatenate([np.clip(colour, 0.0, 255.0), a], axis=-1)


def on_white(rgba):
    alpha = rgba[..., 3:4] / 255.0
    return rgba[..., :3] * alpha + 255.0 * (1 - alpha)


def close(x, y):
    if x is None or y is None or x.shape != y.shape:
        return False, None
    d = np.abs(x - y)
    return bool(d.mean() <= 1.0 and np.percentile(d, 99) <= 8), round(float(d.mean()), 2)


def plain(psd):
    return all(layer.kind in ("pixel", "group", "shape") and not layer.has_effects()
               for layer in psd.descendants())


def ours_render(cli, path, out_dir):
    subprocess.run([cli, "export", "-q", "-f", "png", "--composite-only", "-o", out_dir, path],
                   capture_output=True, timeout=600)
    picture = os.path.join(out_dir, os.path.splitext(os.path.basename(path))[0] + ".png")
    if not os.path.exists(picture):
        return None
    return on_white(np.asarray(Image.open(picture).convert("RGBA")).astype(np.float64))


def main():
    cli, files = sys.argv[1], sys.argv[2:]
    judged = matched = plain_files = plain_matched = 0
    for path in files:
        try:
            psd = PSDImage.open(path)
            if len(psd) == 0 or psd.color_mode not in (1, 3) or not psd.has_preview():
                continue
            stored = stored_rgba(psd)
            if stored is None:
                continue
            reference = on_white(stored)
            if reference.std() < 0.5:
                continue  # blank stored image: nothing to judge against
        except Exception:
            continue
        judged += 1
        is_plain = plain(psd)
        plain_files += is_plain
        with tempfile.TemporaryDirectory() as out_dir:
            ok, mean = close(ours_render(cli, path, out_dir), reference)
        matched += ok
        plain_matched += ok and is_plain
        if VERBOSE:
            print(f"{path}: plain={is_plain} ours={ok}({mean})", flush=True)
    print(f"judged={judged} ours_match={matched} plain={plain_files} ours_plain={plain_matched}")


main()
