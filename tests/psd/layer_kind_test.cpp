// Every layer kind from the tagged blocks of builder-made records, the order
// the blocks are weighed in when a record holds several, and the kinds'
// manifest names.
#include "psd/read/layer_kind.h"
#include "tests/psd/reader_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace psd_fixture;
using psd::LayerKind;

struct KindCase {
    const char* name;
    // Chooses both the record and the document around it: a group needs a divider, a layer gets a
    // plain neighbour.
    bool group;
    std::vector<std::string> keys;  // the record's further blocks, in order
    LayerKind kind;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// KindCase. A failing case then prints its name instead of its raw bytes.
void PrintTo(const KindCase& c, std::ostream* out) { *out << c.name; }

class LayerKinds : public testing::TestWithParam<KindCase> {};

// The blocks' contents are never read: four bytes each do.
TEST_P(LayerKinds, FromTheRecordsBlocks) {
    const KindCase& c = GetParam();
    Layer record = c.group ? groupRecord("record") : rgbLayer("record");
    for (const std::string& key : c.keys)
        record.blocks.push_back({key, Bytes(4, 0)});
    Document doc;
    // The builder lists layers from the bottom up while the opened document gives the topmost
    // first. The record under test is therefore built last and read back as front(), and "below"
    // comes out as back().
    doc.layers = c.group ? std::vector<Layer>{divider(), record}
                         : std::vector<Layer>{rgbLayer("below"), record};
    const Built built = build(doc);
    auto opened = psd::Document::openMemory(built.bytes.data(), built.bytes.size());
    // Stops the case here if the record was not read as the group or layer intended, because its
    // kind would then say nothing about the blocks.
    ASSERT_EQ(opened->layers().front().isGroup, c.group);
    EXPECT_EQ(psd::kindOf(*opened, opened->layers().front()), c.kind);
    if (!c.group) {  // the plain layer beside it stays a pixel layer
        EXPECT_EQ(psd::kindOf(*opened, opened->layers().back()), LayerKind::Pixel);
    }
}

// Cases with several blocks fix which one wins, whatever their order. Being a group comes first:
// 'TySh' leaves it a group, and 'artb' counts only there. On a layer, text beats a placed object,
// which beats fills and vector data, and a fill beats an adjustment: {"levl", "SoCo"} gives Fill.
// A fill with vector data beside it becomes a Shape. Case names become test names, so they must be
// unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Reader, LayerKinds,
    testing::Values(
        KindCase{"Pixel", false, {}, LayerKind::Pixel},
        KindCase{"PixelWithEffects", false, {"lfx2", "lyid"}, LayerKind::Pixel},
        // A vector mask over pixels makes no shape: there is nothing to fill it.
        KindCase{"PixelWithVectorMask", false, {"vmsk", "vogk"}, LayerKind::Pixel},
        KindCase{"ArtboardBlockOnALayer", false, {"artb"}, LayerKind::Pixel},
        KindCase{"Group", true, {}, LayerKind::Group},
        KindCase{"GroupWithTypeBlock", true, {"TySh"}, LayerKind::Group},
        KindCase{"ArtboardArtb", true, {"artb"}, LayerKind::Artboard},
        KindCase{"ArtboardArtd", true, {"lyid", "artd"}, LayerKind::Artboard},
        KindCase{"ArtboardAbdd", true, {"abdd"}, LayerKind::Artboard},
        KindCase{"Text", false, {"TySh"}, LayerKind::Text},
        KindCase{"TextOverPlacedAndFill", false, {"SoLd", "SoCo", "TySh"}, LayerKind::Text},
        KindCase{"SmartObjectSoLd", false, {"SoLd"}, LayerKind::SmartObject},
        KindCase{"SmartObjectLinked", false, {"SoLE"}, LayerKind::SmartObject},
        KindCase{"SmartObjectOlderForm", false, {"PlLd"}, LayerKind::SmartObject},
        KindCase{"SmartObjectWithVectorMaskAndFill",
                 false,
                 {"vmsk", "SoCo", "PlLd", "SoLd"},
                 LayerKind::SmartObject},
        KindCase{"FillSolid", false, {"SoCo"}, LayerKind::Fill},
        KindCase{"FillGradient", false, {"GdFl"}, LayerKind::Fill},
        KindCase{"FillPattern", false, {"PtFl"}, LayerKind::Fill},
        KindCase{"FillOverAdjustment", false, {"levl", "SoCo"}, LayerKind::Fill},
        KindCase{"ShapeVectorMask", false, {"SoCo", "vmsk"}, LayerKind::Shape},
        KindCase{"ShapeVectorMaskSetting", false, {"vsms", "GdFl"}, LayerKind::Shape},
        KindCase{"ShapeStrokeContent", false, {"PtFl", "vscg"}, LayerKind::Shape},
        // A stroked shape as the editor stores it: its fill only in 'vscg'.
        KindCase{"ShapeFillInStrokeContent",
                 false,
                 {"vscg", "vsms", "vogk", "lyid", "vstk"},
                 LayerKind::Shape},
        KindCase{"TextOverStrokeContent", false, {"vscg", "vsms", "TySh"}, LayerKind::Text},
        KindCase{"ShapeStroke", false, {"vstk", "SoCo"}, LayerKind::Shape},
        KindCase{"ShapeOrigination", false, {"SoCo", "vogk"}, LayerKind::Shape},
        KindCase{"AdjustmentLevels", false, {"levl"}, LayerKind::Adjustment},
        KindCase{"AdjustmentOldBrightness", false, {"brit"}, LayerKind::Adjustment},
        KindCase{"AdjustmentBrightness", false, {"brit", "CgEd"}, LayerKind::Adjustment},
        KindCase{"AdjustmentOldHueSaturation", false, {"hue "}, LayerKind::Adjustment},
        KindCase{"AdjustmentLookup", false, {"clrL"}, LayerKind::Adjustment},
        KindCase{"AdjustmentWithVectorMask", false, {"curv", "vmsk"}, LayerKind::Adjustment}),
    [](const testing::TestParamInfo<KindCase>& info) { return info.param.name; });

