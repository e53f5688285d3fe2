// Layer effects painted into the band: drop shadows and outside strokes cast
// beneath a layer, and what shows within its shape (overlays, inner glows and
// shadows, strokes inside), compiled once for each colour count.
#include "psd/render/effect_paint.h"

#include "psd/render/blend.h"
#include "psd/render/fill.h"
#include "psd/render/grown_shape.h"
#include "psd/render/layer_effects.h"

#include <algorithm>
#include <utility>

namespace psd {
namespace {

// Opens an effect's rows when the bands first reach row `y` of it; false
// where it does not reach the row or has nothing to draw.
template <typename Effect, typename Open>
bool openAt(Effect& effect, int32_t y, Open open) {
    if (effect.done || y < effect.reach.top || y >= effect.reach.bottom)
        return false;
    if (!effect.drawn)
        open();
    return !effect.done;
}

}  // namespace

bool hasInteriorEffects(const RenderNode& node) {
    return !node.overlays.empty() || !node.innerStrokes.empty() || !node.innerGlows.empty() ||
           !node.innerShadows.empty();
}

void takeInteriorEffects(RenderNode& from, RenderNode& to) {
    to.overlays = std::move(from.overlays);
    to.innerGlows = std::move(from.innerGlows);
    to.innerShadows = std::move(from.innerShadows);
    to.innerStrokes = std::move(from.innerStrokes);
    from.overlays.clear();
    from.innerGlows.clear();
    from.innerShadows.clear();
    from.innerStrokes.clear();
}

template <size_t kColours>
EffectPainter<kColours>::EffectPainter(const RenderTreeBuilder& tree, const Rect& area,
                                       OutputColours& colours)
    : tree_(tree), area_(area), colours_(colours) {}

template <size_t kColours>
void EffectPainter<kColours>::castStrokes(RenderNode& node, float* band, int32_t y, int count) {
    // The shape grown, in the stroke's colour, under the layer's opacity as
    // well as its own.
    const size_t width = size_t(area_.width());
    for (StrokeRows& stroke : node.strokes) {
        const Rect& reach = stroke.reach;
        const int64_t from = std::max<int64_t>(area_.left, reach.left);
        const int64_t to = std::min<int64_t>(area_.right, reach.right);
        if (stroke.done || from >= to || int64_t(y) + count <= reach.top ||
            int64_t(y) >= reach.bottom)
            continue;
        if (!stroke.drawn)
            tree_.startStroke(node, stroke);
        if (stroke.done)
            continue;
        const size_t columns = size_t(to - from);
        source_.resize(columns * kPixel);
        const float strength = stroke.look.opacity * node.opacity;
        float colour[kColours];
        colours_.documentColour(stroke.look.rgb, colour);
        for (int r = 0; r < count; ++r) {
            const int64_t docY = int64_t(y) + r;
            if (docY < reach.top || docY >= reach.bottom)
                continue;
            const float* grown = stroke.drawn->row(docY) + (from - reach.left);
            if (stroke.look.paint)
                colours_.fillRow(*stroke.look.paint, int32_t(docY), int32_t(from), columns,
                                 source_.data());
            for (size_t x = 0; x < columns; ++x) {
                // The stroke shows beyond the shape's coverage a, not
                // beneath its fill: the layer over it at a * fill leaves
                // it showing as grown * (1 - a).
                const float a = stroke.drawn->shapeAt(from + int64_t(x), docY);
                const float over = a * node.fill * node.opacity;
                float* s = source_.data() + x * kPixel;
                const float painted = stroke.look.paint ? s[kAlpha] : 1.0f;
                if (!stroke.look.paint)
                    setColour(s, colour);
                s[kAlpha] = over < 1.0f ? std::min(1.0f, grown[x] * (1.0f - a) / (1.0f - over)) *
                                              strength * painted
                                        : 0.0f;
            }
            float* target = band + (size_t(r) * width + size_t(from - area_.left)) * kPixel;
            blendPixels(stroke.look.mode, source_.data(), target, columns);
        }
        if (int64_t(y) + count >= reach.bottom)
            stroke.finish();
    }
}

template <size_t kColours>
void EffectPainter<kColours>::castShadows(RenderNode& node, float* band, int32_t y, int count) {
    // The shape blurred and moved, in the shadow's colour, under the layer's
    // opacity as well as its own.
    const size_t width = size_t(area_.width());
    for (ShadowRows& shadow : node.shadows) {
        const Rect& reach = shadow.reach;
        const int64_t top = int64_t(reach.top) + shadow.look.dy;
        const int64_t bottom = int64_t(reach.bottom) + shadow.look.dy;
        const int64_t left = int64_t(reach.left) + shadow.look.dx;
        const int64_t from = std::max<int64_t>(area_.left, left);
        const int64_t to = std::min<int64_t>(area_.right, left + reach.width());
        if (shadow.done || from >= to || int64_t(y) + count <= top || int64_t(y) >= bottom)
            continue;
        if (!shadow.drawn)
            tree_.startShadow(node, shadow);
        if (shadow.done)
            continue;
        const size_t columns = size_t(to - from);
        source_.resize(columns * kPixel);
        const float strength = shadow.look.opacity * node.opacity / 255.0f;
        float shadowColour[kColours];
        colours_.documentColour(shadow.look.rgb, shadowColour);
        for (int r = 0; r < count; ++r) {
            const int64_t docY = int64_t(y) + r;
            if (docY < top || docY >= bottom)
                continue;
            const uint8_t* blurred = shadow.drawn->row(docY - shadow.look.dy) + (from - left);
            for (size_t x = 0; x < columns; ++x) {
                setColour(source_.data() + x * kPixel, shadowColour);
                source_[x * kPixel + kAlpha] =
                    std::min(255.0f, float(blurred[x]) * shadow.look.gain) * strength;
            }
            float* target = band + (size_t(r) * width + size_t(from - area_.left)) * kPixel;
            blendPixels(shadow.look.mode, source_.data(), target, columns);
        }
        if (int64_t(y) + count >= bottom)
            shadow.finish();
    }
}

template <size_t kColours>
void EffectPainter<kColours>::fillInterior(RenderNode& node, bool fillOnColor, float* source,
                                           size_t count, int32_t y, int32_t left) {
    if (!hasInteriorEffects(node)) {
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
void EffectPainter<kColours>::strokeOverClipped(RenderNode& base, float* band, int32_t y,
                                                int count) {
    const size_t width = size_t(area_.width());
    for (StrokeRows& stroke : base.shapeStrokes)
        for (int r = 0; r < count; ++r)
            strokeInterior(base, stroke, band + size_t(r) * width * kPixel, y + r, area_.left,
                           width);
}

template <size_t kColours>
void EffectPainter<kColours>::paintInteriorOver(RenderNode& node, float* band, int32_t y,
                                                int count) {
    if (!hasInteriorEffects(node))
        return;
    const size_t width = size_t(area_.width());
    for (int r = 0; r < count; ++r)
        paintInteriorEffects(node, band + size_t(r) * width * kPixel, width, y + r, area_.left,
                             1.0f);
}

// The layer's overlays and inner glows, then its inner shadows and
// strokes, over `interior` (premultiplied; document row `y` from column
// `left`), `after` fading what lies beneath the shadows and strokes.
template <size_t kColours>
void EffectPainter<kColours>::paintInteriorEffects(RenderNode& node, float* interior, size_t count,
                                                   int32_t y, int32_t left, float after) {
    overlay_.resize(count * kPixel);
    for (const Overlay& overlay : node.overlays) {
        if (overlay.paint) {
            colours_.fillRow(*overlay.paint, y, left, count, overlay_.data());
            for (size_t x = 0; x < count; ++x)
                overlay_[x * kPixel + kAlpha] *= overlay.opacity;
        } else {
            paintRow(overlay.rgb, overlay.opacity, count);
        }
        blendPixels(overlay.mode, overlay_.data(), interior, count);
    }
    for (ShadowRows& glow : node.innerGlows)
        shadeInterior(node, glow, interior, y, left, count);
    if (after < 1.0f)
        for (size_t i = 0; i < count * kPixel; ++i)
            interior[i] *= after;
    for (ShadowRows& shadow : node.innerShadows)
        shadeInterior(node, shadow, interior, y, left, count);
    for (StrokeRows& stroke : node.innerStrokes)
        strokeInterior(node, stroke, interior, y, left, count);
}

// overlay_ as `count` pixels of one colour the file gives as RGB.
template <size_t kColours>
void EffectPainter<kColours>::paintRow(const float rgb[3], float alpha, size_t count) {
    overlay_.resize(count * kPixel);
    float colour[kColours];
    colours_.documentColour(rgb, colour);
    for (size_t x = 0; x < count; ++x) {
        setColour(overlay_.data() + x * kPixel, colour);
        overlay_[x * kPixel + kAlpha] = alpha;
    }
}

// `paint` (a gradient or pattern; null: the colour `rgb`) blended over
// `interior` (`count` pixels of row `y` from column `left`) where the row
// lies within `within`, as much as `alphaAt(column)` says.
template <size_t kColours>
template <typename AlphaAt>
void EffectPainter<kColours>::paintWithin(const Fill* paint, const float rgb[3], BlendMode mode,
                                          const Rect& within, float* interior, int32_t y,
                                          int32_t left, size_t count, AlphaAt alphaAt) {
    const int64_t from = std::max<int64_t>(left, within.left);
    const int64_t to = std::min<int64_t>(int64_t(left) + int64_t(count), within.right);
    if (from >= to)
        return;
    const size_t span = size_t(to - from);
    if (paint) {
        overlay_.resize(span * kPixel);
        colours_.fillRow(*paint, y, int32_t(from), span, overlay_.data());
    } else {
        paintRow(rgb, 1.0f, span);
    }
    for (size_t i = 0; i < span; ++i)
        overlay_[i * kPixel + kAlpha] *= alphaAt(from + int64_t(i));
    blendPixels(mode, overlay_.data(), interior + size_t(from - left) * kPixel, span);
}

// An inner glow or shadow over `interior`, row `y` from column `left`,
// within the layer's bounds.
template <size_t kColours>
void EffectPainter<kColours>::shadeInterior(const RenderNode& node, ShadowRows& shade,
                                            float* interior, int32_t y, int32_t left,
                                            size_t count) {
    if (!openAt(shade, y, [&] { tree_.startInnerShade(node, shade); }))
        return;
    const Rect& bounds = shade.reach;
    const DropShadow& look = shade.look;
    // Rows the blur does not reach lie wholly beyond the shape.
    const Rect& rect = shade.drawn->rect();
    const int64_t sourceY = int64_t(y) - look.dy;
    const bool reached = sourceY >= rect.top && sourceY < rect.bottom;
    const uint8_t* blurred = reached ? shade.drawn->row(sourceY) : nullptr;
    paintWithin(nullptr, look.rgb, look.mode, bounds, interior, y, left, count, [&](int64_t x) {
        const int64_t at = x - look.dx;
        const float beyond =
            blurred && at >= rect.left && at < rect.right ? float(blurred[at - rect.left]) : 255.0f;
        return std::min(255.0f, beyond * look.gain) * (look.opacity / 255.0f);
    });
    if (y + 1 >= bounds.bottom)
        shade.finish();
}

// A stroke over `interior`, row `y` from column `left`, where it
// reaches: one inside the shape over it, one outside beyond its coverage.
template <size_t kColours>
void EffectPainter<kColours>::strokeInterior(const RenderNode& node, StrokeRows& stroke,
                                             float* interior, int32_t y, int32_t left,
                                             size_t count) {
    if (!openAt(stroke, y, [&] { tree_.startStroke(node, stroke); }))
        return;
    const Rect& reach = stroke.reach;
    const float* covered = stroke.drawn->row(y);
    const bool outside = stroke.look.position == StrokePosition::Outside;
    const auto alphaAt = [&](int64_t x) {
        const float beyond = outside ? 1.0f - stroke.drawn->shapeAt(x, y) : 1.0f;
        return covered[x - reach.left] * beyond * stroke.look.opacity;
    };
    paintWithin(stroke.look.paint.get(), stroke.look.rgb, stroke.look.mode, reach, interior, y,
                left, count, alphaAt);
    if (y + 1 >= reach.bottom)
        stroke.finish();
}

template class EffectPainter<3>;
template class EffectPainter<4>;

}  // namespace psd
