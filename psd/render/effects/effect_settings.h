// What layer effects share in the settings their block stores: the block
// read, the effects of one kind turned on, their modes and colours, and the
// shadows and glows drawn as a blurred shape. Internal to the engine.
#pragma once

#include "psd/errors.h"
#include "psd/read/descriptor.h"
#include "psd/read/descriptor_color.h"
#include "psd/read/records.h"
#include "psd/render/blend.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace psd {

// The effects a block holds: 'lfx2' and 'lmfx' after their two versions, a
// layer comp's "Lefx" as it stands. Throws psd::Error when damaged.
Descriptor effectsDescriptor(const DocumentData& doc, const BlockRef& block);

// The effects the renderer reads of a record (a comp's, else every effect
// of several of a kind, else the first version's); none when it has none or
// they are switched off. Throws psd::Error when damaged.
std::optional<Descriptor> effectsOf(const DocumentData& doc, const LayerRecord& record);

// The enabled effects stored under `single` and `many` (either may be
// null), lowest first (the editor lists the topmost first).
std::vector<const Descriptor*> enabledOf(const Descriptor& effects, const char* single,
                                         const char* many);

// The blend modes as an effect's descriptor names them; throws Unsupported
// for one not known.
BlendMode effectMode(const std::string& name);

// What every effect of one colour stores: its mode, colour and opacity,
// with the editor's defaults for the kind.
template <typename Effect>
void readPaint(const Descriptor& d, const std::string& what, const char* defaultMode,
               double defaultOpacity, Effect& effect) {
    const std::string mode = d.enumValue("Md  ");
    effect.mode = effectMode(mode.empty() ? defaultMode : mode);
    if (effect.mode == BlendMode::Dissolve)
        throw Unsupported("a dissolving " + what);
    const Descriptor* colour = d.object("Clr ");
    if (!colour)
        throw Error(what + ": no colour");
    descriptorColor(*colour, effect.rgb);
    effect.opacity = std::clamp(float(d.number("Opct", defaultOpacity)) / 100.0f, 0.0f, 1.0f);
}

// A shadow cast beneath the layer: its shape blurred, moved away from the
// light, in a colour. An outer glow is one cast where the layer lies, its
// blurred shape brightened by its range. Inner shadows and glows are drawn
// alike within the shape, from what lies beyond it.
struct DropShadow {
    BlendMode mode = BlendMode::Multiply;
    float rgb[3] = {0, 0, 0};
    float opacity = 1.0f;
    int32_t dx = 0, dy = 0;  // where it falls, in whole pixels
    double blur = 0;         // the Gaussian's standard deviation, pixels
    float gain = 1.0f;       // what the blurred shape is multiplied by, up to full
    double grow = 0;         // how far the shape grows (spread) or shrinks (choke) first, pixels
    // The blurred coverage mapped through the contour, when it is not straight.
    bool contoured = false;
    std::array<uint8_t, 256> contour{};

    // What becomes of the blurred shape's coverage (0..255).
    float shaped(float blurred) const {
        const float v = std::min(255.0f, blurred * gain);
        return contoured ? float(contour[size_t(v + 0.5f)]) : v;
    }
};

// How a shadow's or glow's size divides between growing the shape (its
// spread or choke, percent) and blurring it: the editor grows it by
// spread x size and blurs by what remains.
struct SpreadSize {
    double grow = 0;  // pixels
    double blur = 0;  // what is left of the size, in the size's pixels
};
SpreadSize spreadSize(double size, double spreadPercent);

// A contour's points (input, output in 0..255, and whether the curve turns
// sharply there) as a table: a smooth curve through them, broken at each
// corner. Points out of range are clamped, out of order sorted; fewer than
// two or more than kMaxContourPoints throw psd::Error.
struct ContourPoint {
    double in = 0, out = 0;
    bool corner = false;
};
inline constexpr size_t kMaxContourPoints = 256;
std::array<uint8_t, 256> contourTable(std::vector<ContourPoint> points);

// The contour `d` stores ('TrnS'), read within its bounds; none when it
// has none or it is straight. Throws psd::Error when damaged.
std::optional<std::array<uint8_t, 256>> contourOf(const Descriptor& d, const std::string& what);

// A shadow (drop or inner) as `d` sets it. Throws Unsupported for one with
// noise or wider than the engine blurs, psd::Error for damaged data.
DropShadow shadowFrom(const DocumentData& doc, const LayerRecord& record, const Descriptor& d,
                      const std::string& what);

// A glow (outer or inner) as `d` sets it, as a shadow cast where the layer
// lies. Throws Unsupported for one drawn otherwise (precise, noise, a
// gradient, from the centre) or wider than the engine blurs, psd::Error for
// damaged data.
DropShadow glowFrom(const LayerRecord& record, const Descriptor& d, const std::string& what);

// Whether the layer blends its interior effects with its pixels as one
// ('infx'), so that its fill opacity fades them too.
bool blendsInteriorAsGroup(const DocumentData& doc, const LayerRecord& record);

}  // namespace psd
