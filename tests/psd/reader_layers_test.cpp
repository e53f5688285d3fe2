// The layer tree from section dividers, names, and the pixel rules that the corpus
// does not pin down on its own: masks, high depths with prediction, PSB lengths.
#include "tests/psd/reader_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using namespace psd_fixture;

// The document reads the bytes in place, so they travel with it.
struct OpenDocument {
    // Declared before doc so that it is destroyed after it, and the bytes outlive their reader.
    Built built;
    std::unique_ptr<psd::Document> doc;
    psd::Document* operator->() const { return doc.get(); }
};

// The bytes move into their final owner before the document is opened on them. Opening first would
// tie the document to a buffer owned by the parameter. Callers that pass a named Built hand over a
// copy.
OpenDocument open(Built built) {
    OpenDocument opened{std::move(built), nullptr};
    opened.doc = psd::Document::openMemory(opened.built.bytes.data(), opened.built.bytes.size());
    return opened;
}

// "name[child,child]" topmost first, for comparing trees at a glance.
std::string outline(const std::vector<psd::LayerNode>& layers) {
    std::string out;
    for (const psd::LayerNode& layer : layers) {
        if (!out.empty())
            out += ",";
        out += layer.name;
        // A group gets its brackets even when it is empty, so "Empty[]" cannot be mistaken for a
        // layer called "Empty".
        if (layer.isGroup)
            out += "[" + outline(layer.children) + "]";
    }
    return out;
}

// In the records a group is a divider, then its contents, then the group's own record, which
// carries the name.
struct TreeCase {
    const char* name;
    std::vector<Layer> records;  // bottom first
    const char* outline;
};

class ReaderTree : public testing::TestWithParam<TreeCase> {};

TEST_P(ReaderTree, BuildsTopmostFirst) {
    Document doc;
    doc.layers = GetParam().records;
    // The opened document is a temporary that lasts until the end of the full expression, long
    // enough for outline to read its layers.
    EXPECT_EQ(outline(open(build(doc))->layers()), GetParam().outline);
}

// The nested case is easiest to follow from its last record back: top, then Outer opens with c,
// Inner opens with b, a divider ends Inner, a follows, a divider ends Outer, and bg is left at the
// top level.
INSTANTIATE_TEST_SUITE_P(
    Reader, ReaderTree,
    testing::Values(
        TreeCase{
            "Flat", {rgbLayer("bottom"), rgbLayer("middle"), rgbLayer("top")}, "top,middle,bottom"},
        TreeCase{"Nested",
                 {rgbLayer("bg"), divider(), rgbLayer("a"), divider(), rgbLayer("b"),
                  groupRecord("Inner", 2), rgbLayer("c"), groupRecord("Outer"), rgbLayer("top")},
                 "top,Outer[c,Inner[b],a],bg"},
        TreeCase{"EmptyGroup", {divider(), groupRecord("Empty")}, "Empty[]"},
        // A group record without a divider below: an empty group, the rest unchanged.
        TreeCase{"GroupWithoutDivider",
                 {rgbLayer("a"), groupRecord("Lonely"), rgbLayer("b")},
                 "b,Lonely[],a"},
        // A divider never closed: its layers stay at the level around it.
        TreeCase{"DividerNeverClosed",
                 {rgbLayer("a"), divider(), rgbLayer("b"), rgbLayer("c")},
                 "c,b,a"}),
    [](const testing::TestParamInfo<TreeCase>& info) { return info.param.name; });

TEST(ReaderTree, UnicodeNameWinsOverPascalName) {
    Document doc;
    Layer layer = rgbLayer("short");
    layer.unicodeName = "The full name";
    doc.layers = {layer};
    EXPECT_EQ(open(build(doc))->layers().at(0).name, "The full name");
}

TEST(ReaderTree, NestingIsBounded) {
    Document doc;
    // None of these dividers has a group record, so from the bottom up each one starts a level
    // that never ends. The test sets no exact limit, only that 300 levels are refused.
    for (int i = 0; i < 300; ++i)
        doc.layers.push_back(divider());
    Built built = build(doc);
    EXPECT_THROW(open(built), psd::Error);
}

