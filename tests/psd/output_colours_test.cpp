// The colours a render blends in, and blended rows given out as 8-bit RGBA:
// straight colours from premultiplied ones, linear light that gives every
// 8-bit value back, and a CMYK document's inks that show the colour they
// were taken from.
#include "psd/render/output_colours.h"
#include "psd/read/records.h"
#include "psd/render/fill.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

psd::DocumentData document(psd::ColorMode mode, uint16_t depth) {
    psd::DocumentData data;
    data.mode = mode;
    data.depth = depth;
    return data;
}

TEST(OutputColours, LinearLightGivesEveryByteBack) {
    const psd::LinearLight linear;
    for (int v = 0; v <= 255; ++v) {
        const float back = linear.encode(linear.decode(uint8_t(v))) * 255.0f + 0.5f;
        EXPECT_EQ(int(back), v);
    }
    EXPECT_EQ(linear.decode(uint8_t(255)), linear.decode(uint16_t(65535)));
}

TEST(OutputColours, RgbLeavesStraightAndNothingWhereNothingIsCovered) {
    const psd::DocumentData data = document(psd::ColorMode::RGB, 8);
    psd::OutputColours colours(data, 3, /*inks=*/false);
    const std::vector<float> band = {0.25f, 0.125f, 0.0f, 0.5f,   // half covered
                                     0.7f,  0.2f,   0.1f, 0.0f,   // not covered at all
                                     1.5f,  -0.2f,  1.0f, 1.0f};  // beyond the range
    std::vector<uint8_t> out(12, 99);
    colours.toBytes(band.data(), 3, out.data());
    EXPECT_EQ(out, (std::vector<uint8_t>{128, 64, 0, 128, 0, 0, 0, 0, 255, 0, 255, 255}));
}

TEST(OutputColours, ThirtyTwoBitsLeaveEncodedFromLinearLight) {
    const psd::DocumentData data = document(psd::ColorMode::RGB, 32);
    psd::OutputColours colours(data, 1, /*inks=*/false);
    // 128 of 255, sRGB-encoded, in linear light; half covered, it leaves as it came.
    const float linear = std::pow((128 / 255.0f + 0.055f) / 1.055f, 2.4f);
    EXPECT_NEAR(colours.colour(uint8_t(128)), linear, 1e-4);
    const std::vector<float> band = {linear * 0.5f, 0.0f, 0.5f, 0.5f};
    std::vector<uint8_t> out(4);
    colours.toBytes(band.data(), 1, out.data());
    EXPECT_EQ(out, (std::vector<uint8_t>{128, 0, 255, 128}));
}

TEST(OutputColours, ColoursTheFileGivesAsRgbStayRgb) {
    const psd::DocumentData data = document(psd::ColorMode::RGB, 8);
    const psd::OutputColours colours(data, 1, /*inks=*/false);
    const float rgb[3] = {0.1f, 0.6f, 0.9f};
    float out[3] = {};
    colours.documentColour(rgb, out);
    EXPECT_EQ(std::vector<float>(out, out + 3), std::vector<float>(rgb, rgb + 3));
}

// Without a profile, inks are taken plainly from RGB and back.
TEST(OutputColours, InksShowTheColoursTheyWereTakenFrom) {
    const psd::DocumentData data = document(psd::ColorMode::CMYK, 8);
    psd::OutputColours colours(data, 2, /*inks=*/true);
    const float rgb[3] = {0.8f, 0.3f, 0.5f};
    float inks[4] = {};
    colours.documentColour(rgb, inks);
    // The same colour from a fill, at half coverage beside a full one.
    std::vector<float> band(10);
    const std::unique_ptr<psd::Fill> fill = psd::solidFill(rgb);
    colours.fillRow(*fill, 0, 0, 2, band.data());
    for (size_t c = 0; c < 4; ++c)
        EXPECT_FLOAT_EQ(band[c], inks[c]) << "ink " << c;
    EXPECT_EQ(band[4], 1.0f);
    for (size_t c = 0; c < 5; ++c)
        band[c] *= 0.5f;
    std::vector<uint8_t> out(8);
    colours.toBytes(band.data(), 2, out.data());
    for (size_t p = 0; p < 2; ++p) {
        for (size_t c = 0; c < 3; ++c)
            EXPECT_LE(std::abs(int(out[p * 4 + c]) - int(std::lround(rgb[c] * 255))), 1)
                << "pixel " << p << " channel " << c;
    }
    EXPECT_EQ(out[3], 128);
    EXPECT_EQ(out[7], 255);
}

}  // namespace
