// Turns decoded channel samples of any colour mode and depth into 8-bit RGBA.
#pragma once

#include "psd/read/records.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace psd {

struct PixelPlanes {
    ColorMode mode = ColorMode::RGB;
    int depth = 8;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<const uint8_t*> color;  // one per colour channel; null: not stored
    const uint8_t* alpha = nullptr;     // null: opaque
};

struct ColorContext {
    const std::vector<uint8_t>* colorTable = nullptr;  // Indexed
    int transparentIndex = -1;                         // Indexed
    const std::vector<uint8_t>* iccProfile = nullptr;  // used for CMYK
};

// Turns planes of one layer into RGBA, a band of rows at a time: the colour
// transform is made once, for all the bands.
class RgbaConverter {
public:
    RgbaConverter(ColorMode mode, uint32_t width, const ColorContext& context);
    ~RgbaConverter();
    RgbaConverter(const RgbaConverter&) = delete;
    RgbaConverter& operator=(const RgbaConverter&) = delete;

    // Writes planes.width * planes.height RGBA pixels to out.
    void convert(const PixelPlanes& planes, uint8_t* out);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Writes width * height RGBA pixels to out.
void convertToRgba(const PixelPlanes& planes, const ColorContext& context, uint8_t* out);

// Multiplies alpha, the last of each pixel's `pixelBytes`, by the mask for
// one row of the layer, at document row docY; maskRow is the mask's 8-bit row
// there (null where the mask has none), and outside maskRect the mask has
// defaultColor.
void applyMaskRow(uint8_t* row, const Rect& layerBounds, int64_t docY, const uint8_t* maskRow,
                  const Rect& maskRect, uint8_t defaultColor, size_t pixelBytes = 4);

// The planes' samples side by side, each a `Sample` (uint8_t, or uint16_t in
// native order for blending at more than 8 bits): RGB from an RGB or
// one-channel document (its grey three times), or with `storedCmyk` a CMYK
// document's four stored values; then alpha (full where there is none; a
// colour channel not stored reads as 0). 32-bit colours are clamped and
// sRGB-encoded. False, and nothing written, for the modes it leaves to RGBA.
template <typename Sample>
bool interleavePlanes(const PixelPlanes& planes, bool storedCmyk, Sample* out);

// Multiplies each 16-bit alpha, the last of `pixelSamples` a pixel, as
// applyMaskRow does 8-bit ones.
void applyMaskRow16(uint16_t* row, const Rect& layerBounds, int64_t docY, const uint8_t* maskRow,
                    const Rect& maskRect, uint8_t defaultColor, size_t pixelSamples);

// One row of a plane as 8-bit samples: the row itself when it is 8-bit, else
// converted into scratch (width bytes): 1-bit expanded (set is 0), 16-bit
// scaled, 32-bit float clamped and, unless linear is set, encoded with the
// sRGB curve.
const uint8_t* rowTo8Bit(const uint8_t* row, uint32_t width, int depth, bool linear,
                         uint8_t* scratch);

}  // namespace psd