// A document built without layers still opens with one node standing for the merged image. Being a
// plain TEST, this runs under LayerKinds, apart from the parametrised Reader/LayerKinds.
TEST(LayerKinds, MergedImageStandInIsPixels) {
    const Built built = build(Document{});
    auto doc = psd::Document::openMemory(built.bytes.data(), built.bytes.size());
    ASSERT_EQ(doc->layers().size(), 1u);
    EXPECT_EQ(psd::kindOf(*doc, doc->layers()[0]), LayerKind::Pixel);
}

TEST(LayerKinds, LayerOfAnotherDocumentIsRefused) {
    Document one;
    one.layers = {rgbLayer("only")};
    const Built built = build(one);
    auto doc = psd::Document::openMemory(built.bytes.data(), built.bytes.size());
    psd::LayerNode foreign;
    // The document has a single record, so 0 is the only valid index and 1 is the first past the
    // end.
    foreign.recordIndex = 1;
    EXPECT_THROW(psd::kindOf(*doc, foreign), psd::Error);
    // The merged image marker is no ordinary index: it is accepted only where the document has no
    // records, as in the test above, and must throw here.
    foreign.recordIndex = psd::kMergedImageRecord;  // this document has records
    EXPECT_THROW(psd::kindOf(*doc, foreign), psd::Error);
}

TEST(LayerKinds, ManifestNamesAndBack) {
    const std::pair<LayerKind, const char*> names[] = {
        {LayerKind::Pixel, "pixel"},       {LayerKind::Group, "group"},
        {LayerKind::Artboard, "artboard"}, {LayerKind::Text, "text"},
        {LayerKind::Shape, "shape"},       {LayerKind::SmartObject, "smartObject"},
        {LayerKind::Fill, "fill"},         {LayerKind::Adjustment, "adjustment"},
    };
    // Each pair is checked in both directions, so a kind written to a manifest reads back as
    // itself.
    for (const auto& [kind, name] : names) {
        EXPECT_EQ(psd::layerKindName(kind), name);
        EXPECT_EQ(psd::parseLayerKind(name), kind) << name;
    }
    // Names match exactly: a different case, a hyphen, a trailing space or an empty string gives
    // nullopt, not an exception or a nearest guess.
    for (const char* wrong : {"", "Pixel", "smartobject", "smart-object", "type", "pixel "})
        EXPECT_EQ(psd::parseLayerKind(wrong), std::nullopt) << '"' << wrong << '"';
}

}  // namespace