TEST(ReaderTree, DocumentWithoutLayersHasItsMergedImageAsBackground) {
    Document doc;
    doc.mode = 1;  // Grayscale
    doc.channels = 1;
    // Four samples for the default size of 2 x 2. Each grey value is expected three times over,
    // followed by an alpha of 255.
    doc.merged = rawChannel({0, 64, 128, 255});
    auto document = open(build(doc));
    ASSERT_EQ(document->layers().size(), 1u);
    const psd::LayerNode& background = document->layers()[0];
    EXPECT_EQ(background.name, "Background");
    EXPECT_EQ(background.right, 2);
    EXPECT_EQ(background.bottom, 2);
    psd::Image image = document->decodeLayer(background);
    ASSERT_TRUE(image.pixels);
    const uint8_t expected[] = {0,   0,   0,   255, 64,  64,  64,  255,
                                128, 128, 128, 255, 255, 255, 255, 255};
    EXPECT_EQ(std::memcmp(image.pixels.get(), expected, sizeof expected), 0);
}

// The expected bytes are two RGBA pixels. The mode is the number the file format stores for it.
struct ColorCase {
    const char* name;
    uint16_t mode;
    uint16_t channels;
    uint16_t depth;
    Bytes planes;  // merged image of 2x1 pixels, raw, one plane after the other
    uint8_t expected[8];
};

class ReaderColor : public testing::TestWithParam<ColorCase> {};

// The table holds 256 reds, then 256 greens, then 256 blues. The green of colour 1 is therefore at
// 256 + 1 = 257, with the value 50.
Bytes palette() {
    Bytes table(768, 0);
    const uint8_t colors[2][3] = {{10, 20, 30}, {40, 50, 60}};
    for (int index = 0; index < 2; ++index)
        for (int c = 0; c < 3; ++c)
            table[c * 256 + index] = colors[index][c];
    return table;
}

TEST_P(ReaderColor, ConvertsToRgba) {
    const ColorCase& c = GetParam();
    Document doc;
    doc.mode = c.mode;
    doc.channels = c.channels;
    doc.depth = c.depth;
    doc.height = 1;
    // Mode 2 is indexed colour, the one mode here that needs a palette. Making index 1 transparent
    // gives the second pixel an alpha of 0 while its colour stays 40, 50, 60.
    if (c.mode == 2) {
        doc.colorModeData = palette();
        doc.transparentIndex = 1;
    }
    doc.merged = rawChannel(c.planes);
    auto document = open(build(doc));
    psd::Image image = document->decodeLayer(document->layers().at(0));
    ASSERT_TRUE(image.pixels);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(image.pixels[i], c.expected[i]) << "byte " << i;
}

// In the bitmap case 0x80 has its first bit set and its second clear, so the pixels are black,
// then white. In the 16-bit case 0xFF7F is 65407, and 65407 / 257 is about 254.5, which rounds up
// to 255.
INSTANTIATE_TEST_SUITE_P(
    Reader, ReaderColor,
    testing::Values(
        ColorCase{"IndexedWithTransparentIndex", 2, 1, 8, {0, 1}, {10, 20, 30, 255, 40, 50, 60, 0}},
        ColorCase{"BitmapSetBitIsBlack", 0, 1, 1, {0x80}, {0, 0, 0, 255, 255, 255, 255, 255}},
        // Stored CMYK is 255 - ink: no cyan, full magenta, half yellow; black none, then full.
        ColorCase{"CmykWithoutProfile",
                  4,
                  4,
                  8,
                  {255, 255, 0, 0, 127, 127, 255, 0},
                  {255, 0, 127, 255, 0, 0, 0, 255}},
        ColorCase{"DuotoneIsGrey", 8, 1, 8, {30, 220}, {30, 30, 30, 255, 220, 220, 220, 255}},
        ColorCase{"MultichannelFirstChannelIsGrey",
                  7,
                  2,
                  8,
                  {77, 99, 1, 2},
                  {77, 77, 77, 255, 99, 99, 99, 255}},
        ColorCase{"Grayscale16",
                  1,
                  1,
                  16,
                  {0x80, 0x80, 0xFF, 0x7F},
                  {128, 128, 128, 255, 255, 255, 255, 255}}),
    [](const testing::TestParamInfo<ColorCase>& info) { return info.param.name; });

