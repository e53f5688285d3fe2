// Half-downloaded documents: every variant of the layout, cut at every byte, must end
// in a clean result or an error that says what is missing, never in a crash. The
// reader's error test cuts one plain document; these add the layouts it does not have.
#include "tests/psd/reader_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace psd_fixture;

// Every kind of block the reader walks: a group, RLE and ZIP channels, a mask with
// pixels, a Unicode name.
Document richDocument(bool psb) {
    Document doc;
    doc.psb = psb;
    doc.colorModeData = Bytes(6, 1);
    Layer rle = rgbLayer("rle");
    rle.channels[1].second = rleChannel({7, 7, 8, 8}, 2, psb);
    Layer zip = rgbLayer("zip");
    zip.channels[2].second = channel(2, zlibCompress(Bytes(4, 90)));
    zip.channels.push_back({-2, rawChannel(Bytes(4, 128))});
    zip.maskRecord = maskRecord(0, 0, 2, 2, 255, 0);
    zip.unicodeName = "zip named in UTF-16";
    doc.layers = {divider(), rle, zip, groupRecord("group", 1)};
    return doc;
}

// Kept in an 'Lr16' block, as Photoshop stores 16-bit documents.
Document sixteenBitDocument() {
    Document doc;
    doc.depth = 16;
    Layer layer = rgbLayer("sixteen");
    for (auto& [id, stored] : layer.channels)
        stored = rawChannel(Bytes(8, 0x80));
    doc.layers = {layer};
    doc.layersInLr16 = true;
    return doc;
}

struct Variant {
    const char* name;
    std::function<Built()> make;
    int layersWithPixels;
};

const Variant kLayered[] = {
    {"Psd", [] { return build(richDocument(false)); }, 2},
    {"Psb", [] { return build(richDocument(true)); }, 2},
    {"SixteenBitInLr16", [] { return build(sixteenBitDocument()); }, 1},
};

const Variant kWithoutLayers[] = {
    {"CmykWithoutLayers",
     [] {
         Document doc;
         doc.mode = 4;
         doc.channels = 5;
         Bytes planes;  // each row one value repeated: 1 1, 2 2, ... 10 10
         for (uint8_t value = 1; value <= 10; ++value)
             planes.insert(planes.end(), 2, value);
         doc.merged = rleChannel(planes, 2, false);
         return build(doc);
     },
     1},
};

class HostileTruncation : public testing::TestWithParam<Variant> {};
class HostileTruncationOfLayers : public testing::TestWithParam<Variant> {};

TEST_P(HostileTruncation, WholeDocumentDecodes) {
    Outcome outcome = openAndDecodeAll(GetParam().make().bytes);
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.decoded, GetParam().layersWithPixels);
}

// A cut leaves something the reader needs missing, so it must say so; the merged
// image of a layered document is optional, so cuts there may still open.
TEST_P(HostileTruncation, EveryCutIsAnErrorNamingWhatIsMissing) {
    Built built = GetParam().make();
    bool layered = built.channelData > built.layerRecords;
    size_t required = layered ? built.mergedImage : built.bytes.size();
    for (size_t size = 0; size < required; ++size) {
        Bytes bytes(built.bytes.begin(), built.bytes.begin() + size);
        Outcome outcome = openAndDecodeAll(bytes);
        bool named = outcome.error.find("truncated") != std::string::npos ||
                     outcome.error.find("past the end") != std::string::npos ||
                     outcome.error.find("not a PSD or PSB") != std::string::npos ||
                     outcome.error.find("shorter than") != std::string::npos;
        EXPECT_TRUE(named) << "cut at " << size << " of " << built.bytes.size() << ": \""
                           << outcome.error << "\"";
    }
}

TEST_P(HostileTruncationOfLayers, CutsInTheMergedImageKeepTheLayers) {
    Built built = GetParam().make();
    for (size_t size = built.mergedImage; size < built.bytes.size(); ++size) {
        Outcome outcome = openAndDecodeAll(Bytes(built.bytes.begin(), built.bytes.begin() + size));
        EXPECT_EQ(outcome.error, "") << "cut at " << size;
        EXPECT_EQ(outcome.decoded, GetParam().layersWithPixels) << "cut at " << size;
    }
}

std::string variantName(const testing::TestParamInfo<Variant>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(ReaderLayered, HostileTruncation, testing::ValuesIn(kLayered),
                         variantName);
INSTANTIATE_TEST_SUITE_P(ReaderWithoutLayers, HostileTruncation, testing::ValuesIn(kWithoutLayers),
                         variantName);
INSTANTIATE_TEST_SUITE_P(Reader, HostileTruncationOfLayers, testing::ValuesIn(kLayered),
                         variantName);

}  // namespace
