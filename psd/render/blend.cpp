/*
 * Blends a row of source pixels onto a backdrop row in place, for RGB or for a CMYK document's
 * four stored values, each pixel ending in its alpha. Source colours come unpremultiplied, while
 * the backdrop is premultiplied and stays so. blendRow picks the pixel width, then blendPixels
 * divides the backdrop's alpha out, has blendColours mix the two colours through blend, and
 * composites the result by alpha. Modes that show the source's own colour take the shorter
 * normalRow at full strength. Nothing is kept between calls, so each row stands alone.
 */
#include "psd/render/blend.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace psd {
namespace {

struct Rgb {
    float r, g, b;
};

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// In these channel formulas b is the backdrop and s the source, both unpremultiplied in 0..1.
float multiply(float b, float s) { return b * s; }
float screen(float b, float s) { return b + s - b * s; }
float colorDodge(float b, float s) {
    // Order matters: a black backdrop stays black even under a white source, and the second test
    // keeps the division from meeting zero. With b 0.25 and s 0.5 the result is 0.5.
    if (b <= 0.0f)
        return 0.0f;
    if (s >= 1.0f)
        return 1.0f;
    return std::min(1.0f, b / (1.0f - s));
}
float colorBurn(float b, float s) {
    // Mirrors the dodge: a white backdrop stays white even under a black source. With b 0.75 and s
    // 0.5 the result is 1 - 0.25 / 0.5 = 0.5.
    if (b >= 1.0f)
        return 1.0f;
    if (s <= 0.0f)
        return 0.0f;
    return 1.0f - std::min(1.0f, (1.0f - b) / s);
}
float hardLight(float b, float s) {
    // The halves meet at s = 0.5, where multiplying by 1 and screening with 0 both leave b as it
    // is.
    return s <= 0.5f ? multiply(b, 2.0f * s) : screen(b, 2.0f * s - 1.0f);
}
float softLight(float b, float s) {
    // Both branches give b at s = 0.5; the ends are b squared for a black source and the square
    // root of b for a white one.
    if (s <= 0.5f)
        return 2.0f * b * s + b * b * (1.0f - 2.0f * s);
    return 2.0f * b * (1.0f - s) + std::sqrt(b) * (2.0f * s - 1.0f);
}
// The editor's vivid light settles the ends by the source first: a black
// source burns even a white backdrop, a white one dodges even black.
float vividLight(float b, float s) {
    if (s <= 0.0f)
        return 0.0f;
    if (s >= 1.0f)
        return 1.0f;
    return s <= 0.5f ? colorBurn(b, 2.0f * s) : colorDodge(b, 2.0f * (s - 0.5f));
}
float pinLight(float b, float s) {
    // A source of 0.25 caps the backdrop at 0.5; one of 0.75 raises it to at least 0.5.
    return s <= 0.5f ? std::min(b, 2.0f * s) : std::max(b, 2.0f * s - 1.0f);
}
float divide(float b, float s) {
    // A zero source would divide by zero: black over black stays black, and anything brighter goes
    // to white.
    if (s <= 0.0f)
        return b <= 0.0f ? 0.0f : 1.0f;
    return std::min(1.0f, b / s);
}

// The weights add up to 1, so adding d to all three channels moves the result by d; setLum relies
// on this.
float lum(Rgb c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }

// Brings channels back into 0..1 by drawing them towards the luminosity l, which stays unchanged.
// Needs l itself within 0..1. For {1.2, 0.4, 0.4}, l is 0.64 and the result is about {1, 0.486,
// 0.486}. The extremes are taken before scaling so that all channels shrink by the same factor.
Rgb clipColor(Rgb c) {
    const float l = lum(c);
    const float n = std::min({c.r, c.g, c.b});
    const float x = std::max({c.r, c.g, c.b});
    auto scale = [&](float v) {
        if (n < 0.0f)
            v = l + (v - l) * l / (l - n);
        if (x > 1.0f)
            v = l + (v - l) * (1.0f - l) / (x - l);
        return v;
    };
    return {scale(c.r), scale(c.g), scale(c.b)};
}

Rgb setLum(Rgb c, float l) {
    const float d = l - lum(c);
    return clipColor({c.r + d, c.g + d, c.b + d});
}

float sat(Rgb c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}); }

