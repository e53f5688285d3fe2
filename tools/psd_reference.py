#!/usr/bin/python3
"""Records what psd-tools reads from the corpus documents, for the engine's conformance test.

    tools/psd_reference.py CORPUS_DIR MANIFEST.json       write the manifest
    tools/psd_reference.py --check CORPUS_DIR PSD_INSPECT compare psd-inspect's PNGs pixel by pixel
    tools/psd_reference.py --texts CORPUS_DIR TEXTS.json  write the type layers' texts
    tools/psd_reference.py --kinds CORPUS_DIR KINDS.json  write every layer's kind and smart object
    tools/psd_reference.py --comps CORPUS_DIR COMPS.json  write the layer comps and each layer's states

For every file: whether psd-tools opens it, the size, mode and depth, and the layer tree
topmost first (psd-tools lists bottom first). For every layer with pixels, psd-tools'
decompressed channels are turned into 8-bit RGBA by the engine's rules: 16-bit scaled,
32-bit clamped and sRGB encoded (alpha linear), Grayscale/Duotone/Multichannel as grey,
Bitmap 1 = black, Indexed through the table (its transparency index transparent), CMYK through the embedded profile (or the
plain ink formula), Lab through CIE formulas; alpha times the enabled user mask.

8-bit RGB, Grayscale, Indexed, Bitmap, Duotone, Multichannel layers are recorded by CRC-32
of their RGBA bytes; the others with a tolerance, a CRC-32 and a box-averaged thumbnail.
With --texts: for every type layer, its text, its style runs as psd-tools reads them (the
stored text each run covers, its font's name, its size, colour and the rest of its style,
the document's default style sheet standing in for what a run leaves out), its paragraph
runs' justification and a paragraph text's frame.
With --kinds: every layer's kind as psd-tools names it, by position path ("2-1" = first
child of the second layer, topmost first); for a smart object the unique id it places
and that file (its kind, name, type, size, and the SHA-256 of an embedded one's bytes);
and every linked file the document lists, in the order stored.
With --comps: for every document that lists layer comps, each comp (id, name, comment, what it
keeps) and the one applied last; every layer by position path with its stored bounds and
visibility, and for each comp the state its metadata keeps ('enab', 'Ofst' and the vector
mask's 'Ofst'), null where it keeps none.
Needs Debian's python3-psd-tools (run with /usr/bin/python3).
"""
import base64
import glob
import hashlib
import io
import json
import logging
import os
import subprocess
import sys
import tempfile
import warnings
import zlib

import numpy as np

logging.disable(logging.CRITICAL)
warnings.filterwarnings('ignore')

from psd_tools import PSDImage  # noqa: E402
from psd_tools.api.numpy_io import has_transparency  # noqa: E402
from psd_tools.constants import ColorMode, Resource, Tag  # noqa: E402

THUMB_CELLS = 16
# Levels a pixel may differ by where colour management or float maths take part.
TOLERANCE = {'16bit': 1, '32bit': 1, 'CMYK': 2, 'Lab': 3}

MODE_NAMES = {
    ColorMode.BITMAP: 'Bitmap', ColorMode.GRAYSCALE: 'Grayscale', ColorMode.INDEXED: 'Indexed',
    ColorMode.RGB: 'RGB', ColorMode.CMYK: 'CMYK', ColorMode.MULTICHANNEL: 'Multichannel',
    ColorMode.DUOTONE: 'Duotone', ColorMode.LAB: 'Lab',
}
COLOR_CHANNELS = {ColorMode.RGB: 3, ColorMode.LAB: 3, ColorMode.CMYK: 4}


def fix_name(name):
    # psd-tools keeps UTF-16 surrogate pairs as two characters; join them.
    return name.encode('utf-16', 'surrogatepass').decode('utf-16')


def samples(raw, depth, width, height):
    if depth == 1:
        rows = np.frombuffer(raw, np.uint8).reshape(height, -1)
        return np.unpackbits(rows, axis=1)[:, :width]
    kind = {8: '>u1', 16: '>u2', 32: '>f4'}[depth]
    return np.frombuffer(raw, kind).reshape(height, width)


