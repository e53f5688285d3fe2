// Damaged documents must end in a psd::Error that says what is wrong, never in a
// crash or a huge allocation.
#include "tests/psd/reader_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace psd_fixture;

// The intact starting point for most damage cases. Each case cuts it at an offset that the builder
// recorded, or overwrites a single field.
Document oneLayerDocument() {
    Document doc;
    doc.colorModeData = Bytes(16, 0);  // ignored for RGB, but gives the section a body
    doc.layers = {rgbLayer("only")};
    return doc;
}

// The error message of opening and decoding the bytes, or "" if none.
std::string openAndDecode(const Bytes& bytes) { return openAndDecodeAll(bytes).error; }

// The document comes from a function, so it is built when its own test runs and not while the
// table is set up. The name becomes part of the test's name and must be unique, with only letters,
// digits and underscores.
struct DamageCase {
    const char* name;
    std::function<Bytes()> make;
    const char* expected;  // part of the message
};

class ReaderDamage : public testing::TestWithParam<DamageCase> {};

TEST_P(ReaderDamage, ThrowsErrorNamingTheProblem) {
    const DamageCase& c = GetParam();
    std::string message = openAndDecode(c.make());
    // A document that opens without an error gives an empty message, which contains none of the
    // expected texts, so it fails here too.
    EXPECT_NE(message.find(c.expected), std::string::npos)
        << "message: \"" << message << "\", expected it to contain \"" << c.expected << "\"";
}

// Keeps the first `at` bytes; `at` must not be larger than the built document.
Bytes cut(const Built& built, size_t at) {
    return Bytes(built.bytes.begin(), built.bytes.begin() + at);
}

// The layer has the single channel 0, and its bounds set how many samples the stored bytes must
// yield. The stored bytes start with the compression code, so a case can pair any code with any
// data.
Bytes layerWithChannel(int32_t bottom, int32_t right, Bytes stored) {
    Document doc;
    Layer layer;
    layer.bottom = bottom;
    layer.right = right;
    layer.channels = {{0, std::move(stored)}};
    doc.layers = {layer};
    return build(doc).bytes;
}

