// The renderer against the merged images the editor stored in the corpus's
// documents: each picture flattened onto white, a match is a mean absolute
// difference of at most 1 level and a 99th percentile of at most 8.
#include "psd/render/render.h"
#include "psd/read/document.h"
#include "psd/read/layer_rows.h"
#include "tests/support/outside_corpus.h"

#include <gtest/gtest.h>

#include <QDir>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

const QString kCorpus = QStringLiteral(TESSAPLY_CORPUS_DIR "/psd-tools");

std::vector<uint8_t> readAll(psd::LayerRows& rows, int band) {
    std::vector<uint8_t> pixels(size_t(rows.width()) * size_t(rows.height()) * 4);
    const size_t stride = size_t(rows.width()) * 4;
    for (int y = 0; rows.rowsLeft() > 0;) {
        const int count = std::min(band, rows.rowsLeft());
        rows.read(count, pixels.data() + size_t(y) * stride, stride);
        y += count;
    }
    return pixels;
}

// Per sample of RGB flattened onto white.
std::vector<float> onWhite(const std::vector<uint8_t>& rgba) {
    std::vector<float> out;
    out.reserve(rgba.size() / 4 * 3);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        const float a = rgba[i + 3] / 255.0f;
        for (int c = 0; c < 3; ++c)
            out.push_back(rgba[i + size_t(c)] * a + 255.0f * (1.0f - a));
    }
    return out;
}

struct Difference {
    double mean = 0;
    double p99 = 0;
};

Difference differenceOf(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    const std::vector<float> x = onWhite(a), y = onWhite(b);
    std::vector<float> d(x.size());
    double sum = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        d[i] = std::fabs(x[i] - y[i]);
        sum += d[i];
    }
    std::sort(d.begin(), d.end());
    const size_t at = std::min(d.size() - 1, size_t(std::ceil(0.99 * double(d.size() - 1))));
    return {sum / double(d.size()), d.empty() ? 0.0 : d[at]};
}

struct StoredCase {
    const char* file;
    const char* shows;
};