TEST(ReaderPixels, LayerWithEmptyBoundsHasNoPixels) {
    Document doc;
    Layer layer = rgbLayer("empty");
    // The bounds become empty, but the channels stay listed without samples, so the reader still
    // has entries to step over.
    layer.bottom = layer.right = 0;
    for (auto& entry : layer.channels)
        entry.second = rawChannel({});
    doc.layers = {layer};
    auto document = open(build(doc));
    EXPECT_FALSE(document->decodeLayer(document->layers()[0]).pixels);
}

struct MaskCase {
    const char* name;
    Bytes maskRecord;
    Bytes maskSamples;         // for the 1x2 mask at left 1, top 0
    uint8_t expectedAlpha[4];  // 2x2 layer, row-major
};

// Each case has a 2 x 2 layer with red 200 and alpha 128 throughout, so a changed alpha can come
// only from the mask.
class ReaderMask : public testing::TestWithParam<MaskCase> {};

TEST_P(ReaderMask, MultipliesTransparencyByTheEnabledMask) {
    const MaskCase& c = GetParam();
    Document doc;
    Layer layer = rgbLayer("masked", 200, 128);
    layer.maskRecord = c.maskRecord;
    // Channel id -2 is the layer mask; its samples cover the mask's own rectangle and not the
    // layer's.
    layer.channels.push_back({-2, rawChannel(c.maskSamples)});
    doc.layers = {layer};
    auto document = open(build(doc));
    psd::Image image = document->decodeLayer(document->layers()[0]);
    ASSERT_TRUE(image.pixels);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(image.pixels[i * 4 + 3], c.expectedAlpha[i]) << "pixel " << i;
        EXPECT_EQ(image.pixels[i * 4], 200) << "colour stays as stored";
    }
}

// In the white case the lower right pixel has mask 51, so its alpha is 128 * 51 / 255 = 25.6,
// rounded to 26. The left column lies outside the mask and takes the default 255, which keeps it
// at 128.
INSTANTIATE_TEST_SUITE_P(
    Reader, ReaderMask,
    testing::Values(
        // Mask covers x = 1, rows 0 and 1; outside it the default colour (0 or 255) holds.
        MaskCase{"DefaultBlack", maskRecord(0, 1, 2, 2, 0, 0), {255, 0}, {0, 128, 0, 0}},
        MaskCase{"DefaultWhite", maskRecord(0, 1, 2, 2, 255, 0), {255, 51}, {128, 128, 128, 26}},
        MaskCase{"Disabled", maskRecord(0, 1, 2, 2, 0, 0x02), {0, 0}, {128, 128, 128, 128}},
        // "Hide all": no mask pixels, the default colour everywhere.
        MaskCase{"EmptyHidesAll", maskRecord(0, 0, 0, 0, 0, 0), {}, {0, 0, 0, 0}}),
    [](const testing::TestParamInfo<MaskCase>& info) { return info.param.name; });

// One grey row of `values` stored at 16 bits with ZIP prediction: deltas of 16-bit words.
Bytes predicted16(const std::vector<uint16_t>& values) {
    Bytes out;
    uint16_t previous = 0;
    for (uint16_t v : values) {
        // The difference wraps modulo 65536, so a falling row works too: 5 followed by 3 stores
        // 65534. The values 0, 32896, 65535 are stored as 0, 32896, 32639.
        put16(out, uint16_t(v - previous));
        previous = v;
    }
    return zlibCompress(out);
}

