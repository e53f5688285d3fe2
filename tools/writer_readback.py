#!/usr/bin/python3
"""Reads a PSD/PSB back with two outside readers and dumps what they see.

    writer_readback.py DOCUMENT OUTDIR

OUTDIR/psdtools.json: the document as psd-tools sees it, layers topmost first
(as a layers panel lists them), with pixels in OUTDIR/*.bin: interleaved
samples, uint8 or little-endian uint16, colour then alpha. CMYK colour samples
are ink amounts (0 = no ink), as psd-tools' own image conversion gives them.
"merged" is the stored merged image, "recomposited" psd-tools' own composite
of the layers flattened onto white (8-bit RGB documents only; -1 elsewhere).

OUTDIR/magick.json: ImageMagick's images (index 0 is the merged image, then
the layers bottom-most first) with their geometry, and their pixels as raw
RGBA or CMYKA in OUTDIR/magick_N.bin.
"""
import json
import os
import subprocess
import sys

import numpy as np
from psd_tools import PSDImage
from psd_tools.composite import composite
from psd_tools.constants import Tag


def to_samples(array, depth):
    maximum = 255 if depth == 8 else 65535
    dtype = np.uint8 if depth == 8 else np.dtype('<u2')
    return np.round(array * maximum).astype(dtype)


def dump(outdir, name, samples):
    path = os.path.join(outdir, name)
    samples.tofile(path)
    return name


def layer_pixels(layer, psd, outdir, index):
    color = layer.numpy('color')
    if color is None:
        return None
    color = to_samples(color, psd.depth)
    if psd.color_mode == 4:  # stored inverted: 0 is full ink
        color = np.iinfo(color.dtype).max - color
    shape = layer.numpy('shape')
    if shape is None:
        return dump(outdir, 'layer_%d.bin' % index, color)
    both = np.concatenate([color, to_samples(shape, psd.depth)], axis=2)
    return dump(outdir, 'layer_%d.bin' % index, both)


def layer_mask(layer, psd, outdir, index):
    if not layer.has_mask():
        return None
    mask = layer.mask
    entry = {
        'left': mask.left, 'top': mask.top, 'width': mask.width, 'height': mask.height,
        'default': int(mask.background_color), 'disabled': bool(mask.disabled), 'file': None,
    }
    if mask.width > 0 and mask.height > 0:
        values = to_samples(layer.numpy('mask'), psd.depth)
        entry['file'] = dump(outdir, 'mask_%d.bin' % index, values)
    return entry


def unicode_name(layer):
    # psd-tools decodes each UTF-16 unit on its own: join surrogate pairs.
    return layer.name.encode('utf-16-le', 'surrogatepass').decode('utf-16-le')


def describe(layers, psd, outdir, counter):
    out = []
    for layer in reversed(list(layers)):
        counter[0] += 1
        index = counter[0]
        entry = {
            'name': unicode_name(layer), 'group': layer.is_group(), 'visible': layer.visible,
            'opacity': int(layer.opacity), 'blend': str(layer.blend_mode),
            'left': layer.left, 'top': layer.top, 'width': layer.width, 'height': layer.height,
            'mask': layer_mask(layer, psd, outdir, index),
        }
        if layer.is_group():
            setting = layer.tagged_blocks.get_data(Tag.SECTION_DIVIDER_SETTING)
            entry['open'] = int(setting.kind) == 1
            entry['children'] = describe(layer, psd, outdir, counter)
        else:
            entry['pixels'] = layer_pixels(layer, psd, outdir, index)
        out.append(entry)
    return out


def recomposited(psd, outdir):
    if psd.color_mode != 3 or psd.depth != 8:
        return None
    color, _, alpha = composite(psd, color=1.0, alpha=1.0)
    flat = color * alpha + (1.0 - alpha)
    return dump(outdir, 'recomposited.bin', to_samples(flat, 8))


def read_with_psd_tools(path, outdir):
    psd = PSDImage.open(path)
    merged = to_samples(psd.numpy(), psd.depth)
    if psd.color_mode == 4:
        merged = np.iinfo(merged.dtype).max - merged
    document = {
        'width': psd.width, 'height': psd.height, 'depth': psd.depth,
        'mode': int(psd.color_mode), 'channels': psd.channels, 'version': psd.version,
        'merged': dump(outdir, 'merged.bin', merged),
        'recomposited': recomposited(psd, outdir),
        'layers': describe(psd, psd, outdir, [0]),
    }
    with open(os.path.join(outdir, 'psdtools.json'), 'w') as f:
        json.dump(document, f, ensure_ascii=False)


def read_with_magick(path, outdir, cmyk, depth):
    listing = subprocess.run(['identify', '-format', '%w %h %X %Y\n', path],
                             check=True, capture_output=True, text=True).stdout
    images = []
    for index, line in enumerate(listing.splitlines()):
        width, height, x, y = line.split()
        name = 'magick_%d.bin' % index
        raw = ('cmyka:' if cmyk else 'rgba:') + os.path.join(outdir, name)
        subprocess.run(['convert', '%s[%d]' % (path, index), '-depth', str(depth),
                        '-endian', 'LSB', raw], check=True)
        images.append({'width': int(width), 'height': int(height),
                       'left': int(x), 'top': int(y), 'file': name})
    with open(os.path.join(outdir, 'magick.json'), 'w') as f:
        json.dump({'images': images}, f)


def main():
    path, outdir = sys.argv[1], sys.argv[2]
    os.makedirs(outdir, exist_ok=True)
    read_with_psd_tools(path, outdir)
    with open(os.path.join(outdir, 'psdtools.json')) as f:
        document = json.load(f)
    read_with_magick(path, outdir, document['mode'] == 4, document['depth'])


if __name__ == '__main__':
    main()