// One document per thing the renderer draws.
const StoredCase kStoredCases[] = {
    {"blend-modes/normal.psd", "normal, opacity 50%"},
    {"blend-modes/multiply.psd", "multiply"},
    {"blend-modes/screen.psd", "screen"},
    {"blend-modes/overlay.psd", "overlay"},
    {"blend-modes/darken.psd", "darken"},
    {"blend-modes/lighten.psd", "lighten"},
    {"blend-modes/color-burn.psd", "colour burn"},
    {"blend-modes/color-dodge.psd", "colour dodge"},
    {"blend-modes/linear-burn.psd", "linear burn"},
    {"blend-modes/linear-dodge.psd", "linear dodge"},
    {"blend-modes/darker-color.psd", "darker colour"},
    {"blend-modes/lighter-color.psd", "lighter colour"},
    {"blend-modes/soft-light.psd", "soft light"},
    {"blend-modes/hard-light.psd", "hard light"},
    {"blend-modes/linear-light.psd", "linear light"},
    {"blend-modes/pin-light.psd", "pin light"},
    {"blend-modes/difference.psd", "difference"},
    {"blend-modes/exclusion.psd", "exclusion"},
    {"blend-modes/subtract.psd", "subtract"},
    {"blend-modes/divide.psd", "divide"},
    {"blend-modes/hue.psd", "hue"},
    {"blend-modes/saturation.psd", "saturation"},
    {"blend-modes/color.psd", "colour"},
    {"blend-modes/luminosity.psd", "luminosity"},
    {"blend-modes/pass-through.psd", "a pass-through group"},
    {"transparency/transparency-group.psd", "an isolated group"},
    {"transparency/knockout-isolated-groups.psd",
     "knockout layers in isolated and pass-through groups"},
    {"background-red-opacity-80.psd", "layer opacity"},
    {"opacity-fill.psd", "fill opacity"},
    {"clipping-mask.psd", "clipping masks"},
    {"transparency/clip-opacity.psd", "a clipped layer under its base's opacity"},
    {"group-clipping/group-clipping.psd", "a group as clipping base"},
    {"clipping-mask4.psd", "a layer clipped to a pass-through group, onto what it blended"},
    {"clipping-mask5.psd", "a layer clipped to a pass-through group, within its soft edge"},
    {"passthrough_clipping_mask_adjustment.psd", "an adjustment clipped to a pass-through group"},
    {"adjustments/adjustment_clipping.psd", "adjustments clipped to a fill and to an adjustment"},
    {"adjustments/adjustment_backdrop_test.psd",
     "adjustments clipped to an adjustment, over a layer partly transparent"},
    {"passthrough_fill_blendmode.psd",
     "a pass-through group's fill opacity over a layer whose mode keeps the backdrop"},
    {"passthrough_fill_adjustment.psd",
     "a pass-through group's fill opacity over an adjustment, which changes its layers alone"},
    {"advanced-blending.psd",
     "colour overlays, one faded with its layer's pixels by the fill; a layer clipped to a base "
     "at low fill"},
    {"mask.psd", "a raster layer mask"},
    {"mask-disabled.psd", "a disabled layer mask"},
    {"mask-density-layermask.psd", "mask density"},
    {"mask-vector-density.psd", "a mask rendered from a vector mask, with its density"},
    {"layer_mask_data.psd",
     "feathered masks, and shapes' colour beyond their pixels through their masks' density"},
    {"layer_mask_data.psb", "a shape's vector mask and its own mask, each with its density"},
    {"mask-density-layervectormask.psd",
     "a pixel layer's vector mask and its own mask, each with its density"},
    {"path-operations/combine.psd", "vector mask paths combined"},
    {"path-operations/subtract-first.psd", "vector mask paths subtracted"},
    {"path-operations/intersect-all.psd", "vector mask paths intersected"},
    {"path-operations/exclude.psd", "vector mask paths excluded"},
    {"hidden-groups.psd", "hidden groups"},
    {"artboard-bgcolor.psd", "artboards' background colours"},
    {"pen-text.psd", "a shape of an open path, filled as if closed"},
    {"layers/solid-color-fill.psd", "a solid colour fill layer"},
    {"masks.psd", "shapes' drop shadows, one blurred by 43 pixels"},
    {"transparency/fill-opacity.psd", "a pattern overlay on type at fill 0%, from its text box"},
    {"effects/double-stroke-effects.psd", "a shape's strokes outside and inside"},
    {"effects/stroke-effect-transparent-shape.psd", "a stroke inside a shape at fill 0%"},
    {"patterns.psd",
     "pattern fills, and pattern overlays at 200% interpolated between their pixels' corners"},
    {"effects/stroke-composite.psd",
     "shapes' own strokes over the layers clipped to them, beneath their interior effects"},
    {"gradient-fill.psd",
     "a gradient fill spanning what its mask shows, smoothed, in linear light"},
    {"vector-mask2.psd", "gradient fills at 200% and within a shape's outline"},
    {"colormodes/4x4_16bit_rgb.psd", "a reflected gradient whose ends lie on whole pixels"},
    {"colormodes/4x4_32bit_rgb.psd", "a reflected gradient in a 32-bit document"},
    {"colormodes/4x4_16bit_grayscale.psd",
     "three grey stops through a cubic: a span's middle below the straight ramp's, the next's "
     "above"},
    {"colormodes/4x4_32bit_grayscale.psd", "three grey stops through a cubic, in linear light"},
    {"adjustments/levels_rgb.psd", "levels"},
    {"adjustments/curves_rgb.psd", "curves"},
    {"adjustments/curves_grayscale.psd", "curves, greyscale: its grey curve after the composite"},
    {"adjustments/levels_grayscale.psd", "levels, greyscale: its grey record after the composite"},
    {"adjustments/exposure_grayscale.psd",
     "exposure, greyscale: linear light through the profile's tone curve"},
    {"adjustments/invert_rgb.psd", "invert"},
    {"adjustments/exposure_rgb.psd", "exposure"},
    {"adjustments/threshold_rgb.psd", "threshold"},
    {"adjustments/huesaturation_colorize_rgb.psd", "hue/saturation, colourised"},
    {"adjustments/huesaturation_rgb.psd", "hue/saturation, the master and hue ranges together"},
    {"adjustments/huesaturation_saturation_rgb.psd", "hue/saturation, ranges' saturation"},
    {"adjustments/huesaturation_lightness_rgb.psd", "hue/saturation, ranges' lightness"},
    {"adjustments/brightnesscontrast_legacy_rgb.psd", "legacy brightness/contrast, raised"},
    {"adjustments/brightnesscontrast_legacy_grayscale.psd",
     "legacy brightness/contrast, lowered: contrast before brightness"},

    {"adjustments/posterize_grayscale.psd", "posterize, greyscale"},
    {"adjustments/posterize_16bits_rgb.psd",
     "posterize in a 16-bit document: levels cut from its 16-bit steps, not interpolated"},
    {"16bit5x5.psd", "a 16-bit document"},
    {"32bit.psd", "a 32-bit document"},
    {"vector-mask.psd", "a 32-bit document's shapes, whose colours are kept in linear light"},
    {"colormodes/4x4_8bit_cmyk.psd", "a CMYK document"},
    {"blend-modes/cmyk-blend-modes.psd",
     "every mode in CMYK, blended in the inks: difference, exclusion and subtract reach black"},
    {"adjustments/invert_cmyk.psd", "invert in CMYK, black inverted too"},
    {"adjustments/levels_cmyk.psd", "levels in CMYK: a record per ink, on the stored values"},
    {"adjustments/curves_cmyk.psd", "curves in CMYK: a curve per ink, on the stored values"},
    {"adjustments/posterize_cmyk.psd", "posterize in CMYK, black cut too"},
    {"adjustments/threshold_cmyk.psd", "threshold in CMYK: white, or black ink alone"},
    {"adjustments/brightnesscontrast_legacy_cmyk.psd", "legacy brightness/contrast in CMYK"},
    {"colormodes/4x4_8bit_grayscale.psd", "a greyscale document"},
};

