#include "psd/psd_blend.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace psd {
namespace {

struct Rgb {
    float r, g, b;
};

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

float multiply(float b, float s) { return b * s; }
float screen(float b, float s) { return b + s - b * s; }
float colorDodge(float b, float s) {
    if (b <= 0.0f)
        return 0.0f;
    if (s >= 1.0f)
        return 1.0f;
    return std::min(1.0f, b / (1.0f - s));
}
float colorBurn(float b, float s) {
    if (b >= 1.0f)
        return 1.0f;
    if (s <= 0.0f)
        return 0.0f;
    return 1.0f - std::min(1.0f, (1.0f - b) / s);
}
float hardLight(float b, float s) {
    return s <= 0.5f ? multiply(b, 2.0f * s) : screen(b, 2.0f * s - 1.0f);
}
float softLight(float b, float s) {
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
    return s <= 0.5f ? std::min(b, 2.0f * s) : std::max(b, 2.0f * s - 1.0f);
}
float divide(float b, float s) {
    if (s <= 0.0f)
        return b <= 0.0f ? 0.0f : 1.0f;
    return std::min(1.0f, b / s);
}

float lum(Rgb c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }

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
    std::sort(v, v + 3, [](float* a, float* b) { return *a < *b; });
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

// Source over for the modes whose colour is the source's own.
void normalRow(const float* source, float* backdrop, size_t count) {
    for (size_t i = 0; i < count; ++i, source += 4, backdrop += 4) {
        const float a = source[3];
        if (a <= 0.0f)
            continue;
        const float keep = 1.0f - a;
        backdrop[0] = source[0] * a + backdrop[0] * keep;
        backdrop[1] = source[1] * a + backdrop[1] * keep;
        backdrop[2] = source[2] * a + backdrop[2] * keep;
        backdrop[3] = a + backdrop[3] * keep;
    }
}

}  // namespace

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

void blendRow(BlendMode mode, const float* source, float* backdrop, size_t count,
              float blendStrength, float opacity) {
    if ((mode == BlendMode::Normal || mode == BlendMode::PassThrough ||
         mode == BlendMode::Dissolve) &&
        blendStrength >= 1.0f)
        return normalRow(source, backdrop, count);
    for (size_t i = 0; i < count; ++i, source += 4, backdrop += 4) {
        const float as = source[3];
        if (as <= 0.0f)
            continue;
        const float ab = backdrop[3];
        const Rgb s{source[0], source[1], source[2]};
        Rgb mixed = s;
        if (ab > 0.0f) {
            const Rgb b{backdrop[0] / ab, backdrop[1] / ab, backdrop[2] / ab};
            // Hard mix thresholds the source as its opacity leaves it.
            Rgb blended = mode == BlendMode::HardMix
                              ? blend(mode, b, {s.r * opacity, s.g * opacity, s.b * opacity})
                              : blend(mode, b, s);
            if (blendStrength < 1.0f)
                blended = {b.r + (blended.r - b.r) * blendStrength,
                           b.g + (blended.g - b.g) * blendStrength,
                           b.b + (blended.b - b.b) * blendStrength};
            // Where the backdrop is partly clear, the source shows as itself.
            mixed = {s.r + (blended.r - s.r) * ab, s.g + (blended.g - s.g) * ab,
                     s.b + (blended.b - s.b) * ab};
        }
        const float keep = 1.0f - as;
        backdrop[0] = clamp01(mixed.r) * as + backdrop[0] * keep;
        backdrop[1] = clamp01(mixed.g) * as + backdrop[1] * keep;
        backdrop[2] = clamp01(mixed.b) * as + backdrop[2] * keep;
        backdrop[3] = as + ab * keep;
    }
}

}  // namespace psd
