// The layer effects the engine knows, one line each: what the user calls
// it, where the effects block keeps it, where it is drawn and how it is
// made. The tree builder, what a render leaves out and a group's bounds all
// read it. Internal to the engine.
#pragma once

#include "psd/read/descriptor.h"
#include "psd/read/records.h"
#include "psd/render/effects/effect.h"

#include <memory>
#include <span>
#include <vector>

namespace psd {

// Where the renderer draws an effect of a kind.
enum class DrawnOn {
    Nowhere,      // named where it is on, never drawn
    AnyLayer,     // within any layer's shape (the overlays): read as one, so
                  // that one that cannot be drawn leaves them all out
    StoredShape,  // a layer's whose stored pixels hold its whole shape
    ClippingBase  // over what is clipped to a layer: kept in a block of its own
};

// What an effect is made from: the document, the layer and its own settings.
struct EffectSettings {
    const DocumentData& doc;
    const LayerRecord& record;
    const Descriptor& d;
};

using Effects = std::vector<std::unique_ptr<LayerEffect>>;

struct EffectKind {
    const char* name;  // as the editor names it
    const char* key;   // its settings in the effects block, or (ClippingBase) the block's key
    const char* many;  // several of it, in the block that holds them all; or null
    DrawnOn drawn;
    int stacks;  // where it lies among a layer's effects of its stage, lowest first
    // Adds the effects `settings` set to `out`; throws Unsupported for one
    // that cannot be drawn, psd::Error for damaged data. Null where not drawn.
    void (*make)(const EffectSettings& settings, Effects& out);
};

// Every kind, in the order an effects block lists them: what is not drawn
// is named in that order.
std::span<const EffectKind> effectKinds();

// A record's effects as the renderer draws them, kind by kind, parallel to
// effectKinds().
struct DrawnEffects {
    std::vector<Effects> byKind;
    bool anyLayerRead = true;  // whether the kinds drawn on any layer could be read

    // Whether the effects of the kind are drawn: each kind drawn on any
    // layer is, when any of them is.
    bool drawn(size_t kind) const;
};

// The effects drawn on a record (AnyLayer and StoredShape kinds), those of
// `wanted` alone; none of a kind where one of it cannot be drawn, none on a
// group. Named among what is not rendered, never thrown.
DrawnEffects drawnEffects(const DocumentData& doc, const LayerRecord& record,
                          std::span<const DrawnOn> wanted);

// The effects of `kind` (a ClippingBase one) a layer draws over what is
// clipped to it. Throws Unsupported for one that cannot be drawn,
// psd::Error for damaged data.
Effects effectsOverClipped(const DocumentData& doc, const LayerRecord& record,
                           const EffectKind& kind);

}  // namespace psd