TEST(Render, DocumentsLookAsTheEditorStoredThem) {
    SKIP_WITHOUT_OUTSIDE_CORPUS();
    for (const StoredCase& c : kStoredCases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.shows);
        auto doc = psd::Document::openFile((kCorpus + "/" + c.file).toStdString());
        auto rendered = psd::renderRows(*doc, psd::RenderScope{});
        ASSERT_EQ(rendered->width(), doc->width());
        ASSERT_EQ(rendered->height(), doc->height());
        const Difference d =
            differenceOf(readAll(*rendered, 64), readAll(*doc->mergedImageRows(), 64));
        EXPECT_LE(d.mean, 1.0);
        EXPECT_LE(d.p99, 8.0);
    }
}

// Effects drawn, each judged where its layer and nothing else shows, in a
// document whose other effects are not drawn yet.
TEST(Render, EffectsLookAsTheEditorStoredThemWhereTheyShow) {
    SKIP_WITHOUT_OUTSIDE_CORPUS();
    struct Case {
        const char* file;
        int left, top, width, height;
        const char* shows;
        double maxP99 = 8.0;
    };
    for (const Case& c :
         {Case{"layer_effects.psd", 60, 214, 580, 82, "a drop shadow"},
          Case{"layer_effects.psd", 80, 410, 640, 75, "a gradient overlay on type"},
          // The glow lies within a level; where the type's soft edges lie
          // over it the editor's colours come out up to 20 levels lighter.
          Case{"layer_effects.psd", 80, 100, 440, 46, "an outer glow, softer, range 50%", 20.0},
          Case{"layer_effects.psd", 80, 290, 520, 60, "an inner shadow"},
          // Its outline's extent is fractional: the gradient spans it cut
          // down to whole pixels at both ends.
          Case{"effects/shape-fx2.psd", 10, 11, 12, 10, "a gradient overlay on a polygon"},
          // A base that does not blend its interior effects as one with its
          // pixels lays them over what is clipped to it too.
          Case{"effects/stroke-composite.psd", 0, 136, 128, 104,
               "a clipping base's gradient overlay and inner stroke over its clipped layer"},
          Case{"patterns.psd", 0, 0, 237, 119, "six pattern fills on shapes"},
          Case{"layer_effects.psd", 80, 160, 420, 55,
               "an inner glow from the edges, on a layer that leaves its blue channel out"},
          // Outside strokes of pixel layers whose edges are soft: a partly
          // covered pixel reaches as much less far as it lacks.
          Case{"effects/stroke-effects.psd", 60, 0, 30, 29, "a stroke round a soft rectangle"},
          Case{"effects/stroke-effects.psd", 90, 0, 27, 28, "a stroke round an ellipse"},
          Case{"effects/stroke-effects.psd", 0, 62, 25, 30, "a stroke round a frame"},
          // Inside, what lies beyond the shape grows into it alike; centred,
          // half each way.
          Case{"effects/stroke-effects.psd", 30, 62, 25, 30, "a stroke inside a frame"},
          Case{"effects/stroke-effects.psd", 60, 62, 25, 30, "a stroke centred on a frame"},
          // A shape whose gradient fades out: its stroke follows its outline.
          // A square's four outer corners come out up to 19 levels more
          // covered than the editor's; in these small squares they are
          // more than a hundredth of the pixels.
          Case{"effects/stroke-effects.psd", 0, 0, 31, 30, "a stroke round a shape's outline",
               20.0},
          Case{"effects/stroke-effects.psd", 0, 31, 31, 31, "a stroke round a frame's outline",
               20.0},
          // A gradient spanning the pixels' rectangle grown by the stroke
          // less a pixel; its three stops run through a cubic.
          Case{"effects/stroke-effects.psd", 28, 125, 30, 32, "a gradient stroke round a shape"},
          // Tiled from the reference point the editor keeps for effects.
          Case{"effects/stroke-effects.psd", 58, 125, 33, 32, "a pattern stroke round a shape"},
          // Where the type's partly covered edges lie the colours come out
          // up to 15 levels apart.
          Case{"effect-stroke-gradient.psd", 16, 6, 96, 46, "a gradient stroke round type", 20.0},
          // Spread 10%: the shape grown by a tenth of the size, then blurred.
          Case{"layer_comps.psd", 180, 20, 18, 175, "a spread drop shadow, right of a disc"},
          Case{"layer_comps.psd", 20, 183, 178, 15, "a spread drop shadow, below a disc"},
          Case{"layer_comps.psb", 180, 20, 18, 175, "a spread drop shadow in a large document"}}) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.shows);
        auto doc = psd::Document::openFile((kCorpus + "/" + c.file).toStdString());
        ASSERT_LE(c.left + c.width, doc->width());
        ASSERT_LE(c.top + c.height, doc->height());
        psd::RenderScope area;
        area.left = c.left;
        area.top = c.top;
        area.width = c.width;
        area.height = c.height;
        const std::vector<uint8_t> rendered = readAll(*psd::renderRows(*doc, area), 64);
        const std::vector<uint8_t> whole = readAll(*doc->mergedImageRows(), 64);
        std::vector<uint8_t> stored;
        for (int y = c.top; y < c.top + c.height; ++y) {
            const auto row = whole.begin() + (ptrdiff_t(y) * doc->width() + c.left) * 4;
            stored.insert(stored.end(), row, row + ptrdiff_t(c.width) * 4);
        }
        const Difference d = differenceOf(rendered, stored);
        EXPECT_LE(d.mean, 1.0);
        EXPECT_LE(d.p99, c.maxP99);
    }
}

