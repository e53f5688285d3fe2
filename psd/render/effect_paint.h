// A layer's effects painted into a band of the render, stage by stage: what
// it casts beneath it, what shows within its shape and, for a clipping base,
// what lies over the layers clipped to it. Pixels are the renderer's:
// `kColours` colours, then coverage.
#pragma once

#include "psd/render/effects/effect.h"
#include "psd/render/effects/effect_canvas.h"
#include "psd/render/output_colours.h"
#include "psd/render/render_tree.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace psd {

template <size_t kColours>
class EffectPainter {
public:
    // Bands span `area`'s columns.
    EffectPainter(const Rect& area, OutputColours& colours) : canvas_(area, colours) {}

    // What the node casts beneath it (shadows, glows, strokes outside), over
    // the band's `count` rows from document row `y`, under the strength the
    // layer blends with.
    void castBeneath(const RenderNode& node, const LayerStrength& layer, float* band, int32_t y,
                     int count);

    // What shows within a layer's shape: its own colours at its fill
    // opacity and, `withEffects`, its interior effects over them. `source`
    // comes in with the shape's coverage (which layers clipped to it take,
    // whatever the fill) and leaves with the interior's, in straight
    // colours; it is document row `y` from column `left`. Under the modes
    // whose fill weighs the blended colour (`fillOnColor`), the coverage
    // stays whole.
    void fillInterior(const RenderNode& node, bool withEffects, bool fillOnColor, float* source,
                      size_t count, int32_t y, int32_t left);

    // A clipping base's own stroke, over the layers clipped to it in the
    // band (premultiplied, `count` rows from `y`).
    void strokeOverClipped(const RenderNode& base, float* band, int32_t y, int count);
    // The node's interior effects over the band (premultiplied, `count` rows
    // from `y`), unfaded by its fill.
    void paintInteriorOver(const RenderNode& node, float* band, int32_t y, int count);

private:
    static constexpr size_t kPixel = kColours + 1;
    static constexpr size_t kAlpha = kColours;

    void paintInteriorEffects(const RenderNode& node, float* interior, size_t count, int32_t y,
                              int32_t left, float after);

    EffectCanvas<kColours> canvas_;
    std::vector<float> interior_;
};

extern template class EffectPainter<3>;
extern template class EffectPainter<4>;

}  // namespace psd