def to_8bit(values, depth, linear):
    if depth == 8:
        return values.astype(np.uint8)
    if depth == 16:
        v = values.astype(np.uint64)
        return ((v * 255 + 32767) // 65535).astype(np.uint8)
    v = np.nan_to_num(values.astype(np.float64), nan=0.0)
    v = np.clip(v, 0.0, 1.0)
    if not linear:
        v = np.where(v <= 0.0031308, 12.92 * v, 1.055 * np.power(v, 1 / 2.4) - 0.055)
    return np.floor(v * 255 + 0.5).astype(np.uint8)


def lab_to_srgb(L, a, b):
    fy = (L + 16) / 116
    fx = fy + a / 500
    fz = fy - b / 200

    def finv(t):
        return np.where(t > 6 / 29, t ** 3, 3 * (6 / 29) ** 2 * (t - 4 / 29))
    xyz50 = np.stack([0.9642 * finv(fx), finv(fy), 0.8249 * finv(fz)], axis=-1)
    bradford = np.array([[0.9555766, -0.0230393, 0.0631636],
                         [-0.0282895, 1.0099416, 0.0210077],
                         [0.0122982, -0.0204830, 1.3299098]])
    to_rgb = np.array([[3.2404542, -1.5371385, -0.4985314],
                       [-0.9692660, 1.8760108, 0.0415560],
                       [0.0556434, -0.2040259, 1.0572252]])
    linear = np.clip(xyz50 @ bradford.T @ to_rgb.T, 0, 1)
    encoded = np.where(linear <= 0.0031308, 12.92 * linear,
                       1.055 * np.power(linear, 1 / 2.4) - 0.055)
    return np.floor(encoded * 255 + 0.5).astype(np.uint8)


def cmyk_to_rgb(planes8, icc):
    ink = 255 - np.stack(planes8, axis=-1)
    if icc:
        from PIL import Image, ImageCms
        source = ImageCms.ImageCmsProfile(io.BytesIO(icc))
        srgb = ImageCms.createProfile('sRGB')
        transform = ImageCms.buildTransform(
            source, srgb, 'CMYK', 'RGB', renderingIntent=ImageCms.Intent.RELATIVE_COLORIMETRIC,
            flags=ImageCms.FLAGS['BLACKPOINTCOMPENSATION'])
        picture = Image.fromarray(ink.astype(np.uint8), 'CMYK')
        return np.asarray(ImageCms.applyTransform(picture, transform))
    stored = 255 - ink.astype(np.uint32)
    k = stored[..., 3]
    return np.stack([(stored[..., c] * k + 127) // 255 for c in range(3)], axis=-1).astype(np.uint8)


def color_to_rgb(planes, psd, width, height):
    """planes: raw sample arrays of the colour channels (None where missing)."""
    mode, depth = psd.color_mode, psd.depth
    planes = [np.zeros((height, width), np.uint8) if p is None else p for p in planes]
    if mode == ColorMode.LAB:
        scale = 255.0 if depth == 8 else 65535.0
        L, a, b = (p.astype(np.float64) / scale for p in planes)
        return lab_to_srgb(L * 100, a * 255 - 128, b * 255 - 128)
    if mode == ColorMode.BITMAP:
        gray = np.where(planes[0] > 0, 0, 255).astype(np.uint8)
        return np.stack([gray] * 3, axis=-1)
    planes8 = [to_8bit(p, depth, linear=False) for p in planes]
    if mode == ColorMode.RGB:
        return np.stack(planes8[:3], axis=-1)
    if mode == ColorMode.CMYK:
        icc = psd.image_resources.get_data(Resource.ICC_PROFILE)
        return cmyk_to_rgb(planes8[:4], icc)
    if mode == ColorMode.INDEXED:
        table = np.frombuffer(psd._record.color_mode_data.value, np.uint8)[:768].reshape(3, 256)
        return table.T[planes8[0]]
    return np.stack([planes8[0]] * 3, axis=-1)


def rgba(rgb, alpha8):
    h, w = rgb.shape[:2]
    if alpha8 is None:
        alpha8 = np.full((h, w), 255, np.uint8)
    return np.dstack([rgb, alpha8]).astype(np.uint8)


def hide_transparent_index(pixels, index_plane, psd):
    """Indexed: the colour the transparency index resource names is transparent."""
    index = psd.image_resources.get_data(Resource.TRANSPARENCY_INDEX)
    if psd.color_mode == ColorMode.INDEXED and index is not None:
        pixels[..., 3][index_plane == index] = 0
    return pixels


def layer_pixels(layer, psd):
    """psd-tools' channels of one layer as 8-bit RGBA, or None without pixels."""
    if not layer.has_pixels() or layer.width <= 0 or layer.height <= 0:
        return None
    width, height, depth, version = layer.width, layer.height, psd.depth, psd.version
    channels = {}
    for info, data in zip(layer._record.channel_info, layer._channels):
        channels.setdefault(int(info.id), data)

    def plane(cid, w, h):
        data = channels.get(cid)
        if data is None or len(data.data) == 0:
            return None
        return samples(data.get_data(w, h, depth, version), depth, w, h)

    count = COLOR_CHANNELS.get(psd.color_mode, 1)
    rgb = color_to_rgb([plane(c, width, height) for c in range(count)], psd, width, height)
    shape = plane(-1, width, height)
    alpha = None if shape is None else to_8bit(shape, depth, linear=True)

    mask = layer._record.mask_data
    if mask is not None and not mask.flags.mask_disabled:
        values = plane(-2, mask.right - mask.left, mask.bottom - mask.top) \
            if mask.right > mask.left and mask.bottom > mask.top else None
        if values is not None:  # psd-tools applies no mask without mask pixels
            view = np.full((height, width), mask.background_color, np.uint32)
            m8 = to_8bit(values, depth, linear=True)
            x0, y0 = max(layer.left, mask.left), max(layer.top, mask.top)
            x1, y1 = min(layer.right, mask.right), min(layer.bottom, mask.bottom)
            if x1 > x0 and y1 > y0:
                view[y0 - layer.top:y1 - layer.top, x0 - layer.left:x1 - layer.left] = \
                    m8[y0 - mask.top:y1 - mask.top, x0 - mask.left:x1 - mask.left]
            base = np.full((height, width), 255, np.uint32) if alpha is None else alpha.astype(np.uint32)
            alpha = ((base * view + 127) // 255).astype(np.uint8)
    return hide_transparent_index(rgba(rgb, alpha), plane(0, width, height), psd)


def merged_pixels(psd):
    header = psd._record.header
    raw = psd._record.image_data.get_data(header, True)
    planes = [samples(p, psd.depth, psd.width, psd.height) for p in raw]
    count = COLOR_CHANNELS.get(psd.color_mode, 1)
    rgb = color_to_rgb(planes[:count], psd, psd.width, psd.height)
    alpha = None
    if has_transparency(psd) and len(planes) > count:
        alpha = to_8bit(planes[count], psd.depth, linear=True)
    return hide_transparent_index(rgba(rgb, alpha), planes[0], psd)


def tolerance(psd):
    if psd.color_mode == ColorMode.LAB:
        return TOLERANCE['Lab']
    if psd.color_mode == ColorMode.CMYK:
        return TOLERANCE['CMYK']
    if psd.depth == 16:
        return TOLERANCE['16bit']
    if psd.depth == 32:
        return TOLERANCE['32bit']
    return 0


def thumbnail(pixels):
    h, w = pixels.shape[:2]
    gw, gh = min(w, THUMB_CELLS), min(h, THUMB_CELLS)
    cells = bytearray()
    for j in range(gh):
        for i in range(gw):
            block = pixels[j * h // gh:(j + 1) * h // gh, i * w // gw:(i + 1) * w // gw]
            means = block.reshape(-1, 4).astype(np.float64).mean(axis=0)
            cells += bytes(int(np.floor(m + 0.5)) for m in means)
    return base64.b64encode(bytes(cells)).decode('ascii')


def describe(pixels, tol):
    if pixels is None:
        return None
    entry = {'size': [int(pixels.shape[1]), int(pixels.shape[0])],
             'crc': '%08x' % zlib.crc32(pixels.tobytes()), 'tolerance': tol}
    if tol:
        entry['thumb'] = thumbnail(pixels)
    return entry


def walk(layers, psd, tol, visit):
    """Tree topmost first; visit(layer) gives the entry's pixel data."""
    out = []
    for layer in reversed(list(layers)):
        record = layer._record
        node = {'name': fix_name(layer.name)}
        # The layer's own flag, and whether it shows with its groups taken into account.
        node['visible'] = bool(layer.visible)
        node['shown'] = bool(layer.is_visible())
        if layer.is_group():
            node['type'] = 'LayerSet'
            node['layers'] = walk(layer, psd, tol, visit)
        else:
            node['type'] = 'ArtLayer'
            node['bounds'] = [record.left, record.top, record.right, record.bottom]
            node['opacity'] = int(record.opacity)
            node['blendKey'] = record.blend_mode.value.decode('latin-1')
            node['pixels'] = visit(layer)
        out.append(node)
    return out


def document_entry(path, rel, visit_layer, visit_merged):
    try:
        psd = PSDImage.open(path)
    except Exception as error:  # psd-tools' own failure is the answer recorded
        return {'path': rel, 'opens': False, 'error': '%s: %s' % (type(error).__name__, error)}
    entry = {'path': rel, 'opens': True, 'width': psd.width, 'height': psd.height,
             'mode': MODE_NAMES[psd.color_mode], 'depth': psd.depth}
    tol = tolerance(psd)
    if len(psd) == 0:
        entry['layers'] = [{'name': 'Background', 'type': 'ArtLayer', 'visible': True,
                            'shown': True, 'opacity': 255, 'blendKey': 'norm',
                            'bounds': [0, 0, psd.width, psd.height],
                            'pixels': visit_merged(psd, tol)}]
    else:
        entry['layers'] = walk(psd, psd, tol, lambda layer: visit_layer(layer, psd, tol))
    return entry


def corpus_files(root):
    return sorted(glob.glob(os.path.join(root, '**', '*.ps[db]'), recursive=True))


def write_manifest(root, out):
    files = []
    for path in corpus_files(root):
        rel = os.path.relpath(path, root)
        files.append(document_entry(
            path, rel,
            lambda layer, psd, tol: describe(layer_pixels(layer, psd), tol),
            lambda psd, tol: describe(merged_pixels(psd), tol)))
        print(rel, file=sys.stderr)
    with open(out, 'w', encoding='utf-8') as f:
        json.dump({'source': 'psd-tools 1.9 (Debian python3-psd-tools)', 'files': files}, f,
                  ensure_ascii=False, separators=(',', ':'))
        f.write('\n')


def check(root, inspect):
    """Pixel-by-pixel comparison with psd-inspect --png; prints the largest difference."""
    from PIL import Image
    worst = {}
    compared = 0
    for path in corpus_files(root):
        rel = os.path.relpath(path, root)
        with tempfile.TemporaryDirectory() as tmp:
            run = subprocess.run([inspect, '--png', tmp, path], capture_output=True, text=True)
            if run.returncode != 0:
                print('engine failed:', rel, run.stderr.strip())
                continue
            expected = {}

            def collect(prefix, nodes):
                for i, node in enumerate(nodes, 1):
                    key = prefix + str(i)
                    if node['type'] == 'LayerSet':
                        collect(key + '-', node['layers'])
                    elif node['pixels'] is not None:
                        expected[key] = node['pixels']
            entry = document_entry(path, rel, lambda layer, psd, tol: layer_pixels(layer, psd),
                                   lambda psd, tol: merged_pixels(psd))
            if not entry['opens']:
                continue
            collect('', entry['layers'])
            for key, ref in expected.items():
                png = os.path.join(tmp, key + '.png')
                if not os.path.exists(png):
                    print('missing', rel, key)
                    continue
                mine = np.asarray(Image.open(png).convert('RGBA')).astype(np.int32)
                compared += 1
                if mine.shape != ref.shape:
                    print('size', rel, key, mine.shape, ref.shape)
                    continue
                diff = int(np.abs(mine - ref.astype(np.int32)).max())
                kind = '%s %d' % (entry['mode'], entry['depth'])
                worst[kind] = max(worst.get(kind, 0), diff)
                if diff > 0:
                    print('diff', rel, key, kind, 'max', diff)
    print('layers compared', compared, 'largest difference by kind', worst)


def plain(element):
    return getattr(element, 'value', element)


def line_ends(text):
    """The editor's paragraph ends and line breaks as the engine gives them."""
    return text.replace('\r', '\n').replace('\x03', '\n')


def sheet_value(own, defaults, key):
    """A run's own value under key, else its default sheet's; None when neither has one."""
    for sheet in (own, defaults):
        if sheet is not None and key in sheet:
            return plain(sheet[key])
    return None


def default_sheet(resources, sheets, which, inner):
    found = resources.get(sheets)
    if not found:
        return None
    return found[int(plain(resources.get(which, 0)))].get(inner)


def runs_of(engine, name, units):
    """The stored text each run of engine[name] covers, beside the run."""
    at = 0
    out = []
    for length, run in zip(engine[name]['RunLengthArray'], engine[name]['RunArray']):
        end = at + int(plain(length))
        out.append((line_ends(units[2 * at:2 * end].decode('utf-16-be', 'surrogatepass')), run))
        at = end
    return out


STYLE_KEYS = {'tracking': 'Tracking', 'autoLeading': 'AutoLeading', 'leading': 'Leading',
              'fauxBold': 'FauxBold', 'fauxItalic': 'FauxItalic', 'underline': 'Underline',
              'strikethrough': 'Strikethrough'}


def engine_of(layer):
    """psd-tools' reading of a type layer's engine data; None where it could not read it."""
    try:
        data = layer._engine_data
    except AttributeError:  # no engine data at all
        return None
    if not hasattr(data, 'get'):  # kept as bytes: psd-tools failed to read them
        return None
    return data


def style_runs(data):
    """A type layer's style runs: the stored text each covers, its font's name, its size and
    the rest of its style, the default sheet standing in for what a run leaves out (None
    where neither holds a value)."""
    engine = data['EngineDict']
    resources = data.get('ResourceDict') or data.get('DocumentResources')
    units = plain(engine['Editor']['Text']).encode('utf-16-be', 'surrogatepass')
    fonts = resources['FontSet']
    defaults = default_sheet(resources, 'StyleSheetSet', 'TheNormalStyleSheet', 'StyleSheetData')
    runs = []
    for text, run in runs_of(engine, 'StyleRun', units):
        own = run['StyleSheet']['StyleSheetData']
        out = {'text': text,
               'font': plain(fonts[int(sheet_value(own, defaults, 'Font'))]['Name']),
               'size': float(sheet_value(own, defaults, 'FontSize'))}
        for name, key in STYLE_KEYS.items():
            value = sheet_value(own, defaults, key)
            out[name] = None if value is None else (
                bool(value) if isinstance(value, bool) else float(value))
        fill = own['FillColor'] if 'FillColor' in own else (
            defaults['FillColor'] if defaults is not None and 'FillColor' in defaults else None)
        if fill is not None and int(plain(fill['Type'])) == 1:
            out['fill'] = [float(plain(v)) for v in fill['Values']]  # alpha, red, green, blue
        runs.append(out)
    return runs


def paragraph_runs(data):
    """A type layer's paragraph runs: the stored text each covers and its justification."""
    engine = data['EngineDict']
    resources = data.get('ResourceDict') or data.get('DocumentResources')
    units = plain(engine['Editor']['Text']).encode('utf-16-be', 'surrogatepass')
    defaults = default_sheet(resources, 'ParagraphSheetSet', 'TheNormalParagraphSheet',
                             'Properties')
    out = []
    for text, run in runs_of(engine, 'ParagraphRun', units):
        own = run['ParagraphSheet'].get('Properties')
        value = sheet_value(own, defaults, 'Justification')
        out.append({'text': text, 'justification': None if value is None else int(value)})
    return out


def box_of(data):
    """A paragraph text's frame [left, top, right, bottom]; None for point text."""
    shape = data['EngineDict']['Rendered']['Shapes']['Children'][0]['Cookie']['Photoshop']
    if int(plain(shape['ShapeType'])) != 1:
        return None
    return [float(plain(v)) for v in shape['BoxBounds']]


def type_layers(layers, prefix, out):
    """Position paths topmost first, 1-based, as the engine's tests name layers."""
    for i, layer in enumerate(reversed(list(layers)), 1):
        path = prefix + str(i)
        if layer.is_group():
            type_layers(layer, path + '-', out)
        elif layer.kind == 'type':
            data = engine_of(layer)
            entry = {'path': path, 'name': fix_name(layer.name), 'text': line_ends(layer.text),
                     'runs': None}
            if data is not None:
                entry.update(runs=style_runs(data), paragraphs=paragraph_runs(data),
                             box=box_of(data))
            out.append(entry)
    return out


def write_texts(root, out):
    files = []
    for path in corpus_files(root):
        rel = os.path.relpath(path, root)
        try:
            psd = PSDImage.open(path)
        except Exception:  # the manifest records psd-tools' own failures
            continue
        files.append({'path': rel, 'layers': type_layers(psd, '', [])})
        print(rel, file=sys.stderr)
    with open(out, 'w', encoding='utf-8') as f:
        json.dump({'source': 'psd-tools 1.9 (Debian python3-psd-tools)', 'files': files}, f,
                  ensure_ascii=False, indent=1)
        f.write('\n')


LINKED_FILE_TAGS = (Tag.LINKED_LAYER1, Tag.LINKED_LAYER2, Tag.LINKED_LAYER3,
                    Tag.LINKED_LAYER_EXTERNAL)


def descriptor_text(descriptor, key):
    value = descriptor.get(key) if descriptor is not None else None
    return getattr(value, 'value', '').rstrip('\x00') if value is not None else ''


def linked_file_entry(key, item):
    entry = {'block': key.value.decode('latin-1'), 'kind': item.kind.name.lower(),
             'version': item.version, 'uniqueId': item.uuid,
             'fileName': fix_name(item.filename).rstrip('\x00'),
             'fileType': item.filetype.decode('latin-1'), 'creator': item.creator.decode('latin-1'),
             'dataLength': len(item.data) if item.data is not None else 0}
    if item.data:
        entry['sha256'] = hashlib.sha256(item.data).hexdigest()
    if item.filesize is not None:
        entry['fileSize'] = item.filesize
    if item.linked_file is not None:
        entry['fullPath'] = descriptor_text(item.linked_file, b'fullPath')
        entry['relPath'] = descriptor_text(item.linked_file, b'relPath')
    return entry


def smart_object_entry(layer):
    """The file a smart object places, as psd-tools' own API gives it."""
    try:
        so = layer.smart_object
        entry = {'uniqueId': so.unique_id}
    except Exception as error:  # psd-tools' failure is the answer recorded
        return {'error': '%s: %s' % (type(error).__name__, error)}
    if so._data is None:
        entry['file'] = None
        return entry
    entry['file'] = {'kind': so.kind, 'fileName': so.filename, 'fileSize': so.filesize}
    if so.kind == 'data':
        entry['file']['sha256'] = hashlib.sha256(so.data).hexdigest()
    return entry


def layer_kinds(layers, prefix=''):
    out = []
    for i, layer in enumerate(reversed(list(layers)), 1):
        path = prefix + str(i)
        entry = {'path': path, 'name': fix_name(layer.name), 'kind': layer.kind}
        if layer.kind == 'smartobject':
            entry['smartObject'] = smart_object_entry(layer)
        out.append(entry)
        if layer.is_group():
            out += layer_kinds(layer, path + '-')
    return out


def write_kinds(root, out):
    files = []
    for path in corpus_files(root):
        rel = os.path.relpath(path, root)
        try:
            psd = PSDImage.open(path)
        except Exception as error:
            files.append({'path': rel, 'opens': False,
                          'error': '%s: %s' % (type(error).__name__, error)})
            continue
        blocks = psd.tagged_blocks.items() if psd.tagged_blocks is not None else []
        linked = [linked_file_entry(key, item) for key, block in blocks
                  if key in LINKED_FILE_TAGS for item in block.data]
        files.append({'path': rel, 'opens': True, 'layers': layer_kinds(psd),
                      'linkedFiles': linked})
        print(rel, file=sys.stderr)
    with open(out, 'w', encoding='utf-8') as f:
        json.dump({'source': 'psd-tools 1.9 (Debian python3-psd-tools)', 'files': files}, f,
                  ensure_ascii=False, indent=0, separators=(',', ':'))
        f.write('\n')


def comp_state(setting):
    state = {}
    if b'enab' in setting:
        state['enab'] = bool(setting[b'enab'])
    if b'Ofst' in setting:
        state['Ofst'] = [int(setting[b'Ofst'][b'Hrzn']), int(setting[b'Ofst'][b'Vrtc'])]
    mask = setting.get(b'vectorMask')
    if mask is not None and b'Ofst' in mask:
        state['vectorMaskOfst'] = [int(mask[b'Ofst'][b'Hrzn']), int(mask[b'Ofst'][b'Vrtc'])]
    return state


def comp_states(layer, ids):
    states = {str(i): None for i in ids}
    for item in layer.tagged_blocks.get_data(Tag.METADATA_SETTING) or []:
        if item.key != b'cmls':
            continue
        for setting in item.data.get(b'layerSettings', []):
            for i in setting[b'compList']:
                if str(i) in states and states[str(i)] is None:
                    states[str(i)] = comp_state(setting)
    return states


def comp_layers(layers, ids, prefix=''):
    out = []
    for i, layer in enumerate(reversed(list(layers)), 1):
        path = prefix + str(i)
        record = layer._record
        out.append({'path': path, 'name': fix_name(layer.name), 'group': layer.is_group(),
                    'visible': layer.visible,
                    'bounds': [record.left, record.top, record.right, record.bottom],
                    'states': comp_states(layer, ids)})
        if layer.is_group():
            out += comp_layers(layer, ids, path + '-')
    return out


def write_comps(root, out):
    files = []
    for path in corpus_files(root):
        rel = os.path.relpath(path, root)
        try:
            psd = PSDImage.open(path)
        except Exception:
            continue
        listed = psd.image_resources.get_data(Resource.LAYER_COMPS)
        if listed is None or not listed.get(b'list'):
            continue
        def text(c, key):
            value = c.get(key)
            return '' if value is None else fix_name(value.value).rstrip('\x00')
        comps = [{'id': int(c[b'compID']), 'name': text(c, b'Nm  '),
                  'comment': text(c, b'comment'),
                  'captured': int(c.get(b'capturedInfo', 0))} for c in listed[b'list']]
        last = listed.get(b'lastAppliedComp')
        files.append({'path': rel, 'comps': comps,
                      'lastApplied': None if last is None else int(last),
                      'layers': comp_layers(psd, [c['id'] for c in comps])})
        print(rel, file=sys.stderr)
    with open(out, 'w', encoding='utf-8') as f:
        json.dump({'source': 'psd-tools 1.9 (Debian python3-psd-tools)', 'files': files}, f,
                  ensure_ascii=False, indent=0, separators=(',', ':'))
        f.write('\n')


def main(argv):
    if len(argv) == 4 and argv[1] == '--check':
        check(argv[2], argv[3])
    elif len(argv) == 4 and argv[1] == '--texts':
        write_texts(argv[2], argv[3])
    elif len(argv) == 4 and argv[1] == '--kinds':
        write_kinds(argv[2], argv[3])
    elif len(argv) == 4 and argv[1] == '--comps':
        write_comps(argv[2], argv[3])
    elif len(argv) == 3:
        write_manifest(argv[1], argv[2])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