// Bands of any height, and any rectangle of the canvas, give the pixels of
// one read of the whole: groups, masks and clipping carried across bands.
TEST(Render, BandsAndAreasCutTheSamePicture) {
    SKIP_WITHOUT_OUTSIDE_CORPUS();
    for (const char* file :
         {"clipping-mask.psd", "mask.psd", "blend-modes/pass-through.psd",
          "path-operations/combine.psd", "adjustments/levels_rgb.psd", "layer_mask_data.psd",
          "passthrough_fill_blendmode.psd", "masks.psd", "adjustments/curves_cmyk.psd",
          "effects/stroke-effects.psd", "gradient-fill.psd", "layer_effects.psd",
          "effects/stroke-composite.psd"}) {
        SCOPED_TRACE(file);
        auto doc = psd::Document::openFile((kCorpus + "/" + file).toStdString());
        const std::vector<uint8_t> whole = readAll(*psd::renderRows(*doc, {}), doc->height());
        for (int band : {1, 7, 64})
            EXPECT_TRUE(readAll(*psd::renderRows(*doc, {}), band) == whole) << "band " << band;

        psd::RenderScope area;
        area.left = doc->width() / 3;
        area.top = doc->height() / 4;
        area.width = doc->width() / 2;
        area.height = doc->height() / 2;
        const std::vector<uint8_t> part = readAll(*psd::renderRows(*doc, area), 5);
        std::vector<uint8_t> expected;
        for (int y = area.top; y < area.top + area.height; ++y) {
            const auto row = whole.begin() + (ptrdiff_t(y) * doc->width() + area.left) * 4;
            expected.insert(expected.end(), row, row + ptrdiff_t(area.width) * 4);
        }
        EXPECT_TRUE(part == expected);
    }
}

