#!/usr/bin/python3
"""effects_check.py DOCUMENT: the effects document as psd-tools reads it, against the recipe in
bench/README.md. Prints each layer's kind, outline and effects as psd-tools sees them, and every
difference from the recipe; exits 1 when there is one. run.py checks the document so when it
makes it."""
import sys

from psd_tools import PSDImage

CANVAS = 4000
LAYERS = 40


def raw(value):
    """An enumeration's four characters, whatever psd-tools wraps them in."""
    value = getattr(value, "value", value)
    return value.decode("ascii") if isinstance(value, bytes) else str(value)


def number(value):
    return getattr(value, "value", value)


def contour_name(descriptor):
    name = descriptor.get(b"Nm  ") if descriptor is not None else None
    return str(getattr(name, "value", name)).rstrip("\0") if name is not None else None


def recipe(i):
    """What layer i (0: the topmost) is made with: its name, whether a shape, how many knots
    its outline has, its effects with the values set on them."""
    shape = i % 2 == 0
    name = ("Shape %d" if shape else "Pixels %d") % (i // 2 + 1)
    effects = {
        "DropShadow": {"distance": 10, "size": 20, "choke": 10,
                       "contour": "Cone" if (i // 8) % 2 == 0 else "Half Round"},
        "OuterGlow": {"size": 15},
        "BevelEmboss": {"bevel_style": "InrB", "size": 10, "soften": 2, "contour": "Cone - Inverted"},
        "Stroke": {"size": 4, "position": "OutF"},
    }
    if (i // 2) % 2 == 0:
        effects["Satin"] = {"size": 14, "distance": 11}
    knots = (8 if (i // 4) % 2 == 0 else 4) if shape else None
    return name, shape, knots, effects


def seen(effect):
    """The values of an effect the recipe sets, as psd-tools reads them."""
    kind = type(effect).__name__
    if kind == "DropShadow":
        return {"distance": number(effect.distance), "size": number(effect.size),
                "choke": number(effect.choke), "contour": contour_name(effect.contour)}
    if kind == "OuterGlow":
        return {"size": number(effect.size)}
    if kind == "BevelEmboss":
        return {"bevel_style": raw(effect.bevel_style), "size": number(effect.size),
                "soften": number(effect.soften), "contour": contour_name(effect.contour)}
    if kind == "Stroke":
        return {"size": number(effect.size), "position": raw(effect.position)}
    if kind == "Satin":
        return {"size": number(effect.size), "distance": number(effect.distance)}
    return {}


def outline(layer):
    """The knots of the layer's vector mask and their anchors' extent on the canvas."""
    mask = layer.vector_mask
    if mask is None:
        return None, None
    anchors = [knot.anchor for path in mask.paths for knot in path]  # (y, x), 0..1
    xs = [a[1] * CANVAS for a in anchors]
    ys = [a[0] * CANVAS for a in anchors]
    return len(anchors), (min(xs), min(ys), max(xs), max(ys))


def check(path):
    psd = PSDImage.open(path)
    problems = []
    layers = list(reversed(list(psd)))  # psd-tools lists the bottom-most first
    if (psd.width, psd.height) != (CANVAS, CANVAS):
        problems.append("canvas %d x %d" % (psd.width, psd.height))
    if len(layers) != LAYERS:
        problems.append("%d layers, %d in the recipe" % (len(layers), LAYERS))
    for i, layer in enumerate(layers[:LAYERS]):
        name, shape, knots, wanted = recipe(i)
        effects = {type(e).__name__: seen(e) for e in layer.effects}
        count, extent = outline(layer)
        print("%-10s %-14s %-8s %s" % (
            layer.name, layer.kind, "%d knots" % count if count else "-",
            " ".join("%s(%s)" % (kind, " ".join("%s=%s" % (k, v) for k, v in values.items()))
                     for kind, values in effects.items())))
        if layer.name != name:
            problems.append("layer %d is '%s', not '%s'" % (i + 1, layer.name, name))
        if not layer.effects.enabled:
            problems.append("%s: effects switched off" % layer.name)
        if effects != wanted:
            problems.append("%s: effects %s, the recipe's %s" % (layer.name, effects, wanted))
        if shape:
            if count != knots:
                problems.append("%s: %s knots, %d in the recipe" % (layer.name, count, knots))
            if extent and max(abs(a - b) for a, b in zip(extent, layer.bbox)) > 0.01:
                problems.append("%s: outline over %s, pixels over %s" % (layer.name, extent, layer.bbox))
        elif count is not None:
            problems.append("%s: a pixel layer with an outline" % layer.name)
    for problem in problems:
        print("DIFFERS: " + problem)
    return not problems


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(0 if check(sys.argv[1]) else 1)
