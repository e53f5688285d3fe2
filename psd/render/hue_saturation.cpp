#include "psd/render/adjustment.h"

#include "psd/big_endian.h"

#include <algorithm>
#include <cmath>

namespace psd {

namespace {

struct Hsl {
    float h = 0, s = 0, l = 0;  // h in [0,1)
};

Hsl toHsl(const float* rgb) {
    float high = std::max({rgb[0], rgb[1], rgb[2]});
    float low = std::min({rgb[0], rgb[1], rgb[2]});
    Hsl out;
    out.l = (high + low) / 2.0f;
    float delta = high - low;
    if (delta <= 0.0f)
        return out;
    out.s = out.l <= 0.5f ? delta / (high + low) : delta / (2.0f - high - low);
    float h;
    if (high == rgb[0])
        h = (rgb[1] - rgb[2]) / delta;
    else if (high == rgb[1])
        h = 2.0f + (rgb[2] - rgb[0]) / delta;
    else
        h = 4.0f + (rgb[0] - rgb[1]) / delta;
    h /= 6.0f;
    out.h = h < 0 ? h + 1.0f : h;
    return out;
}

float hueChannel(float p, float q, float h) {
    h -= std::floor(h);
    if (h < 1.0f / 6.0f)
        return p + (q - p) * 6.0f * h;
    if (h < 0.5f)
        return q;
    if (h < 2.0f / 3.0f)
        return p + (q - p) * (2.0f / 3.0f - h) * 6.0f;
    return p;
}

void fromHsl(const Hsl& c, float* rgb) {
    if (c.s <= 0.0f) {
        rgb[0] = rgb[1] = rgb[2] = c.l;
        return;
    }
    float q = c.l < 0.5f ? c.l * (1.0f + c.s) : c.l + c.s - c.l * c.s;
    float p = 2.0f * c.l - q;
    rgb[0] = hueChannel(p, q, c.h + 1.0f / 3.0f);
    rgb[1] = hueChannel(p, q, c.h);
    rgb[2] = hueChannel(p, q, c.h - 1.0f / 3.0f);
}

// Lightness moves every value towards black or white by the same share.
void applyLightness(float lightness, float* values, int count) {
    for (int c = 0; c < count; ++c)
        values[c] = lightness < 0 ? values[c] * (1.0f + lightness)
                                  : values[c] + (1.0f - values[c]) * lightness;
}

// One of the six hue ranges: full strength from `start` to `end` (degrees,
// round the circle), fading out over the ramps before and after.
struct HueRange {
    float rampStart = 0, start = 0, end = 0, rampEnd = 0;
    float hue = 0, saturation = 0, lightness = 0;  // degrees, shares of 1

    float weight(float degrees) const {
        auto along = [&](float to) { return std::fmod(to - rampStart + 720.0f, 360.0f); };
        const float t = along(degrees), in = along(start), full = along(end), out = along(rampEnd);
        if (t <= in)
            return in > 0 ? t / in : 1.0f;
        if (t <= full)
            return 1.0f;
        if (t <= out)
            return (out - t) / (out - full);
        return 0.0f;
    }
};

// What a saturation setting multiplies a colour's saturation by, less one:
// raising it divides by what is left to 100%, lowering it takes its share.
float saturationGain(float share) {
    return share > 0 ? share / (1.0f - std::min(share, 0.9999f)) : share;
}

class HueSaturation : public Adjustment {
public:
    HueSaturation(bool colorize, const int16_t colorization[3], const int16_t master[3],
                  const HueRange ranges[6])
        : colorize_(colorize), ranges_{ranges[0], ranges[1], ranges[2],
                                       ranges[3], ranges[4], ranges[5]} {
        const int16_t* values = colorize ? colorization : master;
        hue_ = values[0] / 360.0f;
        saturation_ = values[1] / 100.0f;
        lightness_ = values[2] / 100.0f;
    }

    void apply(float* rgb, size_t count) const override {
        for (size_t i = 0; i < count; ++i, rgb += 3)
            colorize_ ? colorizeOne(rgb) : adjustOne(rgb);
    }

private:
    // The master lightness first, towards black or white; then the ranges'
    // lightness, which moves the colour towards its own darkest or lightest
    // channel, so a grey stays as it is; last hue and saturation. The
    // ranges weigh in by how far the colour's own hue lies in each.
    void adjustOne(float* rgb) const {
        const Hsl original = toHsl(rgb);
        float hue = hue_, saturation = 1.0f, lightness = 0.0f;
        if (original.s > 0.0f) {
            for (const HueRange& range : ranges_) {
                const float w = range.weight(original.h * 360.0f);
                hue += w * range.hue / 360.0f;
                saturation += w * saturationGain(range.saturation);
                lightness += w * range.lightness;
            }
        }
        applyLightness(lightness_, rgb, 3);
        towardsOwnExtreme(std::clamp(lightness, -1.0f, 1.0f), rgb);
        Hsl c = toHsl(rgb);
        c.h = original.h + hue;
        c.s = std::clamp(c.s * std::max(saturation, 0.0f) * (1.0f + saturationGain(saturation_)),
                         0.0f, 1.0f);
        fromHsl(c, rgb);
    }

    static void towardsOwnExtreme(float lightness, float* rgb) {
        if (lightness == 0.0f)
            return;
        const float high = std::max({rgb[0], rgb[1], rgb[2]});
        const float low = std::min({rgb[0], rgb[1], rgb[2]});
        for (int i = 0; i < 3; ++i)
            rgb[i] = lightness < 0 ? low + (rgb[i] - low) * (1.0f + lightness)
                                   : rgb[i] + (high - rgb[i]) * lightness;
    }

    // The lightness moves the grey first; the colour is then drawn at full
    // saturation from it.
    void colorizeOne(float* rgb) const {
        Hsl c;
        c.h = hue_ < 0 ? hue_ + 1.0f : hue_;
        c.s = std::clamp(saturation_, 0.0f, 1.0f);
        c.l = toHsl(rgb).l;
        applyLightness(lightness_, &c.l, 1);
        fromHsl(c, rgb);
    }

    bool colorize_;
    HueRange ranges_[6];
    float hue_ = 0, saturation_ = 0, lightness_ = 0;
};

void readTriple(ByteReader& in, int16_t out[3], int16_t hueLimit) {
    for (int i = 0; i < 3; ++i)
        out[i] = in.i16();
    if (std::abs(out[0]) > hueLimit || std::abs(out[1]) > 100 || std::abs(out[2]) > 100)
        in.fail("values out of range");
}

}  // namespace

std::unique_ptr<Adjustment> parseHueSaturation(ByteReader& in) {
    uint16_t version = in.u16();
    if (version != 2)
        in.fail("version " + std::to_string(version));
    bool colorize = in.u8() != 0;
    in.skip(1);
    int16_t colorization[3], master[3];
    readTriple(in, colorization, 360);
    readTriple(in, master, 180);
    HueRange ranges[6];
    for (HueRange& range : ranges) {
        float* bounds[] = {&range.rampStart, &range.start, &range.end, &range.rampEnd};
        for (float* bound : bounds) {
            const int16_t degrees = in.i16();
            if (degrees < -360 || degrees > 720)
                in.fail("hue range bound " + std::to_string(degrees));
            *bound = float(degrees);
        }
        int16_t settings[3];
        readTriple(in, settings, 180);
        range.hue = settings[0];
        range.saturation = settings[1] / 100.0f;
        range.lightness = settings[2] / 100.0f;
    }
    return std::make_unique<HueSaturation>(colorize, colorization, master, ranges);
}

}  // namespace psd
