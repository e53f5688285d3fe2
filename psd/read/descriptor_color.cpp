/*
 * Turns a colour descriptor into three RGB floats by branching on its class id, with a small
 * converter for each colour model. Stored percentages and 0-255 components are scaled to fractions
 * and clamped to [0,1] first, while hue and the Lab values go to their converters as stored. A
 * class id that matches no branch throws before the output is written.
 */
#include "psd/read/descriptor_color.h"

#include "psd/errors.h"
#include "psd/read/descriptor.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace psd {

namespace {

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Hue 210, saturation 0.5, brightness 0.8: c is 0.4, x is 0.2, m is 0.4 and the sector is 3, which
// gives 0.4, 0.6, 0.8.
void hsbToRgb(float hueDegrees, float saturation, float brightness, float rgb[3]) {
    float h = std::fmod(hueDegrees, 360.0f);
    // fmod keeps the sign of its input, so -30 stays -30 here and becomes 330.
    if (h < 0)
        h += 360.0f;
    float c = brightness * saturation;
    float x = c * (1.0f - std::abs(std::fmod(h / 60.0f, 2.0f) - 1.0f));
    float m = brightness - c;
    // A tiny negative hue plus 360 can round to exactly 360, which would give sector 6 and read
    // past the table.
    int sector = std::min(int(h / 60.0f), 5);
    static constexpr int kOrder[6][3] = {{0, 1, 2}, {1, 0, 2}, {2, 0, 1},
                                         {2, 1, 0}, {1, 2, 0}, {0, 2, 1}};
    float parts[3] = {c, x, 0.0f};
    for (int i = 0; i < 3; ++i)
        rgb[i] = parts[kOrder[sector][i]] + m;
}

float srgbEncode(float linear) {
    linear = clamp01(linear);
    return linear <= 0.0031308f ? 12.92f * linear : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
}

// Lab (D50) to sRGB through XYZ and the Bradford-adapted matrix.
void labToRgb(float l, float a, float b, float rgb[3]) {
    float fy = (l + 16.0f) / 116.0f, fx = fy + a / 500.0f, fz = fy - b / 200.0f;
    auto inverse = [](float t) {
        // Both pieces give about 0.00886 at 6/29, so the curve has no jump where they meet.
        return t > 6.0f / 29.0f ? t * t * t : 3.0f * 36.0f / 841.0f * (t - 4.0f / 29.0f);
    };
    float x = 0.9642f * inverse(fx), y = inverse(fy), z = 0.8249f * inverse(fz);
    // Colours outside sRGB come out of the matrix below 0 or above 1. srgbEncode clamps them
    // before pow, which would give NaN for a negative base.
    rgb[0] = srgbEncode(3.1339f * x - 1.6169f * y - 0.4906f * z);
    rgb[1] = srgbEncode(-0.9785f * x + 1.9160f * y + 0.0334f * z);
    rgb[2] = srgbEncode(0.0720f * x - 0.2290f * y + 1.4057f * z);
}

// Only 'redFloat' decides whether the float form is used. On false, rgb is untouched and the
// caller goes on to the 0-255 components.
bool floatRgb(const Descriptor& color, float rgb[3]) {
    if (!color.find("redFloat"))
        return false;
    rgb[0] = clamp01(float(color.number("redFloat", 0)));
    rgb[1] = clamp01(float(color.number("greenFloat", 0)));
    rgb[2] = clamp01(float(color.number("blueFloat", 0)));
    return true;
}

}  // namespace

void descriptorColor(const Descriptor& color, float rgb[3]) {
    const std::string& model = color.classId;
    if (model == "RGBC") {
        if (floatRgb(color, rgb))
            return;
        const char* blueKey = color.find("Bl  ") ? "Bl  " : "Blue";
        rgb[0] = clamp01(float(color.number("Rd  ", 0)) / 255.0f);
        rgb[1] = clamp01(float(color.number("Grn ", 0)) / 255.0f);
        rgb[2] = clamp01(float(color.number(blueKey, 0)) / 255.0f);
        return;
    }
    if (model == "HSBC") {
        hsbToRgb(float(color.number("H   ", 0)), clamp01(float(color.number("Strt", 0)) / 100.0f),
                 clamp01(float(color.number("Brgh", 0)) / 100.0f), rgb);
        return;
    }
    if (model == "Grsc") {
        // Grey is stored as ink: 0% is white.
        rgb[0] = rgb[1] = rgb[2] = 1.0f - clamp01(float(color.number("Gry ", 0)) / 100.0f);
        return;
    }
    if (model == "LbCl") {
        labToRgb(float(color.number("Lmnc", 0)), float(color.number("A   ", 0)),
                 float(color.number("B   ", 0)), rgb);
        return;
    }
    throw Unsupported("colour model '" + model + "' is not rendered");
}

}  // namespace psd
