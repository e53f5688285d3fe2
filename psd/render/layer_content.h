// What a layer record holds beyond its pixels, as the renderer draws it: a
// fill, an adjustment, a vector mask, layer effects, and the boxes fills and
// patterns align with. Internal to the engine.
#pragma once

#include "psd/read/records.h"
#include "psd/render/fill.h"
#include "psd/render/vector_mask.h"

#include <memory>
#include <string>
#include <vector>

namespace psd {

struct LayerContent {
    bool hasPixels = false;                // colour channels with data
    const BlockRef* fill = nullptr;        // 'SoCo', 'GdFl', 'PtFl'
    const BlockRef* adjustment = nullptr;  // an adjustment layer's block
    const BlockRef* vectorMask = nullptr;  // 'vmsk' or 'vsms'
    const BlockRef* artboard = nullptr;    // 'artb', 'artd' or 'abdd': a group is an artboard
    // A fill or a shape: stored pixels, where there are any, already hold
    // its vector mask.
    bool filled = false;
    PathPoint vectorMaskShift;  // where a layer comp moves the vector mask
};

LayerContent contentOf(const LayerRecord& record);

// The content's vector mask, where it lies; throws psd::Error when damaged.
VectorMask vectorMaskOf(const DocumentData& doc, const LayerContent& content);

// The box a layer's gradients align with, what it shows: a shape's or fill's
// outline, else its stored pixels, else its mask's rectangle where the mask
// hides what lies beyond; empty when it shows the whole canvas.
FillBox alignedBox(const DocumentData& doc, const LayerRecord& record);

// The box a layer's patterns tile from: a type layer's text box, else the
// box its gradients align with, a column to the right.
FillBox patternBox(const DocumentData& doc, const LayerRecord& record);

// Where the patterns of a layer's effects tile from: the reference point the
// editor keeps for them ('fxrp'), else patternBox's corner.
FillBox effectPatternBox(const DocumentData& doc, const LayerRecord& record);

// A fill layer's colour at each pixel, from its settings, aligned with what
// it shows; null when it is not a fill layer or its kind is not drawn.
// Throws Unsupported for settings not drawn, psd::Error for damaged data.
std::unique_ptr<Fill> fillOf(const DocumentData& doc, const LayerRecord& record,
                             const LayerContent& content);

// Whether a layer's vector mask is drawn apart from its stored pixels, which
// do not hold it.
bool vectorMaskDrawnApart(const LayerRecord& record, const LayerContent& content);

}  // namespace psd
