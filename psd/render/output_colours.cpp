// Samples and colours into the space a render blends in, and blended rows
// out of it as 8-bit RGBA.
#include "psd/render/output_colours.h"

#include <cmath>
#include <cstring>

namespace psd {
namespace {

// A CMYK pixel as the renderer blends it: its inks, then its coverage.
constexpr size_t kInks = 4;
constexpr size_t kInkPixel = kInks + 1;

}  // namespace

// Fills lookup tables for the sRGB curve in both directions, a straight piece near black and a
// power above it. The extra entry gives 1.0 a place of its own; an encoded 0.5 decodes to about
// 0.214.
LinearLight::LinearLight() : decoded_(kSteps + 1), encoded_(kSteps + 1) {
    for (int v = 0; v <= kSteps; ++v) {
        const double e = double(v) / kSteps;
        decoded_[size_t(v)] = float(e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4));
    }
    for (int i = 0; i <= kSteps; ++i) {
        const double l = double(i) / kSteps;
        encoded_[size_t(i)] =
            float(l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055);
    }
}

// colorContext_ points into `data`, so the document must outlive this object. Later calls choose
// their path by whether linear_ and inks_ are set.
OutputColours::OutputColours(const DocumentData& data, uint32_t width, bool inks)
    : mode_(data.mode), colorContext_{&data.colorTable, data.transparentIndex, &data.iccProfile} {
    if (data.depth == 32)
        linear_ = std::make_unique<LinearLight>();
    if (!inks)
        return;
    inks_ = std::make_unique<InkColours>(data.iccProfile);
    output_ = std::make_unique<RgbaConverter>(data.mode, width, colorContext_);
}

OutputColours::~OutputColours() = default;

// Writes three floats without inks and four with them, so `out` needs room for either. Full
// coverage goes in and is dropped again afterwards.
void OutputColours::documentColour(const float rgb[3], float* out) const {
    if (!inks_) {
        std::copy(rgb, rgb + 3, out);
        return;
    }
    const float rgba[4] = {rgb[0], rgb[1], rgb[2], 1.0f};
    float cmyka[kInkPixel];
    inks_->fromRgba(rgba, cmyka, 1);
    std::copy(cmyka, cmyka + kInks, out);
}

void OutputColours::fillRow(const Fill& fill, int32_t y, int32_t left, size_t width, float* out) {
    if (!inks_) {
        fill.row(y, left, int32_t(width), out);
        return;
    }
    // A scratch row shared between calls, so one object must not fill two rows at once. `out`
    // takes five floats a pixel on this path, four on the other.
    fillRgba_.resize(width * 4);
    fill.row(y, left, int32_t(width), fillRgba_.data());
    inks_->fromRgba(fillRgba_.data(), out, width);
}

void OutputColours::toBytes(const float* from, size_t count, uint8_t* to) {
    if (inks_)
        return inksToBytes(from, count, to);
    rgbToBytes(from, count, to);
}

// The inks leave in 8-bit stored values, converted as the engine converts a
// CMYK document's pixels.
void OutputColours::inksToBytes(const float* from, size_t count, uint8_t* to) {
    outputPlanes_.resize(count * kInkPixel);
    for (size_t x = 0; x < count; ++x, from += kInkPixel) {
        const float a = from[kInks];
        for (size_t c = 0; c < kInkPixel; ++c) {
            // Blended inks are weighted by coverage, so they are divided by it: 0.25 at coverage
            // 0.5 becomes 0.5 and is stored as 128. Zero coverage gives 0 in place of a division
            // by zero.
            const float v = c == kInks ? a : a > 0.0f ? from[c] / a : 0.0f;
            outputPlanes_[c * count + x] = uint8_t(std::clamp(v * 255.0f + 0.5f, 0.0f, 255.0f));
        }
    }
    // The planes point into outputPlanes_, which must not be resized before convert has run.
    PixelPlanes planes;
    planes.mode = mode_;
    planes.width = uint32_t(count);
    planes.height = 1;
    for (size_t c = 0; c < kInks; ++c)
        planes.color.push_back(outputPlanes_.data() + c * count);
    planes.alpha = outputPlanes_.data() + kInks * count;
    output_->convert(planes, to);
    // Clears whatever colour the conversion gave to fully transparent pixels, to match rgbToBytes.
    for (size_t x = 0; x < count; ++x)
        if (to[x * 4 + 3] == 0)
            std::memset(to + x * 4, 0, 4);
}

void OutputColours::rgbToBytes(const float* from, size_t count, uint8_t* to) const {
    for (size_t x = 0; x < count; ++x, from += 4, to += 4) {
        const float a = from[3];
        if (a <= 0.0f) {
            std::memset(to, 0, 4);
            continue;
        }
        if (linear_) {
            for (int c = 0; c < 3; ++c)
                to[c] = uint8_t(linear_->encode(from[c] / a) * 255.0f + 0.5f);
        } else {
            const float scale = 255.0f / a;
            for (int c = 0; c < 3; ++c)
                to[c] = uint8_t(std::clamp(from[c] * scale + 0.5f, 0.0f, 255.0f));
        }
        // Coverage is not light, so it skips the curve even when linear_ is set.
        to[3] = uint8_t(std::clamp(a * 255.0f + 0.5f, 0.0f, 255.0f));
    }
}

}  // namespace psd