Rgb setSat(Rgb c, float s) {
    float* v[3] = {&c.r, &c.g, &c.b};
    // Sorts pointers, not values, so the writes below land in the right fields of c. {0.2, 0.6,
    // 1.0} with s 0.4 becomes {0, 0.2, 0.4}.
    std::sort(v, v + 3, [](float* a, float* b) { return *a < *b; });
    // A grey has no spread to divide by, so it turns black here; setLum then lifts it to a grey of
    // the wanted luminosity.
    if (*v[2] > *v[0]) {
        *v[1] = (*v[1] - *v[0]) * s / (*v[2] - *v[0]);
        *v[2] = s;
    } else {
        *v[1] = *v[2] = 0.0f;
    }
    *v[0] = 0.0f;
    return c;
}

template <typename F>
Rgb eachChannel(Rgb b, Rgb s, F f) {
    return {f(b.r, s.r), f(b.g, s.g), f(b.b, s.b)};
}

Rgb blend(BlendMode mode, Rgb b, Rgb s) {
    switch (mode) {
    case BlendMode::Normal:
    case BlendMode::Dissolve:
    case BlendMode::PassThrough:
        return s;
    case BlendMode::Darken:
        return eachChannel(b, s, [](float x, float y) { return std::min(x, y); });
    case BlendMode::Multiply:
        return eachChannel(b, s, multiply);
    case BlendMode::ColorBurn:
        return eachChannel(b, s, colorBurn);
    case BlendMode::LinearBurn:
        return eachChannel(b, s, [](float x, float y) { return std::max(0.0f, x + y - 1.0f); });
    case BlendMode::DarkerColor:
        // On equal luminosity the backdrop stays, here and in LighterColor.
        return lum(s) < lum(b) ? s : b;
    case BlendMode::Lighten:
        return eachChannel(b, s, [](float x, float y) { return std::max(x, y); });
    case BlendMode::Screen:
        return eachChannel(b, s, screen);
    case BlendMode::ColorDodge:
        return eachChannel(b, s, colorDodge);
    case BlendMode::LinearDodge:
        return eachChannel(b, s, [](float x, float y) { return std::min(1.0f, x + y); });
    case BlendMode::LighterColor:
        return lum(s) > lum(b) ? s : b;
    case BlendMode::Overlay:
        // Hard light with the sides swapped: the backdrop decides between multiply and screen.
        return eachChannel(b, s, [](float x, float y) { return hardLight(y, x); });
    case BlendMode::SoftLight:
        return eachChannel(b, s, softLight);
    case BlendMode::HardLight:
        return eachChannel(b, s, hardLight);
    case BlendMode::VividLight:
        return eachChannel(b, s, vividLight);
    case BlendMode::LinearLight:
        return eachChannel(b, s, [](float x, float y) { return clamp01(x + 2.0f * y - 1.0f); });
    case BlendMode::PinLight:
        return eachChannel(b, s, pinLight);
    case BlendMode::HardMix:
        return eachChannel(b, s, [](float x, float y) { return x + y >= 1.0f ? 1.0f : 0.0f; });
    case BlendMode::Difference:
        return eachChannel(b, s, [](float x, float y) { return std::fabs(x - y); });
    case BlendMode::Exclusion:
        return eachChannel(b, s, [](float x, float y) { return x + y - 2.0f * x * y; });
    case BlendMode::Subtract:
        return eachChannel(b, s, [](float x, float y) { return std::max(0.0f, x - y); });
    case BlendMode::Divide:
        return eachChannel(b, s, divide);
    case BlendMode::Hue:
        // setLum comes last because setSat shifts the luminosity.
        return setLum(setSat(s, sat(b)), lum(b));
    case BlendMode::Saturation:
        return setLum(setSat(b, sat(s)), lum(b));
    case BlendMode::Color:
        return setLum(s, lum(b));
    case BlendMode::Luminosity:
        return setLum(b, lum(s));
    }
    return s;
}

