#!/usr/bin/python3
"""Every example document opens in the engine and in psd-tools with the same tree and pixels,
and between them the examples show what they promise a new user.

    samples_psd_tools.py PSD_INSPECT SAMPLES_DIR

The engine's view comes from psd-inspect (its JSON and --png); psd-tools' from the reference
reader in tools/psd_reference.py. Needs Debian's python3-psd-tools.
"""
import glob
import json
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools'))
import psd_reference  # noqa: E402
from psd_tools import PSDImage  # noqa: E402
from psd_tools.constants import ColorMode  # noqa: E402


def engine_view(inspect, path, png_dir):
    run = subprocess.run([inspect, '--png', png_dir, path], capture_output=True, text=True)
    if run.returncode != 0:
        raise AssertionError('the engine cannot open %s: %s' % (path, run.stderr.strip()))
    return json.loads(run.stdout)


def shape(nodes):
    """Names, kinds and bounds, topmost first."""
    out = []
    for node in nodes:
        if node['type'] == 'LayerSet':
            out.append((node['name'], 'LayerSet', shape(node['layers'])))
        else:
            out.append((node['name'], 'ArtLayer', tuple(node['bounds'])))
    return out


def compare_pixels(reference, png_dir, prefix=''):
    """Largest difference between psd-tools' layers and the engine's PNGs."""
    worst = 0
    for i, node in enumerate(reference, 1):
        key = prefix + str(i)
        if node['type'] == 'LayerSet':
            worst = max(worst, compare_pixels(node['layers'], png_dir, key + '-'))
            continue
        png = os.path.join(png_dir, key + '.png')
        if node['pixels'] is None:
            if os.path.exists(png):
                raise AssertionError('layer %s: the engine has pixels, psd-tools none' % key)
            continue
        mine = np.asarray(Image.open(png).convert('RGBA')).astype(np.int32)
        if mine.shape != node['pixels'].shape:
            raise AssertionError('layer %s: size %s against %s' % (key, mine.shape, node['pixels'].shape))
        worst = max(worst, int(np.abs(mine - node['pixels'].astype(np.int32)).max()))
    return worst


class Promises:
    """What the examples together must show."""

    def __init__(self):
        self.seen = set()

    def walk(self, layers, depth, top_level):
        names = [layer.name for layer in layers]
        if len(names) != len(set(names)):
            self.seen.add('two layers with the same name')
        for layer in layers:
            if any(ord(c) > 0xFF for c in layer.name):
                self.seen.add('a name beyond Latin-1')
            if layer.is_group():
                if depth + 1 >= 3:
                    self.seen.add('groups nested three deep')
                if len(layer) == 0:
                    self.seen.add('an empty group')
                self.walk(layer, depth + 1, False)
                continue
            if not layer.has_pixels() or layer.width == 0:
                if top_level:
                    raise AssertionError('a layer without pixels at top level: %s' % layer.name)
                self.seen.add('an empty layer inside a group')
                continue
            if layer.has_mask() and not layer.mask.disabled:
                self.seen.add('a layer mask')
            alpha = layer.numpy('shape')
            if alpha is not None and np.any((alpha > 0.02) & (alpha < 0.98)):
                self.seen.add('soft transparency')

    def document(self, psd):
        if psd.depth == 16:
            self.seen.add('a 16-bit document')
        if psd.color_mode == ColorMode.CMYK:
            self.seen.add('a CMYK document')
        self.walk(psd, 0, True)


PROMISED = {'groups nested three deep', 'two layers with the same name', 'soft transparency',
            'a layer mask', 'a name beyond Latin-1', 'an empty group',
            'an empty layer inside a group', 'a 16-bit document', 'a CMYK document'}


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    inspect, folder = argv[1], argv[2]
    files = sorted(glob.glob(os.path.join(folder, '*.psd')))
    if len(files) != 4:
        print('expected four example documents in %s, found %d' % (folder, len(files)))
        return 1
    promises = Promises()
    failed = 0
    for path in files:
        name = os.path.basename(path)
        try:
            reference = psd_reference.document_entry(
                path, name, lambda layer, psd, tol: psd_reference.layer_pixels(layer, psd),
                lambda psd, tol: psd_reference.merged_pixels(psd))
            if not reference['opens']:
                raise AssertionError('psd-tools cannot open it: %s' % reference['error'])
            with tempfile.TemporaryDirectory() as png_dir:
                mine = engine_view(inspect, path, png_dir)
                for key in ('width', 'height', 'mode', 'depth'):
                    if mine[key] != reference[key]:
                        raise AssertionError('%s: engine %s, psd-tools %s' % (key, mine[key], reference[key]))
                if shape(mine['layers']) != shape(reference['layers']):
                    raise AssertionError('trees differ:\n engine    %s\n psd-tools %s'
                                         % (shape(mine['layers']), shape(reference['layers'])))
                worst = compare_pixels(reference['layers'], png_dir)
            psd = PSDImage.open(path)
            allowed = psd_reference.tolerance(psd)
            if worst > allowed:
                raise AssertionError('pixels differ by up to %d (allowed %d)' % (worst, allowed))
            promises.document(psd)
            print('%s: %s %d-bit, same tree, pixels within %d' % (name, mine['mode'], mine['depth'], worst))
        except AssertionError as problem:
            failed += 1
            print('%s: %s' % (name, problem))
    missing = PROMISED - promises.seen
    if missing:
        failed += 1
        print('the examples lack: %s' % ', '.join(sorted(missing)))
    print('%d passed, %d failed' % (len(files) + 1 - failed, failed))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