// At 32 bits the row's floats are split into byte planes, then byte-delta coded.
Bytes predicted32(const std::vector<float>& values) {
    size_t w = values.size();
    // Plane 0 holds the highest byte of every float and plane 3 the lowest. With three floats,
    // byte 2 of float 1 goes to 2 * 3 + 1 = 7. The row must hold at least one float for the loop
    // below.
    Bytes planar(4 * w);
    for (size_t x = 0; x < w; ++x) {
        uint32_t bits;
        std::memcpy(&bits, &values[x], 4);
        for (int b = 0; b < 4; ++b)
            planar[b * w + x] = uint8_t(bits >> (24 - 8 * b));
    }
    // Runs backwards so that each byte is reduced by its neighbour's original value; going
    // forwards would subtract a delta already written. The deltas carry on across the borders
    // between planes.
    for (size_t i = planar.size() - 1; i > 0; --i)
        planar[i] = uint8_t(planar[i] - planar[i - 1]);
    return zlibCompress(planar);
}

// Builds a 3 x 1 greyscale layer with a single channel and no transparency. The document is gone
// once this returns, so the image must hold its pixels by itself.
psd::Image decodeGrayRow(uint16_t depth, Bytes stored) {
    Document doc;
    doc.mode = 1;
    doc.channels = 1;
    doc.depth = depth;
    doc.width = 3;
    doc.height = 1;
    Layer layer;
    layer.bottom = 1;
    layer.right = 3;
    layer.channels = {{0, std::move(stored)}};
    doc.layers = {layer};
    Built built = build(doc);
    auto document = open(built);
    return document->decodeLayer(document->layers()[0]);
}

TEST(ReaderPixels, EightBitZipWithAndWithoutPrediction) {
    // Code 2 is plain ZIP and code 3 is ZIP with prediction. The deltas 5, 1, 1 add up to the same
    // 5, 6, 7, so both must give one result. Bytes 0, 4 and 8 are the reds of the three pixels.
    for (auto [compression, stored] : {std::pair<uint16_t, Bytes>{2, {5, 6, 7}}, {3, {5, 1, 1}}}) {
        psd::Image image = decodeGrayRow(8, channel(compression, zlibCompress(stored)));
        ASSERT_TRUE(image.pixels);
        EXPECT_EQ(image.pixels[0], 5) << "compression " << compression;
        EXPECT_EQ(image.pixels[4], 6) << "compression " << compression;
        EXPECT_EQ(image.pixels[8], 7) << "compression " << compression;
    }
}

TEST(ReaderPixels, SixteenBitZipPredictionScalesWithRounding) {
    psd::Image image = decodeGrayRow(16, channel(3, predicted16({0, 32896, 65535})));
    ASSERT_TRUE(image.pixels);
    // round(v * 255 / 65535): 32896 is exactly 128.
    EXPECT_EQ(image.pixels[0], 0);
    EXPECT_EQ(image.pixels[4], 128);
    EXPECT_EQ(image.pixels[8], 255);
}

TEST(ReaderPixels, ThirtyTwoBitZipPredictionIsSrgbEncoded) {
    psd::Image image = decodeGrayRow(32, channel(3, predicted32({0.0f, 0.21586f, 2.0f})));
    ASSERT_TRUE(image.pixels);
    EXPECT_EQ(image.pixels[0], 0);
    EXPECT_EQ(image.pixels[4], 128);  // linear 0.21586 is sRGB 128 / 255
    EXPECT_EQ(image.pixels[8], 255);  // clamped
    // The alpha of the third pixel: with no stored transparency the layer is opaque.
    EXPECT_EQ(image.pixels[11], 255);
}

TEST(ReaderPixels, PsbUsesWideChannelLengthsAndRowCounts) {
    Document doc;
    doc.psb = true;
    // Only the red channel is RLE. The others stay as the builder made them, so both kinds of
    // storage are read from one layer.
    Layer layer = rgbLayer("wide");
    // RLE at PSB: four-byte row counts.
    layer.channels[1].second = rleChannel(Bytes(4, 77), 2, true);
    doc.layers = {layer};
    auto document = open(build(doc));
    ASSERT_TRUE(document->isLargeDocument());
    psd::Image image = document->decodeLayer(document->layers()[0]);
    ASSERT_TRUE(image.pixels);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(image.pixels[i * 4], 77);
    // Green is stored after the RLE channel, so its value comes out right only if the lengths
    // before it were read at their full width.
    EXPECT_EQ(image.pixels[1], 100);
}

}  // namespace
