// Layer effects painted into a band of the render: drop shadows and outside
// strokes cast beneath a layer, and what shows within its shape (overlays,
// inner glows and shadows, strokes inside). Pixels are the renderer's:
// `kColours` colours, then coverage.
#pragma once

#include "psd/read/records.h"
#include "psd/render/blend.h"
#include "psd/render/output_colours.h"
#include "psd/render/render_tree.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace psd {

// Whether the node has overlays, inner glows, inner shadows or strokes inside.
bool hasInteriorEffects(const RenderNode& node);
// Moves a layer's interior effects to another node, leaving none.
void takeInteriorEffects(RenderNode& from, RenderNode& to);

template <size_t kColours>
class EffectPainter {
public:
    // Bands span `area`'s columns; effects open their rows through `tree`.
    EffectPainter(const RenderTreeBuilder& tree, const Rect& area, OutputColours& colours);

    // The layer's drop shadows and its outside strokes, beneath it, over the
    // band's `count` rows from document row `y`.
    void castShadows(RenderNode& node, float* band, int32_t y, int count);
    void castStrokes(RenderNode& node, float* band, int32_t y, int count);

    // What shows within a layer's shape: its own colours at its fill
    // opacity, its overlays over them and its strokes inside over all.
    // `source` comes in with the shape's coverage (which layers clipped to it
    // take, whatever the fill) and leaves with the interior's, in straight
    // colours; it is document row `y` from column `left`. Under the modes
    // whose fill weighs the blended colour, the coverage stays whole.
    void fillInterior(RenderNode& node, bool fillOnColor, float* source, size_t count, int32_t y,
                      int32_t left);

    // A clipping base's own strokes, over the layers clipped to it in the
    // band (premultiplied, `count` rows from `y`).
    void strokeOverClipped(RenderNode& base, float* band, int32_t y, int count);
    // The node's interior effects over the band (premultiplied, `count` rows
    // from `y`), unfaded by its fill.
    void paintInteriorOver(RenderNode& node, float* band, int32_t y, int count);

private:
    static constexpr size_t kPixel = kColours + 1;
    static constexpr size_t kAlpha = kColours;

    void paintInteriorEffects(RenderNode& node, float* interior, size_t count, int32_t y,
                              int32_t left, float after);
    void paintRow(const float rgb[3], float alpha, size_t count);
    template <typename AlphaAt>
    void paintWithin(const Fill* paint, const float rgb[3], BlendMode mode, const Rect& within,
                     float* interior, int32_t y, int32_t left, size_t count, AlphaAt alphaAt);
    void shadeInterior(const RenderNode& node, ShadowRows& shade, float* interior, int32_t y,
                       int32_t left, size_t count);
    void strokeInterior(const RenderNode& node, StrokeRows& stroke, float* interior, int32_t y,
                        int32_t left, size_t count);
    // Value by value: a colour not known until the render runs would
    // otherwise be copied through a call to memmove for every pixel.
    static void setColour(float* pixel, const float* colour) {
        for (size_t c = 0; c < kColours; ++c)
            pixel[c] = colour[c];
    }
    void blendPixels(BlendMode mode, const float* source, float* backdrop, size_t count) const {
        blendRow(mode, source, backdrop, count, 1.0f, 1.0f, kColours);
    }

    const RenderTreeBuilder& tree_;
    const Rect area_;
    OutputColours& colours_;
    std::vector<float> source_, interior_, overlay_;
};

extern template class EffectPainter<3>;
extern template class EffectPainter<4>;

}  // namespace psd
