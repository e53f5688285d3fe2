/*
 * Lists the kinds of effect with their descriptor keys, stacking and makers, and builds the
 * effects a layer is drawn with. drawnEffects parses the layer's effects at most once and runs the
 * makers of the kinds asked for, turning psd::Error into missing effects, while effectsOverClipped
 * reads a block of its own and lets errors through. Results are filed by a kind's place in the
 * table, so effectKinds(), byKind and drawn() share one index.
 */
#include "psd/render/effects/effect_table.h"

#include "psd/errors.h"
#include "psd/render/effects/effect_settings.h"
#include "psd/render/layer_content.h"

#include <algorithm>
#include <iterator>
#include <optional>

namespace psd {

// The makers, each in its kind's file.
void makeDropShadow(const EffectSettings&, Effects&);
void makeOuterGlow(const EffectSettings&, Effects&);
void makeInnerShadow(const EffectSettings&, Effects&);
void makeInnerGlow(const EffectSettings&, Effects&);
void makeColourOverlay(const EffectSettings&, Effects&);
void makeGradientOverlay(const EffectSettings&, Effects&);
void makePatternOverlay(const EffectSettings&, Effects&);
void makeStroke(const EffectSettings&, Effects&);
void makeShapeStroke(const EffectSettings&, Effects&);

using enum DrawnOn;

namespace {

// Stacked as the editor stacks them: shadows and glows beneath the layer,
// patterns under gradients under colours over its pixels, satin, inner
// glows, inner shadows, strokes, and bevels on top.
constexpr EffectKind kKinds[] = {
    {"drop shadow", "DrSh", "dropShadowMulti", StoredShape, 0, makeDropShadow},
    {"inner shadow", "IrSh", "innerShadowMulti", StoredShape, 7, makeInnerShadow},
    {"outer glow", "OrGl", "outerGlowMulti", StoredShape, 1, makeOuterGlow},
    {"inner glow", "IrGl", "innerGlowMulti", StoredShape, 6, makeInnerGlow},
    {"bevel and emboss", "ebbl", nullptr, Nowhere, 9, nullptr},
    {"satin", "ChFX", nullptr, Nowhere, 5, nullptr},
    {"colour overlay", "SoFi", "solidFillMulti", AnyLayer, 4, makeColourOverlay},
    {"gradient overlay", "GrFl", "gradientFillMulti", AnyLayer, 3, makeGradientOverlay},
    {"pattern overlay", "patternFill", "patternFillMulti", AnyLayer, 2, makePatternOverlay},
    {"stroke", "FrFX", "frameFXMulti", StoredShape, 8, makeStroke},
    {"shape stroke over clipped layers", "vstk", nullptr, ClippingBase, 10, makeShapeStroke},
};

}  // namespace

std::span<const EffectKind> effectKinds() { return kKinds; }

// Overlays answer as a group: with just a colour overlay made, the gradient and pattern kinds
// count as drawn too. The other kinds answer for themselves.
bool DrawnEffects::drawn(size_t kind) const {
    if (kKinds[kind].drawn != AnyLayer)
        return !byKind[kind].empty();
    for (size_t k = 0; k < byKind.size(); ++k)
        if (kKinds[k].drawn == AnyLayer && !byKind[k].empty())
            return true;
    return false;
}

DrawnEffects drawnEffects(const DocumentData& doc, const LayerRecord& record,
                          std::span<const DrawnOn> wanted) {
    DrawnEffects drawn;
    // Sized before the early return, so that drawn() can index it for a group as well.
    drawn.byKind.resize(std::size(kKinds));
    if (record.section != SectionType::None)
        return drawn;  // a group's effects are not drawn
    const auto asked = [&](DrawnOn on) {
        return std::find(wanted.begin(), wanted.end(), on) != wanted.end();
    };
    // Shadows, glows and strokes are drawn from stored pixels that hold the
    // layer's whole shape.
    const LayerContent content = contentOf(record);
    const bool fromShape = content.hasPixels && !vectorMaskDrawnApart(record, content);
    // Read once, by the first kind that gets this far.
    std::optional<Descriptor> effects;
    // A failed read is remembered as well as a good one, so later kinds get the same answer
    // without parsing the block again.
    bool loaded = false, readable = true;
    const auto load = [&] {
        if (!loaded) {
            loaded = true;
            try {
                effects = effectsOf(doc, record);
            } catch (const Error&) {
                readable = false;
            }
        }
        return readable;
    };
    for (size_t k = 0; k < std::size(kKinds); ++k) {
        const EffectKind& kind = kKinds[k];
        // Kinds without a maker are passed over, and so are those drawn on a clipping base, even
        // when asked for: effectsOverClipped makes these.
        if (!kind.make || !asked(kind.drawn) ||
            (kind.drawn != AnyLayer && kind.drawn != StoredShape))
            continue;
        if (kind.drawn == StoredShape && !fromShape)
            continue;
        // True with `effects` empty means the layer has none or they are switched off, which is
        // not a failure.
        bool read = load();
        if (read && effects) {
            try {
                // Each `d` points into `effects`, which ends with this call.
                for (const Descriptor* d : enabledOf(*effects, kind.key, kind.many))
                    kind.make(EffectSettings{doc, record, *d}, drawn.byKind[k]);
            } catch (const Error&) {
                // One bad effect drops its whole kind: if the second of two strokes throws, the
                // first goes too, while shadows and glows already made stay.
                drawn.byKind[k].clear();
                read = false;
            }
        }
        if (!read && kind.drawn == AnyLayer)
            drawn.anyLayerRead = false;
    }
    // Overlays are kept all together or not at all, so a failed pattern also removes a colour
    // overlay that was read well. Done after the loop, because kinds later in the table may still
    // have added theirs.
    if (!drawn.anyLayerRead)
        for (size_t k = 0; k < std::size(kKinds); ++k)
            if (kKinds[k].drawn == AnyLayer)
                drawn.byKind[k].clear();
    return drawn;
}

// Finds the block by the kind's own key and reads it as a versioned descriptor from its first
// byte. Without a block or a maker the result is empty. Neither the master switch nor 'enab' is
// looked at here.
Effects effectsOverClipped(const DocumentData& doc, const LayerRecord& record,
                           const EffectKind& kind) {
    Effects made;
    const auto block = std::find_if(record.blocks.begin(), record.blocks.end(),
                                    [&](const BlockRef& b) { return b.key == kind.key; });
    if (block == record.blocks.end() || !kind.make)
        return made;
    const Descriptor d = readVersionedDescriptor(doc.bytes + block->offset, size_t(block->length));
    kind.make(EffectSettings{doc, record, d}, made);
    return made;
}

}  // namespace psd