const DamageCase kDamageCases[] = {
    {"NotADocument",
     [] {
         // These 28 bytes are longer than the 26-byte PSD header, so it is the signature that gets
         // refused and not the length.
         return Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0,
                      0,   0,   0,   0,   0,   0,   0, 0, 0, 0, 0, 0, 0, 0};
     },
     "not a PSD or PSB document"},
    {"Empty", [] { return Bytes{}; }, "not a PSD or PSB document"},
    {"TruncatedHeader", [] { return cut(build(oneLayerDocument()), 20); }, "truncated header"},
    {"TruncatedColorModeData",
     [] {
         Built b = build(oneLayerDocument());
         // Skips the 4-byte section length, then keeps 8 of the 16 bytes of the body.
         return cut(b, b.colorModeData + 4 + 8);
     },
     "truncated colour mode data"},
    {"TruncatedResources",
     [] {
         Built b = build(oneLayerDocument());
         return cut(b, b.resources + 6);
     },
     "truncated image resources"},
    {"TruncatedLayerRecords",
     [] {
         Built b = build(oneLayerDocument());
         return cut(b, b.layerRecords + 10);
     },
     "truncated layer records"},
    {"TruncatedChannelData",
     [] {
         Built b = build(oneLayerDocument());
         return cut(b, b.channelData + 3);
     },
     "truncated channel data"},
    {"TruncatedMergedImage",
     [] {
         // Without layers the merged image is the only picture, so a short one is an error here.
         // The layered document further down accepts the same cut.
         Built b = build(Document{});
         return cut(b, b.mergedImage + 5);
     },
     "truncated merged image data"},
    {"ResourceLengthPastTheEnd",
     [] {
         Built b = build(oneLayerDocument());
         setBytes32(b.bytes, b.resources + 4 + 10, 0x7FFFFFFF);  // the resource's data size
         return b.bytes;
     },
     "image resources: length runs past the end"},
    {"ChannelLengthPastTheEnd",
     [] {
         Built b = build(oneLayerDocument());
         // The channel's length follows 16 bytes of bounds, a 2-byte channel count and a 2-byte
         // channel id. The claimed 256 MiB must be checked against the bytes present.
         setBytes32(b.bytes, b.layerRecords + 16 + 2 + 2, 0x10000000);  // first channel's length
         return b.bytes;
     },
     "truncated channel data"},
    {"WidthOverThePsdLimit",
     [] {
         Document d;
         // One over the limit. PSB allows ten times as much, which the next case exceeds by one in
         // the other direction.
         d.width = 30001;
         return build(d).bytes;
     },
     "outside 1..30000"},
    {"HeightOverThePsbLimit",
     [] {
         Document d;
         d.psb = true;
         d.height = 300001;
         return build(d).bytes;
     },
     "outside 1..300000"},
    {"LayerBoundsOverTheLimit",
     [] {
         Document d = oneLayerDocument();
         // Only the layer is too wide while the document keeps its valid size, so the header check
         // cannot be what reports it.
         d.layers[0].right = 40000;
         return build(d).bytes;
     },
     "layer 0 has bounds 40000x2 over the limit of 30000"},
    {"TooManyChannels",
     [] {
         Document d;
         // The format allows up to 56 channels.
         d.channels = 57;
         return build(d).bytes;
     },
     "channel count 57"},
    {"UnsupportedDepth",
     [] {
         Document d;
         d.depth = 12;
         return build(d).bytes;
     },
     "unsupported depth 12"},
    {"RleRowOverrun",
     // Row counts of 3 bytes each; each row is a literal run of 3 for a 2 pixel row.
     [] {
         return layerWithChannel(2, 2, channel(1, {0, 4, 0, 4, 2, 9, 9, 9, 2, 9, 9, 9}));
     },
     "RLE data: row longer than the layer is wide"},
    {"RleRowShort",
     [] {
         // Both rows claim 2 bytes, and in each the 0 starts a literal run of one sample: 1 pixel
         // where the row needs 2.
         return layerWithChannel(2, 2, channel(1, {0, 2, 0, 2, 0, 9, 0, 9}));
     },
     "RLE data: row shorter"},
    {"RleCountsPastTheData",
     [] {
         // The first row claims 200 bytes, but only 3 follow the two row counts.
         return layerWithChannel(2, 2, channel(1, {0, 200, 0, 2, 1, 9, 9}));
     },
     "truncated RLE channel data"},
    {"ZipBomb", [] { return layerWithChannel(2, 2, channel(2, zlibCompress(Bytes(1 << 20, 0)))); },
     "ZIP data inflates past the channel size"},
    {"ZipClaimingAHugeLayer",
     [] { return layerWithChannel(30000, 30000, channel(2, zlibCompress(Bytes(64, 0)))); },
     "ZIP data too short for the channel size"},
    {"ZipDamaged",
     [] {
         // The first two bytes are a valid zlib header, so the damage is met in the compressed
         // data behind it.
         return layerWithChannel(2, 2, channel(2, {0x78, 0x9c, 0xff, 0xff, 0xff}));
     },
     "damaged ZIP data"},
    {"ZipShort", [] { return layerWithChannel(2, 2, channel(2, zlibCompress(Bytes(3, 7)))); },
     "ZIP data shorter than the channel size"},
    {"UnknownCompression", [] { return layerWithChannel(2, 2, channel(9, Bytes(4, 0))); },
     "unknown compression 9"},
};

INSTANTIATE_TEST_SUITE_P(Reader, ReaderDamage, testing::ValuesIn(kDamageCases),
                         [](const testing::TestParamInfo<DamageCase>& info) {
                             return info.param.name;
                         });

TEST(ReaderErrors, MissingFileSaysItCannotBeOpened) {
    try {
        // If this does not throw, FAIL ends the test. An exception of another type is not caught
        // below and fails it as well.
        psd::Document::openFile("/nonexistent/folder/missing.psd");
        FAIL() << "opened a missing file";
    } catch (const psd::Error& error) {
        EXPECT_NE(std::string(error.what()).find("cannot open"), std::string::npos) << error.what();
    }
}

TEST(ReaderErrors, TruncatedMergedImageDoesNotStopALayeredDocument) {
    // Some writers leave the merged image short; the layers are all that is needed.
    Built b = build(oneLayerDocument());
    // The same offset that is an error for a document without layers.
    Bytes bytes = cut(b, b.mergedImage + 5);
    EXPECT_EQ(openAndDecode(bytes), "");
}

TEST(ReaderErrors, CutAnywhereBeforeTheMergedImageIsAnError) {
    Document doc = oneLayerDocument();
    doc.layers.push_back(rgbLayer("second"));
    // Two rows of 3 bytes, each a literal run of 2 samples: 5, 5 and then 6, 6. With it the cuts
    // below also fall inside row counts and RLE data, not just raw samples.
    doc.layers.back().channels[1].second = channel(1, {0, 3, 0, 3, 1, 5, 5, 1, 6, 6});
    Built b = build(doc);
    // The whole document has to open first; otherwise the errors below would prove nothing about
    // the cuts.
    ASSERT_EQ(openAndDecode(b.bytes), "");
    // Starts from no bytes at all and stops short of the merged image, because from there on the
    // layers are complete.
    for (size_t size = 0; size < b.mergedImage; ++size) {
        Bytes bytes = cut(b, size);
        EXPECT_NE(openAndDecode(bytes), "") << "cut at " << size << " of " << b.bytes.size();
    }
}

}  // namespace
