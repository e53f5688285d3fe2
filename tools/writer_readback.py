#!/usr/bin/python3
"""Reads a PSD/PSB back with two outside readers and dumps what they see.

    writer_readback.py DOCUMENT OUTDIR

OUTDIR/psdtools.json: the document as psd-tools sees it, layers topmost first
(as a layers panel lists them), with pixels in OUTDIR/*.bin: interleaved
samples, uint8 or little-endian uint16, colour then alpha. CMYK colour samples
are ink amounts (0 = no ink), as psd-tools' own image conversion gives them.
"merged" is the stored merged image, "recomposited" psd-tools' own composite
of the layers flattened onto white (8-bit RGB documents only; -1 elsewhere).

OUTDIR/layout.json: {"problems": [...]}, what a strict walk over the file's
sections finds wrong (paddings, lengths, RLE row counts): both readers above
forgive some of these, stricter ones do not.

OUTDIR/magick.json: ImageMagick's images (index 0 is the merged image, then
the layers bottom-most first) with their geometry, and their pixels as raw
RGBA or CMYKA in OUTDIR/magick_N.bin.
"""
import json
import os
import struct
import subprocess
import sys

import numpy as np
from psd_tools import PSDImage
from psd_tools.composite import composite
from psd_tools.constants import Resource, Tag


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


def resolution(psd):
    info = psd.image_resources.get_data(Resource.RESOLUTION_INFO)
    # 16.16 fixed point, pixels per inch
    return None if info is None else [info.horizontal / 65536.0, info.vertical / 65536.0]


