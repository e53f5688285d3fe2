// The layer effects the renderer draws, read from a record's effects block.
// Internal to the engine.
#pragma once

#include "psd/psd_blend.h"
#include "psd/psd_records.h"

#include <vector>

namespace psd {

// A colour laid over the layer's own pixels, within its shape.
struct ColourOverlay {
    BlendMode mode = BlendMode::Normal;
    float rgb[3] = {0, 0, 0};
    float opacity = 1.0f;
};

// The colour overlays a record's effects turn on, lowest first; none when the
// effects are switched off. Throws Unsupported for one that cannot be drawn
// (an unknown mode or colour model), psd::Error for damaged data.
std::vector<ColourOverlay> colourOverlaysOf(const DocumentData& doc, const LayerRecord& record);

// Whether the layer blends its interior effects with its pixels as one
// ('infx'), so that its fill opacity fades them too.
bool blendsInteriorAsGroup(const DocumentData& doc, const LayerRecord& record);

}  // namespace psd
