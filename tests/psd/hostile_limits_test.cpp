// Lengths, counts and sizes chosen to hurt: each document ends in a clean result or
// an error naming the problem, and refuses oversize claims before reserving memory
// for them. Worst time and peak memory over the set are printed, never asserted;
// TESSAPLY_HOSTILE_DUMP=DIR also writes each document there for psd-probe.
#include "tests/psd/reader_fixture.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>

namespace {

using namespace psd_fixture;

// Offset of the first `tag` (4 characters) after "8BIM" in the bytes.
size_t blockAt(const Bytes& bytes, const char* tag) {
    const char key[] = {'8', 'B', 'I', 'M', tag[0], tag[1], tag[2], tag[3]};
    auto at = std::search(bytes.begin(), bytes.end(), key, key + 8);
    return at == bytes.end() ? 0 : size_t(at - bytes.begin());
}

Document oneLayer(Layer layer, bool psb = false) {
    Document doc;
    doc.psb = psb;
    doc.layers = {std::move(layer)};
    return doc;
}

Layer sizedLayer(int32_t height, int32_t width, std::vector<std::pair<int16_t, Bytes>> channels) {
    Layer layer;
    layer.bottom = height;
    layer.right = width;
    layer.channels = std::move(channels);
    return layer;
}

// An RLE channel whose `rows` row counts each claim `count` bytes, then `body`.
Bytes rleClaiming(uint64_t rows, uint32_t count, bool psb, const Bytes& body) {
    Bytes data;
    for (uint64_t r = 0; r < rows; ++r)
        psb ? put32(data, count) : put16(data, count);
    append(data, body);
    return channel(1, data);
}

Bytes withLayerField(Document doc, size_t offsetInRecord, uint32_t value) {
    Built built = build(doc);
    setBytes32(built.bytes, built.layerRecords + offsetInRecord, value);
    return built.bytes;
}

// Offsets within a PSD layer record with one channel: bounds, count, the channel
// (id, length), blend signature and key, four flag bytes, then the extra data.
constexpr size_t kExtraLength = 16 + 2 + 6 + 8 + 4;
constexpr size_t kMaskLength = kExtraLength + 4;
constexpr size_t kBlendingRangesLength = kMaskLength + 4;

Bytes manyLayers(int count, std::function<Layer(int)> make) {
    Document doc;
    for (int i = 0; i < count; ++i)
        doc.layers.push_back(make(i));
    return build(doc).bytes;
}

Layer emptyLayer(int section) {
    Layer layer;
    layer.name = "";
    layer.bottom = layer.right = 0;
    layer.section = section;
    return layer;
}

struct HostileCase {
    const char* name;
    std::function<Bytes()> make;
    const char* expected;  // part of the message; "" when it must open and decode cleanly
};

const HostileCase kCases[] = {
    // Lengths pointing past the end.
    {"ColorModeDataLengthPastTheEnd",
     [] {
         Built b = build(Document{});
         setBytes32(b.bytes, b.colorModeData, 0xFFFFFFF0);
         return b.bytes;
     },
     "truncated colour mode data"},
    {"ResourcesLengthPastTheEnd",
     [] {
         Built b = build(Document{});
         setBytes32(b.bytes, b.resources, 0x80000000);
         return b.bytes;
     },
     "truncated image resources"},
    {"LayerAndMaskLengthPastTheEnd",
     [] {
         Built b = build(oneLayer(rgbLayer("a")));
         setBytes32(b.bytes, b.layerInfo - 4, 0xFFFFFFFF);
         return b.bytes;
     },
     "truncated layer and mask information"},
    {"LayerInfoLengthPastTheSection",
     [] {
         Built b = build(oneLayer(rgbLayer("a")));
         setBytes32(b.bytes, b.layerInfo, 0x7FFFFFFF);
         return b.bytes;
     },
     "truncated layer info"},
    {"ExtraDataLengthPastTheRecords",
     [] {
         return withLayerField(oneLayer(sizedLayer(2, 2, {{0, rawChannel(Bytes(4, 1))}})),
                               kExtraLength, 0xFFFFFF00);
     },
     "layer records: length runs past the end"},
    {"MaskLengthPastTheExtraData",
     [] {
         return withLayerField(oneLayer(sizedLayer(2, 2, {{0, rawChannel(Bytes(4, 1))}})),
                               kMaskLength, 0x10000);
     },
     "layer records: length runs past the end"},
    {"BlendingRangesPastTheExtraData",
     [] {
         return withLayerField(oneLayer(sizedLayer(2, 2, {{0, rawChannel(Bytes(4, 1))}})),
                               kBlendingRangesLength, 0x7FFFFFFF);
     },
     "truncated layer records"},
    {"TaggedBlockLengthPastItsRecord",
     [] {
         Layer layer = rgbLayer("a");
         layer.unicodeName = "named";
         Bytes bytes = build(oneLayer(layer)).bytes;
         setBytes32(bytes, blockAt(bytes, "luni") + 8, 0xFFFFFFF0);
         return bytes;
     },
     "layer records: length runs past the end"},
    {"UnicodeNameClaimingTwoBillionUnits",
     [] {
         Layer layer = rgbLayer("a");
         layer.unicodeName = "named";
         Bytes bytes = build(oneLayer(layer)).bytes;
         setBytes32(bytes, blockAt(bytes, "luni") + 12, 0x7FFFFFFF);
         return bytes;
     },
     ""},
    {"Lr16LengthPastTheSection",
     [] {
         Document doc;
         doc.depth = 16;
         doc.layers = {sizedLayer(1, 1, {{0, rawChannel({1, 2})}})};
         doc.layersInLr16 = true;
         Built b = build(doc);
         setBytes32(b.bytes, blockAt(b.bytes, "Lr16") + 8, 0x7FFFFFF0);
         return b.bytes;
     },
     "length runs past the end"},
    {"LayerCountPastTheFile",
     [] {
         Built b = build(oneLayer(rgbLayer("a")));
         b.bytes[b.layerInfo + 4] = 0x7F;
         return b.bytes;
     },
     "truncated layer records"},
    {"ChannelLengthsAddingUpPastTheEnd",
     [] {
         Layer layer = rgbLayer("a");
         for (int i = 0; i < 40; ++i)
             layer.channels.push_back({int16_t(3 + i), rawChannel(Bytes(4, 1))});
         Built b = build(oneLayer(layer));
         setBytes32(b.bytes, b.layerRecords + 16 + 2 + 6 * 43 + 2, 0xFFFFFFFF);
         return b.bytes;
     },
     "truncated channel data"},
    {"PsbRowCountsPastTheData",
     [] {
         return build(oneLayer(sizedLayer(2, 2, {{0, rleClaiming(2, 0xFFFFFFFF, true, {1, 5, 5})}}),
                               true))
             .bytes;
     },
     "truncated RLE channel data"},

    // Sizes past the format's limits or past what the file could hold.
    {"LayerBoundsOverThePsbLimit",
     [] { return build(oneLayer(sizedLayer(1, 300001, {}), true)).bytes; },
     "over the limit of 300000"},
    {"LayerBoundsSpanningTheWholeIntRange",
     [] {
         Layer l = sizedLayer(INT32_MAX, 1, {});
         l.top = INT32_MIN;
         return build(oneLayer(l)).bytes;
     },
     "over the limit of 30000"},
    {"MaskOverThePsdLimit",
     [] {
         Layer layer = rgbLayer("a");
         layer.maskRecord = maskRecord(0, -20000, 1, 20000, 0, 0);
         return build(oneLayer(layer)).bytes;
     },
     "has mask 40000x1 over the limit"},
    {"TinyZipClaimingTheLargestPsbLayer",
     [] {
         return build(oneLayer(
                          sizedLayer(300000, 300000, {{0, channel(2, zlibCompress(Bytes(64, 0)))}}),
                          true))
             .bytes;
     },
     "ZIP data too short for the channel size"},
    {"TinyRleClaimingTheLargestPsdLayer",
     [] {
         return build(oneLayer(sizedLayer(30000, 30000,
                                          {{0, rleClaiming(30000, 470, false, {0x81, 0})}})))
             .bytes;
     },
     "truncated RLE channel data"},
    {"RleRowCountsTooSmallForTheWidth",
     [] {
         return build(oneLayer(sizedLayer(30000, 30000,
                                          {{0, rleClaiming(30000, 2, false, Bytes(60000, 0x81))}})))
             .bytes;
     },
     "RLE data: row shorter than the layer is wide"},
    {"TinyRawClaimingTheLargestPsdLayer",
     [] {
         return build(oneLayer(sizedLayer(30000, 30000, {{0, rawChannel(Bytes(16, 1))}}))).bytes;
     },
     "truncated raw channel data"},
    {"TinyZipClaimingTheLargestMergedImage",
     [] {
         Document doc;
         doc.width = doc.height = 30000;
         doc.merged = channel(2, zlibCompress(Bytes(64, 0)));
         return build(doc).bytes;
     },
     "ZIP data too short for the channel size"},
    {"ZipBombOfSixtyFourMegabytes",
     [] {
         return build(oneLayer(
                          sizedLayer(64, 64, {{0, channel(3, zlibCompress(Bytes(64 << 20, 0)))}})))
             .bytes;
     },
     "ZIP data inflates past the channel size"},
    {"RleRowOfNoOpPacketsOnly",
     [] {
         return build(oneLayer(sizedLayer(1, 2, {{0, rleClaiming(1, 6, false, Bytes(6, 0x80))}})))
             .bytes;
     },
     "RLE data: row shorter than the layer is wide"},

    // Groups nested without end, or never balanced.
    {"TenThousandNestedGroups", [] { return manyLayers(10000, [](int) { return emptyLayer(3); }); },
     "groups nested deeper than 256"},
    {"TenThousandGroupsWithoutDividers",
     [] { return manyLayers(10000, [](int) { return emptyLayer(1); }); }, ""},
    {"NestedAsDeepAsAllowedThenClosed",
     [] { return manyLayers(512, [](int i) { return emptyLayer(i < 256 ? 3 : 2); }); }, ""},

    // Layer counts: the largest a file can hold, and 0xFFFF, which the signed count
    // reads as one layer with a transparent merged image.
    {"ThirtyTwoThousandLayers",
     [] { return manyLayers(32767, [](int) {
              return sizedLayer(1, 1, {{0, rawChannel({9})}});
          }); },
     ""},
    {"NegativeCountOfThirtyTwoThousandLayers",
     [] { return manyLayers(32768, [](int) { return emptyLayer(-1); }); }, ""},
    {"LayerCountFFFF",
     [] {
         Built b = build(oneLayer(rgbLayer("a")));
         b.bytes[b.layerInfo + 4] = b.bytes[b.layerInfo + 5] = 0xFF;
         return b.bytes;
     },
     ""},
};

struct Worst {
    double milliseconds = 0;
    std::string name;
};

class HostileLimits : public testing::TestWithParam<HostileCase> {
public:
    static void TearDownTestSuite() {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("hostile set: worst %.1f ms (%s); test process peak memory %ld KB\n",
                    worst().milliseconds, worst().name.c_str(), usage.ru_maxrss);
    }
    static Worst& worst() {
        static Worst w;
        return w;
    }
};

void dumpIfAsked(const char* name, const Bytes& bytes) {
    const char* dir = std::getenv("TESSAPLY_HOSTILE_DUMP");
    if (!dir)
        return;
    std::ofstream out(std::string(dir) + "/" + name + ".psd", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST_P(HostileLimits, EndsCleanlyOrNamesTheProblem) {
    const HostileCase& c = GetParam();
    Bytes bytes = c.make();
    dumpIfAsked(c.name, bytes);
    auto start = std::chrono::steady_clock::now();
    Outcome outcome = openAndDecodeAll(bytes);
    double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (ms > worst().milliseconds)
        worst() = {ms, c.name};
    if (*c.expected == '\0')
        EXPECT_EQ(outcome.error, "");
    else
        EXPECT_NE(outcome.error.find(c.expected), std::string::npos)
            << "message: \"" << outcome.error << "\", expected it to contain \"" << c.expected
            << "\"";
}

INSTANTIATE_TEST_SUITE_P(Reader, HostileLimits, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<HostileCase>& info) {
                             return info.param.name;
                         });

TEST(ReaderHostileCounts, LargestLayerCountOpensEveryRecord) {
    Bytes bytes = manyLayers(32767, [](int i) {
        return sizedLayer(1, 1, {{0, rawChannel({uint8_t(i)})}});
    });
    auto doc = psd::Document::openMemory(bytes.data(), bytes.size());
    ASSERT_EQ(doc->layers().size(), 32767u);
    psd::Image last = doc->decodeLayer(doc->layers().front());  // topmost: the last record
    ASSERT_TRUE(last.pixels);
    EXPECT_EQ(last.pixels[0], uint8_t(32766));
}

TEST(ReaderHostileCounts, CountFFFFIsOneLayer) {
    Built b = build(oneLayer(rgbLayer("only")));
    b.bytes[b.layerInfo + 4] = b.bytes[b.layerInfo + 5] = 0xFF;
    auto doc = psd::Document::openMemory(b.bytes.data(), b.bytes.size());
    ASSERT_EQ(doc->layers().size(), 1u);
    EXPECT_EQ(doc->layers()[0].name, "only");
}

// Pascal names of every length, with MacRoman bytes above 0x7F, survive as UTF-8.
TEST(ReaderHostileNames, PascalNamesOfEveryLength) {
    for (int length = 0; length <= 255; ++length) {
        std::string name(size_t(length), 'n');
        if (length > 0)
            name.back() = char(0xA5);  // MacRoman bullet
        Layer layer = rgbLayer(name);
        Built built = build(oneLayer(layer));
        auto doc = psd::Document::openMemory(built.bytes.data(), built.bytes.size());
        std::string expected(size_t(std::max(length - 1, 0)), 'n');
        if (length > 0)
            expected += "\u2022";
        EXPECT_EQ(doc->layers().at(0).name, expected) << "length " << length;
        EXPECT_TRUE(doc->decodeLayer(doc->layers()[0]).pixels) << "length " << length;
    }
}

TEST(ReaderHostileNames, UnicodeNameKeepsWhatTheBlockHolds) {
    struct Case {
        uint32_t claimedUnits;
        const char* expected;
    } cases[] = {{0x7FFFFFFF, "named"}, {3, "nam"}, {0, ""}};
    for (const Case& c : cases) {
        Layer layer = rgbLayer("pascal");
        layer.unicodeName = "named";
        Bytes bytes = build(oneLayer(layer)).bytes;
        setBytes32(bytes, blockAt(bytes, "luni") + 12, c.claimedUnits);
        auto doc = psd::Document::openMemory(bytes.data(), bytes.size());
        EXPECT_EQ(doc->layers().at(0).name, c.expected) << "claimed " << c.claimedUnits;
    }
}

}  // namespace

namespace {

// A Bitmap document's layer channels are all 1-bit, transparency included: eight
// pixels to a byte, rows padded to whole bytes.
TEST(ReaderHostileDepth, BitmapLayerTransparencyIsOneBitLikeItsColour) {
    Document doc;
    doc.mode = 0;
    doc.depth = 1;
    doc.channels = 1;
    doc.width = 10;
    doc.height = 2;
    doc.layers = {sizedLayer(
        2, 10,
        {{-1, rawChannel({0xF0, 0x00, 0x00, 0xC0})}, {0, rawChannel({0x80, 0x00, 0xFF, 0xC0})}})};
    Built built = build(doc);
    auto opened = psd::Document::openMemory(built.bytes.data(), built.bytes.size());
    psd::Image image = opened->decodeLayer(opened->layers().at(0));
    ASSERT_TRUE(image.pixels);
    std::string grey, alpha;
    for (int i = 0; i < 20; ++i) {
        grey += image.pixels[4 * i] == 0 ? '#' : '.';
        alpha += image.pixels[4 * i + 3] == 0 ? '-' : 'o';
    }
    EXPECT_EQ(grey, "#.........##########");
    EXPECT_EQ(alpha, "----oooooooooooooo--");
}

}  // namespace
