/*
 * Merges the layer tree into one canvas row at a time. row() has compositeInto fill the level 0
 * buffer, each nested group using the buffer one level deeper, and then flattens the result onto
 * the background. Level buffers hold straight colour followed by alpha, colors_ + 1 floats a
 * pixel; the flattened row has no alpha. The buffers are reused, so a caller must finish with one
 * row before asking for the next.
 */
#include "psd/write/composite.h"

#include "psd/write/rows.h"

#include <algorithm>

namespace psd::writer_detail {

namespace {

// Normal blending of straight (not premultiplied) colour; d holds colours then alpha.
inline void blendOver(float* d, const float* color, float alpha, int colors) {
    // Also keeps outAlpha below from being zero when both pixels are transparent.
    if (alpha <= 0.0f)
        return;
    if (alpha >= 1.0f) {  // what the general case gives, without its divisions
        std::copy_n(color, colors, d);
        d[colors] = 1.0f;
        return;
    }
    // Alpha 0.5 over alpha 0.5 keeps 0.25 of what is below, for a total of 0.75; colour 1 over
    // colour 0 then gives 0.5 / 0.75, about 0.67.
    const float keptBelow = d[colors] * (1.0f - alpha);
    const float outAlpha = alpha + keptBelow;
    for (int c = 0; c < colors; ++c)
        d[c] = (color[c] * alpha + d[c] * keptBelow) / outAlpha;
    d[colors] = outAlpha;
}

// Takes canvas coordinates. Outside its rectangle an enabled mask still acts, through its default
// colour.
float maskFactor(const WriteLayer& layer, int64_t x, int64_t y, int depth) {
    if (!layer.hasMask || !layer.mask.enabled)
        return 1.0f;
    const WriteMask& m = layer.mask;
    if (x < m.left || y < m.top || x >= int64_t{m.left} + m.width || y >= int64_t{m.top} + m.height)
        return m.defaultColor / 255.0f;
    // With left 10, top 5 and width 20, canvas pixel (12, 6) is value 1 * 20 + 2 = 22.
    const size_t index = static_cast<size_t>(y - m.top) * m.width + static_cast<size_t>(x - m.left);
    return depth == 8 ? m.values[index] / 255.0f : m.values16[index] / 65535.0f;
}

}  // namespace

// Keeps a reference to the layers, which must outlive the compositor. One sample per pixel is
// taken off for alpha, and flattened_ relies on width_ and colors_ being declared, and so
// initialized, before it.
Compositor::Compositor(const std::vector<WriteLayer>& layers, int32_t canvasWidth,
                       const WriteOptions& options)
    : layers_(layers),
      width_(canvasWidth),
      colors_(samplesPerPixel(options.mode) - 1),
      depth_(options.depth),
      cmyk_(options.mode == ColorMode::CMYK),
      flattened_(static_cast<size_t>(canvasWidth) * colors_) {}

// Clears the level to transparent. Growing levels_ can move the vectors inside it, so a reference
// to one level must not be kept across a call that may open a deeper one.
std::vector<float>& Compositor::levelBuffer(size_t level) {
    if (levels_.size() <= level)
        levels_.resize(level + 1);
    std::vector<float>& buffer = levels_[level];
    buffer.assign(static_cast<size_t>(width_) * (colors_ + 1), 0.0f);
    return buffer;
}

const std::vector<float>& Compositor::row(int32_t y) {
    compositeInto(0, layers_, y);
    const std::vector<float>& top = levels_[0];
    const float background = cmyk_ ? 0.0f : 1.0f;
    for (int32_t x = 0; x < width_; ++x) {
        const float* p = &top[static_cast<size_t>(x) * (colors_ + 1)];
        const float alpha = p[colors_];
        // Colour 0.4 at alpha 0.25 on white gives 0.1 + 0.75 = 0.85.
        for (int c = 0; c < colors_; ++c)
            flattened_[static_cast<size_t>(x) * colors_ + c] =
                p[c] * alpha + background * (1.0f - alpha);
    }
    return flattened_;
}

// Groups are composited on their own row first, then blended as one layer
// with the group's opacity and mask.
void Compositor::compositeInto(size_t level, const std::vector<WriteLayer>& layers, int32_t y) {
    levelBuffer(level);
    // Goes from the back of the list to the front, so the first layer ends up on top.
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        const WriteLayer& layer = *it;
        // A hidden group is skipped together with its children.
        if (!layer.visible)
            continue;
        if (!layer.isGroup) {
            blendPixelLayer(levels_[level].data(), layer, y);
            continue;
        }
        compositeInto(level + 1, layer.children, y);
        const float opacity = layer.opacity / 255.0f;
        // Both pointers are taken after the recursion, which may have grown levels_. Sibling
        // groups share the deeper buffer, so this one has to be blended before the next sibling
        // clears it.
        float* dest = levels_[level].data();
        const float* group = levels_[level + 1].data();
        for (int32_t x = 0; x < width_; ++x) {
            const float* src = group + static_cast<size_t>(x) * (colors_ + 1);
            const float alpha = src[colors_] * opacity * maskFactor(layer, x, y, depth_);
            blendOver(dest + static_cast<size_t>(x) * (colors_ + 1), src, alpha, colors_);
        }
    }
}

// Needs y inside the layer and begin..end inside both layer and canvas, as blendPixelLayer
// arranges; the sample index has no check of its own.
template <typename Sample>
void Compositor::blendLayerRow(float* dest, const WriteLayer& layer, int32_t y, int64_t begin,
                               int64_t end) {
    LayerRowReader<Sample> reader(layer, colors_ + 1);
    const std::span<const Sample> samples = reader.row(y - layer.top);
    // ~ works on a promoted int, so the cast back to Sample is what gives 255 or 65535.
    constexpr float kScale = 1.0f / static_cast<float>(static_cast<Sample>(~Sample{0}));
    const float opacity = layer.opacity / 255.0f;
    const bool masked = layer.hasMask && layer.mask.enabled;
    const int stride = colors_ + 1;
    // Room for four colours, the most that colors_ may be here.
    float color[4];
    for (int64_t x = begin; x < end; ++x) {
        const Sample* src = &samples[static_cast<size_t>(x - layer.left) * stride];
        float alpha = src[colors_] * kScale * opacity;
        if (masked)
            alpha *= maskFactor(layer, x, y, depth_);
        for (int c = 0; c < colors_; ++c)
            color[c] = src[c] * kScale;
        blendOver(dest + static_cast<size_t>(x) * stride, color, alpha, colors_);
    }
}

void Compositor::blendPixelLayer(float* dest, const WriteLayer& layer, int32_t y) {
    if (!hasPixels(layer) || y < layer.top || y >= int64_t{layer.top} + layer.height)
        return;
    // Clips to the canvas: a layer at left -3, 10 wide, on a canvas 5 wide covers 0 to 5. The
    // 64-bit sum cannot overflow for a layer far to the right.
    const int64_t begin = std::max<int64_t>(0, layer.left);
    const int64_t end = std::min<int64_t>(width_, int64_t{layer.left} + layer.width);
    if (begin >= end)
        return;
    if (depth_ == 8)
        blendLayerRow<uint8_t>(dest, layer, y, begin, end);
    else
        blendLayerRow<uint16_t>(dest, layer, y, begin, end);
}

}  // namespace psd::writer_detail