def read_with_psd_tools(path, outdir):
    psd = PSDImage.open(path)
    merged = to_samples(psd.numpy(), psd.depth)
    if psd.color_mode == 4:
        merged = np.iinfo(merged.dtype).max - merged
    document = {
        'width': psd.width, 'height': psd.height, 'depth': psd.depth,
        'mode': int(psd.color_mode), 'channels': psd.channels, 'version': psd.version,
        'resolution': resolution(psd),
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


# Tagged blocks whose length field is 8 bytes in PSB.
WIDE_KEYS = {b'LMsk', b'Lr16', b'Lr32', b'Layr', b'Mt16', b'Mt32', b'Mtrn', b'Alph',
             b'FMsk', b'lnk2', b'FEid', b'FXid', b'PxSD'}


class Walker:
    def __init__(self, data):
        self.data, self.pos, self.psb = data, 0, False

    def take(self, n):
        if n < 0 or self.pos + n > len(self.data):
            raise ValueError('truncated: %d bytes wanted at offset %d' % (n, self.pos))
        chunk = self.data[self.pos:self.pos + n]
        self.pos += n
        return chunk

    def num(self, fmt):
        return struct.unpack('>' + fmt, self.take(struct.calcsize(fmt)))[0]

    def length(self):
        return self.num('Q' if self.psb else 'I')


def walk_tagged_blocks(w, end, problems, where):
    while w.pos < end:
        signature, key = w.take(4), w.take(4)
        if signature not in (b'8BIM', b'8B64'):
            problems.append('%s: bad tagged block signature %r at %d' % (where, signature, w.pos - 8))
            return
        size = w.num('Q') if (w.psb and key in WIDE_KEYS) else w.num('I')
        if size % 4:
            problems.append('%s: %s block length %d is not a multiple of 4' % (where, key.decode(), size))
        w.take(size)
    if w.pos != end:
        problems.append('%s: extra data overruns by %d bytes' % (where, w.pos - end))


def walk_channel(w, size, rows, problems, where):
    start = w.pos
    compression = w.num('H')
    if compression == 1 and rows > 0:
        counts = [w.num('I' if w.psb else 'H') for _ in range(rows)]
        if w.pos + sum(counts) != start + size:
            problems.append('%s: RLE row counts do not add up to the channel length' % where)
    if compression not in (0, 1, 2, 3):
        problems.append('%s: unknown compression %d' % (where, compression))
    w.pos = start + size


def walk_layer_info(w, problems):
    size = w.length()
    end = w.pos + size
    if size % 4:
        problems.append('layer info length %d is not a multiple of 4' % size)
    if size == 0:
        return
    count = abs(w.num('h'))
    records = []
    for index in range(count):
        where = 'record %d' % index
        top, left, bottom, right = [w.num('i') for _ in range(4)]
        channels = [(w.num('h'), w.length()) for _ in range(w.num('H'))]
        if w.take(4) != b'8BIM':
            problems.append('%s: bad blend mode signature' % where)
        w.take(4 + 4)  # blend key, opacity, clipping, flags, filler
        extra_end = w.pos + 4 + w.num('I')
        mask_size = w.num('I')
        if mask_size not in (0, 20, 36):
            problems.append('%s: mask data of %d bytes' % (where, mask_size))
        mask = w.take(mask_size)
        w.take(w.num('I'))  # blending ranges
        name_length = w.data[w.pos]
        w.take((1 + name_length + 3) // 4 * 4)
        walk_tagged_blocks(w, extra_end, problems, where)
        w.pos = extra_end
        mask_rows = struct.unpack('>ii', mask[8:12] + mask[0:4]) if mask_size else (0, 0)
        records.append((bottom - top, mask_rows[0] - mask_rows[1], channels))
    for index, (rows, mask_rows, channels) in enumerate(records):
        for channel_id, size in channels:
            walk_channel(w, size, mask_rows if channel_id == -2 else rows, problems,
                         'record %d channel %d' % (index, channel_id))
    if w.pos > end:
        problems.append('layer info overruns its length by %d bytes' % (w.pos - end))
    elif any(w.data[w.pos:end]):
        problems.append('layer info padding is not zero')
    w.pos = end


def check_layout(path):
    problems = []
    w = Walker(open(path, 'rb').read())
    try:
        if w.take(4) != b'8BPS':
            return ['not a PSD signature']
        w.psb = w.num('H') == 2
        w.take(6)
        channels, height, width, depth, _ = w.num('H'), w.num('I'), w.num('I'), w.num('H'), w.num('H')
        w.take(w.num('I'))  # colour mode data
        resources_end = w.pos + 4 + w.num('I')
        while w.pos < resources_end:
            if w.take(4) != b'8BIM':
                problems.append('bad image resource signature')
            w.num('H')
            w.take((1 + w.data[w.pos] + 1) // 2 * 2)
            size = w.num('I')
            w.take(size + size % 2)
        if w.pos != resources_end:
            problems.append('image resources overrun their length')
        w.pos = resources_end
        section_end = w.pos + (8 if w.psb else 4) + w.length()
        walk_layer_info(w, problems)
        w.take(w.num('I'))  # global layer mask
        walk_tagged_blocks(w, section_end, problems, 'document')
        w.pos = section_end
        compression = w.num('H')
        rows = channels * height
        if compression == 1:
            counts = [w.num('I' if w.psb else 'H') for _ in range(rows)]
            expected = sum(counts)
        else:
            expected = rows * width * depth // 8
        if len(w.data) - w.pos != expected:
            problems.append('merged image has %d bytes, %d expected' % (len(w.data) - w.pos, expected))
    except (ValueError, IndexError, struct.error) as error:
        problems.append(str(error))
    return problems


def main():
    path, outdir = sys.argv[1], sys.argv[2]
    os.makedirs(outdir, exist_ok=True)
    with open(os.path.join(outdir, 'layout.json'), 'w') as f:
        json.dump({'problems': check_layout(path)}, f)
    read_with_psd_tools(path, outdir)
    with open(os.path.join(outdir, 'psdtools.json')) as f:
        document = json.load(f)
    read_with_magick(path, outdir, document['mode'] == 4, document['depth'])


if __name__ == '__main__':
    main()