// What an artboard shows is cut to its rectangle, which is the bounds of a
// render of it alone whatever its layers reach.
TEST(Render, AnArtboardShowsItsLayersWithinItsRectangle) {
    SKIP_WITHOUT_OUTSIDE_CORPUS();
    struct Case {
        const char* file;
        const char* artboard;
        psd::RenderBounds rectangle;
        const char* shows;
    };
    for (const Case& c :
         {Case{"artboard.psd", "Artboard 1", {238, 77, 916, 984}, "a layer reaching beyond it"},
          Case{"artboard-bgcolor.psd",
               "Artboard 2",
               {500, 0, 250, 550},
               "a background beyond a smaller layer"}}) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.shows);
        auto doc = psd::Document::openFile((kCorpus + "/" + c.file).toStdString());
        const std::vector<uint8_t> rendered = readAll(*psd::renderRows(*doc, {}), 64);
        const std::vector<uint8_t> stored = readAll(*doc->mergedImageRows(), 64);
        double alphaDifference = 0;
        for (size_t i = 3; i < rendered.size(); i += 4)
            alphaDifference += std::abs(int(rendered[i]) - int(stored[i]));
        EXPECT_LE(alphaDifference / double(rendered.size() / 4), 1.0);

        const auto group =
            std::find_if(doc->layers().begin(), doc->layers().end(),
                         [&](const psd::LayerNode& l) { return l.name == c.artboard; });
        ASSERT_NE(group, doc->layers().end());
        psd::RenderScope alone;
        alone.group = &*group;
        const psd::RenderBounds bounds = psd::shownBounds(*doc, alone);
        EXPECT_EQ(bounds.left, c.rectangle.left);
        EXPECT_EQ(bounds.top, c.rectangle.top);
        EXPECT_EQ(bounds.width, c.rectangle.width);
        EXPECT_EQ(bounds.height, c.rectangle.height);
    }
}

TEST(Render, ADocumentWithoutLayersIsItsMergedImage) {
    SKIP_WITHOUT_OUTSIDE_CORPUS();
    for (const char* file :
         {"0layers.psd", "colormodes/4x4_8bit_index_color.psd", "cmyk-alpha-spot.psd"}) {
        SCOPED_TRACE(file);
        auto doc = psd::Document::openFile((kCorpus + "/" + file).toStdString());
        ASSERT_EQ(doc->layers().size(), 1u);
        ASSERT_EQ(doc->layers()[0].recordIndex, psd::kMergedImageRecord);
        EXPECT_TRUE(readAll(*psd::renderRows(*doc, {}), 3) == readAll(*doc->mergedImageRows(), 3));
    }
}

