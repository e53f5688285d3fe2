// What effects paint with: the band's columns, the render's colours and the
// rows they paint into, compiled once for each colour count. Pixels are the
// renderer's: `kColours` colours, then coverage. Internal to the engine.
#pragma once

#include "psd/read/records.h"
#include "psd/render/blend.h"
#include "psd/render/fill.h"
#include "psd/render/output_colours.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace psd {

template <size_t kColours>
class EffectCanvas {
public:
    static constexpr size_t kPixel = kColours + 1;
    static constexpr size_t kAlpha = kColours;

    // Bands span `area`'s columns.
    EffectCanvas(const Rect& area, OutputColours& colours) : area_(area), colours_(colours) {}

    const Rect& area() const { return area_; }
    OutputColours& colours() { return colours_; }

    // A row of `count` pixels to cast from, its contents left as they were.
    float* castRow(size_t count) {
        source_.resize(count * kPixel);
        return source_.data();
    }

    // `count` pixels of one colour the file gives as RGB, at `alpha`, in
    // the row painted within a shape (which it returns).
    float* paintColour(const float rgb[3], float alpha, size_t count) {
        overlay_.resize(count * kPixel);
        float colour[kColours];
        colours_.documentColour(rgb, colour);
        for (size_t x = 0; x < count; ++x) {
            setColour(overlay_.data() + x * kPixel, colour);
            overlay_[x * kPixel + kAlpha] = alpha;
        }
        return overlay_.data();
    }

    // `count` pixels of `fill` from column `left` of row `y`, in the row
    // painted within a shape (which it returns).
    float* paintFill(const Fill& fill, int32_t y, int32_t left, size_t count) {
        overlay_.resize(count * kPixel);
        colours_.fillRow(fill, y, left, count, overlay_.data());
        return overlay_.data();
    }

    // `paint` (a gradient or pattern; null: the colour `rgb`) blended over
    // `interior` (`count` pixels of row `y` from column `left`) where the
    // row lies within `within`, as much as `alphaAt(column)` says.
    template <typename AlphaAt>
    void paintWithin(const Fill* paint, const float rgb[3], BlendMode mode, const Rect& within,
                     float* interior, int32_t y, int32_t left, size_t count, AlphaAt alphaAt) {
        const int64_t from = std::max<int64_t>(left, within.left);
        const int64_t to = std::min<int64_t>(int64_t(left) + int64_t(count), within.right);
        if (from >= to)
            return;
        const size_t span = size_t(to - from);
        float* painted =
            paint ? paintFill(*paint, y, int32_t(from), span) : paintColour(rgb, 1.0f, span);
        for (size_t i = 0; i < span; ++i)
            painted[i * kPixel + kAlpha] *= alphaAt(from + int64_t(i));
        blend(mode, painted, interior + size_t(from - left) * kPixel, span);
    }

    void blend(BlendMode mode, const float* source, float* backdrop, size_t count) const {
        blendRow(mode, source, backdrop, count, 1.0f, 1.0f, kColours);
    }

    // Value by value: a colour not known until the render runs would
    // otherwise be copied through a call to memmove for every pixel.
    static void setColour(float* pixel, const float* colour) {
        for (size_t c = 0; c < kColours; ++c)
            pixel[c] = colour[c];
    }

private:
    const Rect area_;
    OutputColours& colours_;
    std::vector<float> source_, overlay_;
};

}  // namespace psd