// True where each channel's result depends on that channel alone, which lets blendColours run
// black through the same formula. A new mode counts as separable unless listed here.
bool separable(BlendMode mode) {
    switch (mode) {
    case BlendMode::DarkerColor:
    case BlendMode::LighterColor:
    case BlendMode::Hue:
    case BlendMode::Saturation:
    case BlendMode::Color:
    case BlendMode::Luminosity:
        return false;
    default:
        return true;
    }
}

// The colour a CMYK pixel's stored values (1: no ink) show, taken plainly.
Rgb shownByInks(const float* cmyk) {
    return {cmyk[0] * cmyk[3], cmyk[1] * cmyk[3], cmyk[2] * cmyk[3]};
}

// `colours` values of the mode's blend of source `s` onto backdrop `b` into
// `out`: RGB, or a CMYK document's stored values. The editor blends those
// channel by channel, black among them; the modes that weigh the colour as a
// whole see it plainly as RGB and keep one side's black.
template <size_t colours>
void blendColours(BlendMode mode, const float* b, const float* s, float* out) {
    if constexpr (colours == 3) {
        const Rgb blended = blend(mode, {b[0], b[1], b[2]}, {s[0], s[1], s[2]});
        out[0] = blended.r;
        out[1] = blended.g;
        out[2] = blended.b;
        return;
    }
    if (separable(mode)) {
        const Rgb inks = blend(mode, {b[0], b[1], b[2]}, {s[0], s[1], s[2]});
        // Black goes in as a grey, so the three results are equal and any one serves.
        const Rgb black = blend(mode, {b[3], b[3], b[3]}, {s[3], s[3], s[3]});
        out[0] = inks.r;
        out[1] = inks.g;
        out[2] = inks.b;
        out[3] = black.r;
        return;
    }
    const Rgb backdrop = shownByInks(b), source = shownByInks(s);
    if (mode == BlendMode::DarkerColor || mode == BlendMode::LighterColor) {
        const bool takeSource = mode == BlendMode::DarkerColor ? lum(source) < lum(backdrop)
                                                               : lum(source) > lum(backdrop);
        // Copies the winner's four stored values whole, so its split between inks and black
        // survives.
        std::copy(takeSource ? s : b, (takeSource ? s : b) + 4, out);
        return;
    }
    const Rgb blended = blend(mode, backdrop, source);
    const float black = mode == BlendMode::Luminosity ? s[3] : b[3];
    const float rgb[3] = {blended.r, blended.g, blended.b};
    // Undoes shownByInks: 0.3 shown with black at 0.5 is stored as 0.6. A colour brighter than
    // that black allows is clamped to no ink, and with black at 0 the inks can't show, so they are
    // left at 1.
    for (size_t c = 0; c < 3; ++c)
        out[c] = black > 0.0f ? clamp01(rgb[c] / black) : 1.0f;
    out[3] = black;
}

// Source over for the modes whose colour is the source's own.
template <size_t colours>
void normalRow(const float* source, float* backdrop, size_t count) {
    const size_t pixel = colours + 1;
    for (size_t i = 0; i < count; ++i, source += pixel, backdrop += pixel) {
        const float a = source[colours];
        if (a <= 0.0f)
            continue;
        const float keep = 1.0f - a;
        for (size_t c = 0; c < colours; ++c)
            backdrop[c] = source[c] * a + backdrop[c] * keep;
        backdrop[colours] = a + backdrop[colours] * keep;
    }
}

}  // namespace

