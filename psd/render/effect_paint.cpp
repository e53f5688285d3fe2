// A layer's effects painted into the band, stage by stage, compiled once for
// each colour count.
#include "psd/render/effect_paint.h"

#include <algorithm>

namespace psd {

template <size_t kColours>
void EffectPainter<kColours>::castBeneath(const RenderNode& node, const LayerStrength& layer,
                                          float* band, int32_t y, int count) {
    for (const auto& effect : node.effects.at(EffectStage::Beneath))
        effect->paintBand(canvas_, band, y, count, layer);
}

template <size_t kColours>
void EffectPainter<kColours>::fillInterior(const RenderNode& node, bool withEffects,
                                           bool fillOnColor, float* source, size_t count, int32_t y,
                                           int32_t left) {
    if (!withEffects) {
        if (!fillOnColor && node.fill < 1.0f)
            for (size_t x = 0; x < count; ++x)
                source[x * kPixel + kAlpha] *= node.fill;
        return;
    }
    // Overlays cover the shape whatever the fill, unless the layer blends
    // its interior as one, which the fill then fades as a whole.
    const float under = node.interiorAsGroup ? 1.0f : node.fill;
    const float after = node.interiorAsGroup ? node.fill : 1.0f;
    interior_.resize(count * kPixel);
    for (size_t x = 0; x < count; ++x) {
        float* inside = interior_.data() + x * kPixel;
        for (size_t c = 0; c < kColours; ++c)
            inside[c] = source[x * kPixel + c] * under;
        inside[kAlpha] = under;
    }
    paintInteriorEffects(node, interior_.data(), count, y, left, after);
    for (size_t x = 0; x < count; ++x) {
        const float* inside = interior_.data() + x * kPixel;
        float* s = source + x * kPixel;
        for (size_t c = 0; c < kColours; ++c)
            s[c] = inside[kAlpha] > 0.0f ? std::min(1.0f, inside[c] / inside[kAlpha]) : 0.0f;
        s[kAlpha] *= inside[kAlpha];
    }
}

template <size_t kColours>
void EffectPainter<kColours>::strokeOverClipped(const RenderNode& base, float* band, int32_t y,
                                                int count) {
    const size_t width = size_t(canvas_.area().width());
    for (const auto& effect : base.effects.at(EffectStage::OverClipped))
        for (int r = 0; r < count; ++r)
            effect->paintRow(canvas_, band + size_t(r) * width * kPixel, y + r, canvas_.area().left,
                             width);
}

template <size_t kColours>
void EffectPainter<kColours>::paintInteriorOver(const RenderNode& node, float* band, int32_t y,
                                                int count) {
    if (!node.effects.within())
        return;
    const size_t width = size_t(canvas_.area().width());
    for (int r = 0; r < count; ++r)
        paintInteriorEffects(node, band + size_t(r) * width * kPixel, width, y + r,
                             canvas_.area().left, 1.0f);
}

// The layer's overlays and inner glows, then its inner shadows and strokes,
// over `interior` (premultiplied; document row `y` from column `left`),
// `after` fading what lies beneath the shadows and strokes.
template <size_t kColours>
void EffectPainter<kColours>::paintInteriorEffects(const RenderNode& node, float* interior,
                                                   size_t count, int32_t y, int32_t left,
                                                   float after) {
    for (const auto& effect : node.effects.at(EffectStage::Interior))
        effect->paintRow(canvas_, interior, y, left, count);
    if (after < 1.0f)
        for (size_t i = 0; i < count * kPixel; ++i)
            interior[i] *= after;
    for (const auto& effect : node.effects.at(EffectStage::OverInterior))
        effect->paintRow(canvas_, interior, y, left, count);
}

template class EffectPainter<3>;
template class EffectPainter<4>;

}  // namespace psd
