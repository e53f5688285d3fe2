#!/usr/bin/python3
"""Each document's render against the merged image it stores, both as the engine reads them.

    tools/render_diff.py PSD_INSPECT FILES...

For every file, `psd-inspect --render` and `--merged` write the two pictures; both are flattened onto
white and the line gives the mean and 99th percentile of the absolute difference in levels of 255
(a match in the renderer's tests: at most 1.0 and 8), the mean difference of alpha, and what the
render names as not drawn. Unlike tools/render_check.py it takes every colour mode (a CMYK
document's stored image converted as the engine converts its pixels) and judges nothing by itself.
Needs numpy and Pillow (run with /usr/bin/python3).
"""
import json
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

Image.MAX_IMAGE_PIXELS = None


def flattened(rgba):
    alpha = rgba[..., 3:4] / 255.0
    return rgba[..., :3] * alpha + 255.0 * (1 - alpha)


def main():
    inspect, files = sys.argv[1], sys.argv[2:]
    with tempfile.TemporaryDirectory() as folder:
        rendered, merged = os.path.join(folder, "r.png"), os.path.join(folder, "m.png")
        for path in files:
            run = subprocess.run([inspect, "--render", rendered, "--merged", merged, path],
                                 capture_output=True, text=True, timeout=600)
            if run.returncode != 0:
                print(f"{path}: {run.stderr.strip() or 'failed'}", flush=True)
                continue
            ours = np.asarray(Image.open(rendered).convert("RGBA")).astype(np.float64)
            stored = np.asarray(Image.open(merged).convert("RGBA")).astype(np.float64)
            if ours.shape != stored.shape:
                print(f"{path}: sizes differ", flush=True)
                continue
            d = np.abs(flattened(ours) - flattened(stored))
            alpha = np.abs(ours[..., 3] - stored[..., 3]).mean()
            left_out = sorted({u["what"] for u in json.loads(run.stdout).get("unrendered", [])})
            print(f"{path}: mean={d.mean():.2f} p99={np.percentile(d, 99):.0f} alpha={alpha:.2f}"
                  f" not_drawn={','.join(left_out) or '-'}", flush=True)


main()
