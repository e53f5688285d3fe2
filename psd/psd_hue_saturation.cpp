#include "psd/psd_adjustment.h"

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

class HueSaturation : public Adjustment {
public:
    HueSaturation(bool colorize, const int16_t colorization[3], const int16_t master[3])
        : colorize_(colorize) {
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
    void adjustOne(float* rgb) const {
        Hsl c = toHsl(rgb);
        c.h += hue_;
        c.s = std::clamp(c.s * (1.0f + saturation_), 0.0f, 1.0f);
        fromHsl(c, rgb);
        applyLightness(lightness_, rgb, 3);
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
    // Six hue ranges follow; their own settings are not rendered yet.
    for (int range = 0; range < 6; ++range) {
        in.skip(8);
        int16_t settings[3];
        readTriple(in, settings, 180);
        if (!colorize && (settings[0] || settings[1] || settings[2]))
            throw Unsupported("hue/saturation: per-range settings are not rendered");
    }
    return std::make_unique<HueSaturation>(colorize, colorization, master);
}

}  // namespace psd
