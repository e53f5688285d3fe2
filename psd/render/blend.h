// The editor's blend modes: which key names which, and each mode's formula on
// straight colours in [0, 1]. Internal to the engine.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace psd {

enum class BlendMode {
    Normal,
    Dissolve,
    Darken,
    Multiply,
    ColorBurn,
    LinearBurn,
    DarkerColor,
    Lighten,
    Screen,
    ColorDodge,
    LinearDodge,
    LighterColor,
    Overlay,
    SoftLight,
    HardLight,
    VividLight,
    LinearLight,
    PinLight,
    HardMix,
    Difference,
    Exclusion,
    Subtract,
    Divide,
    Hue,
    Saturation,
    Color,
    Luminosity,
    PassThrough,
};

// The mode a record's four-character key names; none for an unknown key.
std::optional<BlendMode> blendModeOf(const std::string& key);

// The modes whose fill opacity the editor applies to the blended colour
// rather than to the layer's coverage.
bool fillScalesBlendedColor(BlendMode mode);

// A row of `count` pixels: `source` straight colour with its coverage last,
// laid over `backdrop`, premultiplied, which receives the result. A pixel is
// `colours` values and its coverage: RGB, or a CMYK document's stored values
// (1: no ink). `blendStrength` weighs the mode's colour against the source's
// own (1 but for fill opacity under the modes above). `opacity` is the
// layer's, already in the coverage; hard mix weighs the source's colour by it
// too.
void blendRow(BlendMode mode, const float* source, float* backdrop, size_t count,
              float blendStrength = 1.0f, float opacity = 1.0f, size_t colours = 3);

}  // namespace psd