// What the renderer does not draw is named, layer by layer; what it draws is not.
// A group's picture holds all it shows: its layers' shadows and outside
// strokes too, which reach beyond their pixels.
TEST(Render, AGroupsBoundsHoldItsEffects) {
    SKIP_WITHOUT_OUTSIDE_CORPUS();
    auto doc = psd::Document::openFile((kCorpus + "/effects/stroke-effects.psd").toStdString());
    for (const psd::LayerNode& group : doc->layers()) {
        SCOPED_TRACE(group.name);
        psd::RenderScope alone;
        alone.group = &group;
        const psd::RenderBounds bounds = psd::shownBounds(*doc, alone);
        const std::vector<uint8_t> rendered = readAll(*psd::renderRows(*doc, alone), 64);
        int covered = 0;
        for (int y = 0; y < doc->height(); ++y)
            for (int x = 0; x < doc->width(); ++x) {
                if (rendered[(size_t(y) * size_t(doc->width()) + size_t(x)) * 4 + 3] == 0)
                    continue;
                ++covered;
                EXPECT_TRUE(x >= bounds.left && x < bounds.left + bounds.width && y >= bounds.top &&
                            y < bounds.top + bounds.height)
                    << "covered at " << x << "," << y;
            }
        EXPECT_GT(covered, 0);
    }
}

TEST(Render, WhatIsNotDrawnIsNamed) {
    SKIP_WITHOUT_OUTSIDE_CORPUS();
    struct Case {
        const char* file;
        const char* what;  // null: nothing left out
    };
    for (const Case& c :
         {Case{"layer_effects.psd", "bevel and emboss"},
          Case{"layer_params.psd", "outer glow"},        // with a contour
          Case{"patterns.psd", nullptr},                 // overlays enlarged
          Case{"effect-stroke-gradient.psd", "stroke"},  // in a noise gradient
          // Shapes' own strokes, solid, drawn over what is clipped to them.
          Case{"effects/stroke-composite.psd", nullptr},
          // A layer's colour overlay is drawn; a group's is not.
          Case{"effects/effects-enabled.psd", nullptr}, Case{"layer_mask_data.psd", nullptr},
          Case{"blend-modes/normal.psd", nullptr}, Case{"adjustments/levels_rgb.psd", nullptr},
          // Old-style effects records, one with a colour overlay on, one with all off.
          Case{"effects/shape-fx.psd", "colour overlay"},
          Case{"transparency/knockout-isolated-groups.psd", nullptr},
          // The descriptor asks for the current algorithm, beside a legacy block.
          Case{"adjustments/brightnesscontrast_rgb.psd", "brightness/contrast"},
          Case{"adjustments/brightnesscontrast_legacy_rgb.psd", nullptr},
          Case{"adjustment-mask.psd", nullptr},  // the current algorithm at rest
          // A CMYK document's adjustments work on its inks.
          Case{"adjustments/threshold_cmyk.psd", nullptr},
          Case{"adjustments/levels_cmyk.psd", nullptr},
          Case{"colormodes/4x4_8bit_cmyk.psd", nullptr}}) {
        SCOPED_TRACE(c.file);
        auto doc = psd::Document::openFile((kCorpus + "/" + c.file).toStdString());
        std::vector<std::string> found;
        for (const psd::Unrendered& u : psd::unrenderedIn(*doc, {})) {
            EXPECT_FALSE(u.layer.empty());
            found.push_back(u.what);
        }
        if (!c.what)
            EXPECT_TRUE(found.empty()) << found.front();
        else
            EXPECT_NE(std::find(found.begin(), found.end(), c.what), found.end());
    }
}

}  // namespace
