// The renderer against the merged images the editor stored in the corpus's
// documents: each picture flattened onto white, a match is a mean absolute
// difference of at most 1 level and a 99th percentile of at most 8.
#include "psd/psd_document.h"
#include "psd/psd_layer_rows.h"
#include "psd/psd_render.h"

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
    {"background-red-opacity-80.psd", "layer opacity"},
    {"opacity-fill.psd", "fill opacity"},
    {"clipping-mask.psd", "clipping masks"},
    {"transparency/clip-opacity.psd", "a clipped layer under its base's opacity"},
    {"group-clipping/group-clipping.psd", "a group as clipping base"},
    {"mask.psd", "a raster layer mask"},
    {"mask-disabled.psd", "a disabled layer mask"},
    {"mask-density-layermask.psd", "mask density"},
    {"mask-vector-density.psd", "a mask rendered from a vector mask, with its density"},
    {"path-operations/combine.psd", "vector mask paths combined"},
    {"path-operations/subtract-first.psd", "vector mask paths subtracted"},
    {"path-operations/intersect-all.psd", "vector mask paths intersected"},
    {"path-operations/exclude.psd", "vector mask paths excluded"},
    {"hidden-groups.psd", "hidden groups"},
    {"layers/solid-color-fill.psd", "a solid colour fill layer"},
    {"adjustments/levels_rgb.psd", "levels"},
    {"adjustments/curves_rgb.psd", "curves"},
    {"adjustments/invert_rgb.psd", "invert"},
    {"adjustments/exposure_rgb.psd", "exposure"},
    {"adjustments/threshold_rgb.psd", "threshold"},
    {"adjustments/posterize_grayscale.psd", "posterize, greyscale"},
    {"16bit5x5.psd", "a 16-bit document"},
    {"colormodes/4x4_8bit_cmyk.psd", "a CMYK document"},
    {"colormodes/4x4_8bit_grayscale.psd", "a greyscale document"},
};

TEST(Render, DocumentsLookAsTheEditorStoredThem) {
    if (!QDir(kCorpus).exists())
        GTEST_SKIP() << "no outside documents at " << kCorpus.toStdString();
    for (const StoredCase& c : kStoredCases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.shows);
        auto doc = psd::Document::openFile((kCorpus + "/" + c.file).toStdString());
        auto rendered = psd::renderRows(*doc, psd::RenderScope{});
        ASSERT_EQ(rendered->width(), doc->width());
        ASSERT_EQ(rendered->height(), doc->height());
        const Difference d = differenceOf(readAll(*rendered, 64), readAll(*doc->mergedImageRows(), 64));
        EXPECT_LE(d.mean, 1.0);
        EXPECT_LE(d.p99, 8.0);
    }
}

}  // namespace
