// The layer effects the renderer draws, read from a record's effects block.
// Internal to the engine.
#pragma once

#include "psd/read/descriptor.h"
#include "psd/read/records.h"
#include "psd/render/blend.h"
#include "psd/render/fill.h"

#include <memory>
#include <optional>
#include <vector>

namespace psd {

// A colour, a gradient or a pattern laid over the layer's own pixels, within
// its shape.
struct Overlay {
    BlendMode mode = BlendMode::Normal;
    float rgb[3] = {0, 0, 0};
    float opacity = 1.0f;
    std::shared_ptr<const Fill> paint;  // a gradient or pattern in place of the colour
};

// A shadow cast beneath the layer: its shape blurred, moved away from the
// light, in a colour. An outer glow is one cast where the layer lies, its
// blurred shape brightened by its range.
struct DropShadow {
    BlendMode mode = BlendMode::Multiply;
    float rgb[3] = {0, 0, 0};
    float opacity = 1.0f;
    int32_t dx = 0, dy = 0;  // where it falls, in whole pixels
    double blur = 0;         // the Gaussian's standard deviation, pixels
    float gain = 1.0f;       // what the blurred shape is multiplied by, up to full
};

// The effects a block holds: 'lfx2' and 'lmfx' after their two versions, a
// layer comp's "Lefx" as it stands. Throws psd::Error when damaged.
Descriptor effectsDescriptor(const DocumentData& doc, const BlockRef& block);

// The drop shadows a record's effects turn on, lowest first. Throws
// Unsupported for one drawn otherwise than as a plain blurred shape (spread,
// noise, a contour) or wider than the engine blurs, psd::Error for damaged
// data.
std::vector<DropShadow> dropShadowsOf(const DocumentData& doc, const LayerRecord& record);

// The outer glows a record's effects turn on, lowest first, as shadows cast
// where the layer lies. Throws Unsupported for one drawn otherwise (precise,
// spread, noise, a contour, a gradient) or wider than the engine blurs,
// psd::Error for damaged data.
std::vector<DropShadow> outerGlowsOf(const DocumentData& doc, const LayerRecord& record);

// Inner shadows and inner glows (from the edges), drawn over the layer within
// its shape from what lies beyond the shape, blurred (and for a shadow moved
// away from the light); as their outer kin, they throw Unsupported for one
// drawn otherwise.
std::vector<DropShadow> innerShadowsOf(const DocumentData& doc, const LayerRecord& record);
std::vector<DropShadow> innerGlowsOf(const DocumentData& doc, const LayerRecord& record);

// Where a stroke lies against the layer's shape.
enum class StrokePosition { Outside, Inside, Centre };

// A stroke along the layer's shape. Outside, beneath its pixels: each pixel
// of the shape grown by `size`, a partly covered one by as much less as it
// lacks. Inside, over them: what lies beyond the shape grown into it alike.
// Centred: half its size each way.
struct Stroke {
    StrokePosition position = StrokePosition::Outside;
    BlendMode mode = BlendMode::Normal;
    float rgb[3] = {0, 0, 0};
    float opacity = 1.0f;
    double size = 3;                    // pixels
    std::shared_ptr<const Fill> paint;  // a gradient or pattern in place of the colour
};

// The widest stroke drawn, in pixels: each pixel weighs the shape's within
// that reach.
inline constexpr double kMaxDrawnStroke = 10;

// A shape's own stroke ('vstk'): its stored pixels hold it, beneath what
// is clipped to the shape, where the editor draws it over them. None when
// the shape has no stroke; throws Unsupported for one drawn otherwise
// (dashed, in a gradient or pattern, measured in other units than pixels,
// wider than kMaxDrawnStroke), psd::Error for damaged data.
std::optional<Stroke> shapeStrokeOf(const DocumentData& doc, const LayerRecord& record);

// The strokes a record's effects turn on, lowest first; a gradient aligned
// with the stroke spans `pixelBox`, the layer's pixels' rectangle, grown by
// the stroke; patterns tile from `patternBox`. Throws Unsupported for one
// drawn otherwise (in a gradient inside or centred or of noise, over its
// own pixels, wider than kMaxDrawnStroke), psd::Error for damaged data.
std::vector<Stroke> strokesOf(const DocumentData& doc, const LayerRecord& record,
                              const FillBox& pixelBox, const FillBox& patternBox);

// The pattern, gradient and colour overlays a record's effects turn on,
// lowest first (the editor lays colours over gradients over patterns),
// gradients aligned with `layerBox`, patterns tiled from `patternBox`; none
// when the effects are switched off. Throws Unsupported for one that cannot
// be drawn (an unknown mode or colour model, a noise gradient, a pattern
// made smaller or turned), psd::Error for damaged data.
std::vector<Overlay> overlaysOf(const DocumentData& doc, const LayerRecord& record,
                                const FillBox& layerBox, const FillBox& patternBox);

// Whether the layer blends its interior effects with its pixels as one
// ('infx'), so that its fill opacity fades them too.
bool blendsInteriorAsGroup(const DocumentData& doc, const LayerRecord& record);

}  // namespace psd
