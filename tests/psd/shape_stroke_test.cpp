// A shape's own stroke as its 'vstk' block stores it: read where it can be
// drawn over what is clipped to the shape, refused where it is drawn otherwise.
#include "psd/render/effects/shape_stroke.h"
#include "psd/read/descriptor.h"
#include "psd/render/effects/effect_table.h"
#include "tests/psd/descriptor_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

using descriptor_bytes::Bytes;

struct StrokeSettings {
    const char* alignment = "strokeStyleAlignInside";
    const char* widthUnit = "#Pxl";
    double width = 3;
    bool dashed = false;
    bool solid = true;
};

std::vector<uint8_t> strokeBlock(const StrokeSettings& s) {
    Bytes content;
    if (s.solid)
        content.header("solidColorLayer", 1)
            .key("Clr ")
            .tag("Objc")
            .append(descriptor_bytes::colour(255, 0, 0));
    else
        content.header("gradientLayer", 1).key("Angl").tag("UntF").tag("#Ang").f64(90);
    Bytes d;
    d.u32(16).header("strokeStyle", 6);
    d.key("strokeEnabled").tag("bool").u8(1);
    d.key("strokeStyleLineWidth").tag("UntF").tag(s.widthUnit).f64(s.width);
    d.key("strokeStyleLineAlignment").tag("enum").key("strokeStyleLineAlignment").key(s.alignment);
    d.key("strokeStyleLineDashSet").tag("VlLs").u32(s.dashed ? 2 : 0);
    if (s.dashed)
        d.tag("UntF").tag("#Nne").f64(4).tag("UntF").tag("#Nne").f64(2);
    d.key("strokeStyleOpacity").tag("UntF").tag("#Prc").f64(50);
    d.key("strokeStyleContent").tag("Objc").append(content);
    return d.data;
}

std::optional<psd::Stroke> strokeIn(const std::vector<uint8_t>& block) {
    return psd::shapeStrokeFrom(psd::readVersionedDescriptor(block.data(), block.size()));
}

const psd::EffectKind& shapeStrokeKind() {
    for (const psd::EffectKind& kind : psd::effectKinds())
        if (kind.drawn == psd::DrawnOn::ClippingBase)
            return kind;
    throw std::logic_error("no kind drawn over clipped layers");
}

// The sides drawn over what is clipped to a record holding `block` as its
// 'vstk'.
size_t sidesOver(const std::vector<uint8_t>& block) {
    psd::DocumentData doc;
    doc.bytes = block.data();
    doc.size = block.size();
    psd::LayerRecord record;
    record.blocks.push_back({"vstk", 0, block.size()});
    return psd::effectsOverClipped(doc, record, shapeStrokeKind()).size();
}

TEST(ShapeStroke, ReadWithItsPlaceWidthColourAndOpacity) {
    const std::optional<psd::Stroke> inside = strokeIn(strokeBlock({}));
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->position, psd::StrokePosition::Inside);
    EXPECT_DOUBLE_EQ(inside->size, 3);
    EXPECT_FLOAT_EQ(inside->opacity, 0.5f);
    EXPECT_FLOAT_EQ(inside->rgb[0], 1.0f);
    EXPECT_FLOAT_EQ(inside->rgb[1], 0.0f);
    EXPECT_EQ(strokeIn(strokeBlock({.alignment = "strokeStyleAlignCenter"}))->position,
              psd::StrokePosition::Centre);
    EXPECT_EQ(strokeIn(strokeBlock({.alignment = "strokeStyleAlignOutside"}))->position,
              psd::StrokePosition::Outside);
}

// A record's 'vstk' block is found and drawn on both sides of the outline
// where centred; a record without one draws none.
TEST(ShapeStroke, DrawnOverClippedLayersFromTheRecordsBlock) {
    EXPECT_EQ(sidesOver(strokeBlock({})), 1u);
    EXPECT_EQ(sidesOver(strokeBlock({.alignment = "strokeStyleAlignCenter"})), 2u);
    EXPECT_TRUE(psd::effectsOverClipped(psd::DocumentData{}, psd::LayerRecord{}, shapeStrokeKind())
                    .empty());
}

TEST(ShapeStroke, OneDrawnOtherwiseIsRefused) {
    for (const StrokeSettings& s :
         {StrokeSettings{.dashed = true}, StrokeSettings{.solid = false},
          StrokeSettings{.widthUnit = "#Pnt"}, StrokeSettings{.width = 40}}) {
        SCOPED_TRACE(s.width);
        EXPECT_THROW(strokeIn(strokeBlock(s)), psd::Unsupported);
    }
}

}  // namespace