// Keys match exactly, trailing spaces included. Mind that "div " is colour dodge, while divide is
// "fdiv".
std::optional<BlendMode> blendModeOf(const std::string& key) {
    static const std::pair<const char*, BlendMode> kKeys[] = {
        {"norm", BlendMode::Normal},      {"diss", BlendMode::Dissolve},
        {"dark", BlendMode::Darken},      {"mul ", BlendMode::Multiply},
        {"idiv", BlendMode::ColorBurn},   {"lbrn", BlendMode::LinearBurn},
        {"dkCl", BlendMode::DarkerColor}, {"lite", BlendMode::Lighten},
        {"scrn", BlendMode::Screen},      {"div ", BlendMode::ColorDodge},
        {"lddg", BlendMode::LinearDodge}, {"lgCl", BlendMode::LighterColor},
        {"over", BlendMode::Overlay},     {"sLit", BlendMode::SoftLight},
        {"hLit", BlendMode::HardLight},   {"vLit", BlendMode::VividLight},
        {"lLit", BlendMode::LinearLight}, {"pLit", BlendMode::PinLight},
        {"hMix", BlendMode::HardMix},     {"diff", BlendMode::Difference},
        {"smud", BlendMode::Exclusion},   {"fsub", BlendMode::Subtract},
        {"fdiv", BlendMode::Divide},      {"hue ", BlendMode::Hue},
        {"sat ", BlendMode::Saturation},  {"colr", BlendMode::Color},
        {"lum ", BlendMode::Luminosity},  {"pass", BlendMode::PassThrough},
    };
    for (const auto& [name, mode] : kKeys)
        if (key == name)
            return mode;
    return std::nullopt;
}

bool fillScalesBlendedColor(BlendMode mode) {
    switch (mode) {
    case BlendMode::ColorBurn:
    case BlendMode::LinearBurn:
    case BlendMode::ColorDodge:
    case BlendMode::LinearDodge:
    case BlendMode::VividLight:
    case BlendMode::LinearLight:
    case BlendMode::HardMix:
    case BlendMode::Difference:
        return true;
    default:
        return false;
    }
}

namespace {

template <size_t colours>
void blendPixels(BlendMode mode, const float* source, float* backdrop, size_t count,
                 float blendStrength, float opacity) {
    // Below full strength even these modes need the general loop, which draws the colour back
    // towards the backdrop.
    if ((mode == BlendMode::Normal || mode == BlendMode::PassThrough ||
         mode == BlendMode::Dissolve) &&
        blendStrength >= 1.0f)
        return normalRow<colours>(source, backdrop, count);
    const size_t pixel = colours + 1;
    for (size_t i = 0; i < count; ++i, source += pixel, backdrop += pixel) {
        const float as = source[colours];
        if (as <= 0.0f)
            continue;
        const float ab = backdrop[colours];
        float mixed[4];
        // Over a fully clear backdrop the source colour stands unblended, and there is no alpha to
        // divide by.
        std::copy(source, source + colours, mixed);
        if (ab > 0.0f) {
            float b[4], s[4], blended[4];
            for (size_t c = 0; c < colours; ++c) {
                b[c] = backdrop[c] / ab;
                // Hard mix thresholds the source as its opacity leaves it.
                s[c] = mode == BlendMode::HardMix ? source[c] * opacity : source[c];
            }
            blendColours<colours>(mode, b, s, blended);
            for (size_t c = 0; c < colours; ++c) {
                // A strength of 0.25 goes a quarter of the way from the backdrop's colour to the
                // blended one.
                if (blendStrength < 1.0f)
                    blended[c] = b[c] + (blended[c] - b[c]) * blendStrength;
                // Where the backdrop is partly clear, the source shows as itself.
                mixed[c] = source[c] + (blended[c] - source[c]) * ab;
            }
        }
        // Multiply with source 0.8 at alpha 0.5 over a stored 0.2 at alpha 0.5: b is 0.4, blended
        // 0.32, mixed 0.56, so 0.28 + 0.1 = 0.38 is stored, with alpha 0.75.
        const float keep = 1.0f - as;
        for (size_t c = 0; c < colours; ++c)
            backdrop[c] = clamp01(mixed[c]) * as + backdrop[c] * keep;
        backdrop[colours] = as + ab * keep;
    }
}

}  // namespace

// Pixels are colours + 1 floats wide; a count other than 4 is handled as RGB. Of the modes, only
// hard mix reads opacity, which doesn't scale the source's alpha here.
void blendRow(BlendMode mode, const float* source, float* backdrop, size_t count,
              float blendStrength, float opacity, size_t colours) {
    if (colours == 4)
        return blendPixels<4>(mode, source, backdrop, count, blendStrength, opacity);
    blendPixels<3>(mode, source, backdrop, count, blendStrength, opacity);
}

}  // namespace psd
