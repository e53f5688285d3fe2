// Documents written by the PSD writer, read back by psd-tools and ImageMagick.
#include "psd/write/writer.h"
#include "tests/psd/writer_readback.h"
#include "tests/psd/writer_reference.h"
#include "tests/support/psd_writer_fixtures.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace psd::writer_test {
namespace {

using namespace psd::fixtures;

constexpr int32_t kWidth = 48, kHeight = 40;

// Everything a document can hold: groups three deep, an empty and a closed
// group, Unicode names (one outside the BMP), transparency, opacity, a hidden
// layer, masks (one disabled, one on a group), a 1x1 layer, a layer without pixels, layers
// partly off the canvas and one with runs and literals longer than an RLE
// packet.
std::vector<WriteLayer> richDocument(const WriteOptions& options) {
    WriteLayer offCanvas = patternLayer("Off canvas", -7, 30, 20, 15, options, 4);
    offCanvas.opacity = 200;
    WriteLayer deep = patternLayer("Deep", 3, 4, 10, 8, options, 3);
    deep.hasMask = true;
    deep.mask = rampMask(0, 0, 6, 6, options, 255);
    deep.mask.enabled = false;
    WriteLayer wide = patternLayer("Wide masked", -150, 12, 330, 7, options, 5);
    wide.hasMask = true;
    wide.mask = rampMask(2, 10, 30, 12, options, 0);
    WriteLayer hidden = patternLayer("Hidden", 20, 2, 12, 12, options, 6);
    hidden.visible = false;
    WriteLayer middle =
        group("Middle", {group("Inner \xF0\x9F\x8E\xA8 palette", {deep}), wide}, false);
    middle.opacity = 180;
    WriteLayer outer = group("Outer \xC3\x89\x62\xC3\xA8ne \xE6\x97\xA5\xE6\x9C\xAC",
                             {middle, group("Empty group", {}), hidden});
    outer.hasMask = true;
    outer.mask = rampMask(0, 0, 24, 40, options, 255);
    WriteLayer noPixels;
    noPixels.name = "No pixels";
    return {
        patternLayer("Top 1x1", 5, 5, 1, 1, options, 2),
        offCanvas,
        outer,
        noPixels,
        patternLayer("Background", 0, 0, kWidth, kHeight, options, 9),
    };
}

// The same layers, their pixels produced row by row on demand.
void moveToRowSources(std::vector<WriteLayer>& layers) {
    for (WriteLayer& layer : layers) {
        moveToRowSources(layer.children);
        if (layer.isGroup || (layer.pixels.empty() && layer.pixels16.empty()))
            continue;
        auto pixels = std::make_shared<std::vector<uint8_t>>(std::move(layer.pixels));
        auto pixels16 = std::make_shared<std::vector<uint16_t>>(std::move(layer.pixels16));
        layer.pixels.clear();
        layer.pixels16.clear();
        layer.rows = [pixels, pixels16](int32_t y, RowBuffer row) {
            if (!row.samples8.empty())
                std::copy_n(pixels->begin() + y * row.samples8.size(), row.samples8.size(),
                            row.samples8.begin());
            else
                std::copy_n(pixels16->begin() + y * row.samples16.size(), row.samples16.size(),
                            row.samples16.begin());
        };
    }
}

struct DocumentCase {
    const char* name;
    Compression compression;
    ColorMode mode;
    int depth;
    bool psb = false;
    bool rowSources = false;
    bool empty = false;
};

std::ostream& operator<<(std::ostream& out, const DocumentCase& c) { return out << c.name; }

WriteOptions optionsOf(const DocumentCase& c) {
    WriteOptions options;
    options.compression = c.compression;
    options.mode = c.mode;
    options.depth = c.depth;
    options.psb = c.psb;
    return options;
}

class WriterRoundTrip : public ::testing::TestWithParam<DocumentCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        const DocumentCase& c = GetParam();
        options_ = optionsOf(c);
        if (!c.empty)
            layers_ = richDocument(options_);
        std::vector<WriteLayer> written = layers_;
        if (c.rowSources)
            moveToRowSources(written);
        const std::string path = dir_.filePath(c.psb ? "doc.psb" : "doc.psd").toStdString();
        writeDocument(path, kWidth, kHeight, written, options_);
        readback_ = readBack(path, dir_.filePath("readback").toStdString());
    }

    void expectSameTree(const std::vector<WriteLayer>& expected, const QJsonArray& actual,
                        const std::string& where) {
        ASSERT_EQ(actual.size(), qsizetype(expected.size())) << where;
        for (size_t i = 0; i < expected.size(); ++i) {
            const WriteLayer& layer = expected[i];
            const QJsonObject read = actual[qsizetype(i)].toObject();
            const std::string at = where + "/" + layer.name;
            EXPECT_EQ(read["name"].toString().toStdString(), layer.name) << at;
            EXPECT_EQ(read["group"].toBool(), layer.isGroup) << at;
            EXPECT_EQ(read["visible"].toBool(), layer.visible) << at;
            EXPECT_EQ(read["opacity"].toInt(), layer.opacity) << at;
            expectSameMask(layer, read["mask"], at);
            if (layer.isGroup) {
                EXPECT_EQ(read["open"].toBool(), layer.isOpen) << at;
                expectSameTree(layer.children, read["children"].toArray(), at);
                continue;
            }
            if (layer.width == 0) {
                EXPECT_TRUE(read["pixels"].isNull()) << at;
                continue;
            }
            EXPECT_EQ(read["left"].toInt(), layer.left) << at;
            EXPECT_EQ(read["top"].toInt(), layer.top) << at;
            EXPECT_EQ(read["width"].toInt(), layer.width) << at;
            EXPECT_EQ(read["height"].toInt(), layer.height) << at;
            EXPECT_EQ(
                firstDifference(readback_.samples(read["pixels"]), layerSamples(layer, options_)),
                "")
                << at;
        }
    }

    void expectSameMask(const WriteLayer& layer, const QJsonValue& read, const std::string& at) {
        ASSERT_EQ(read.isNull(), !layer.hasMask) << at;
        if (!layer.hasMask)
            return;
        const QJsonObject mask = read.toObject();
        EXPECT_EQ(mask["left"].toInt(), layer.mask.left) << at;
        EXPECT_EQ(mask["top"].toInt(), layer.mask.top) << at;
        EXPECT_EQ(mask["width"].toInt(), layer.mask.width) << at;
        EXPECT_EQ(mask["height"].toInt(), layer.mask.height) << at;
        EXPECT_EQ(mask["default"].toInt(), layer.mask.defaultColor) << at;
        EXPECT_EQ(mask["disabled"].toBool(), !layer.mask.enabled) << at;
        EXPECT_EQ(
            firstDifference(readback_.samples(mask["file"]), maskSamples(layer.mask, options_)), "")
            << at;
    }

    // ImageMagick lists the merged image, then the layers with pixels, bottom first.
    void collectPixelLayers(const std::vector<WriteLayer>& layers,
                            std::vector<const WriteLayer*>& out) {
        for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
            if (it->isGroup)
                collectPixelLayers(it->children, out);
            else if (it->width > 0)
                out.push_back(&*it);
        }
    }

    // ImageMagick folds the layer's opacity and enabled mask into the alpha
    // it reports, with its own rounding: those alphas may be one off the
    // exact product. Colours stay exact.
    static bool magickScalesAlpha(const WriteLayer& layer) {
        return layer.opacity != 255 || (layer.hasMask && layer.mask.enabled);
    }

    std::vector<uint32_t> alphaAsMagickShowsIt(const WriteLayer& layer,
                                               std::vector<uint32_t> samples, int stride) {
        if (!magickScalesAlpha(layer))
            return samples;
        const double max = options_.depth == 8 ? 255.0 : 65535.0;
        const std::vector<uint32_t> mask = maskSamples(layer.mask, options_);
        const WriteMask& m = layer.mask;
        const bool masked = layer.hasMask && layer.mask.enabled;
        for (int32_t y = 0; y < layer.height; ++y)
            for (int32_t x = 0; x < layer.width; ++x) {
                const int32_t cx = layer.left + x, cy = layer.top + y;
                const bool inside =
                    cx >= m.left && cy >= m.top && cx < m.left + m.width && cy < m.top + m.height;
                double factor = layer.opacity / 255.0;
                if (masked)
                    factor *= inside ? mask[size_t(cy - m.top) * m.width + (cx - m.left)] / max
                                     : m.defaultColor / 255.0;
                uint32_t& alpha = samples[(size_t(y) * layer.width + x) * stride + stride - 1];
                alpha = static_cast<uint32_t>(std::lround(alpha * factor));
            }
        return samples;
    }

    std::vector<uint32_t> withoutAlpha(const std::vector<uint32_t>& samples, int stride,
                                       uint32_t* alphaSeen) {
        std::vector<uint32_t> out;
        for (size_t i = 0; i < samples.size(); ++i) {
            if (i % stride == size_t(stride - 1))
                *alphaSeen = std::min(*alphaSeen, samples[i]);
            else
                out.push_back(samples[i]);
        }
        return out;
    }

    void expectSameHeader() {
        const QJsonObject& doc = readback_.psdTools;
        EXPECT_EQ(doc["width"].toInt(), kWidth);
        EXPECT_EQ(doc["height"].toInt(), kHeight);
        EXPECT_EQ(doc["depth"].toInt(), options_.depth);
        EXPECT_EQ(doc["mode"].toInt(), options_.mode == ColorMode::CMYK ? 4 : 3);
        EXPECT_EQ(doc["channels"].toInt(), options_.mode == ColorMode::CMYK ? 4 : 3);
        EXPECT_EQ(doc["version"].toInt(), options_.psb ? 2 : 1);
        EXPECT_EQ(doc["resolution"].toArray(), (QJsonArray{72.0, 72.0}));
    }

    void expectSameLayersWithPsdTools() {
        expectSameTree(layers_, readback_.psdTools["layers"].toArray(), "");
    }

    void expectMergedImageIsTheComposite() {
        const std::vector<uint32_t> merged = readback_.samples(readback_.psdTools["merged"]);
        EXPECT_EQ(
            firstDifference(merged, referenceComposite(kWidth, kHeight, layers_, options_), 1), "");
        // psd-tools' own compositing (8-bit RGB only) agrees up to its rounding.
        if (!readback_.psdTools["recomposited"].isNull()) {
            EXPECT_EQ(
                firstDifference(merged, readback_.samples(readback_.psdTools["recomposited"]), 2),
                "");
        }
    }

    void expectSamePixelsWithImageMagick() {
        std::vector<const WriteLayer*> pixelLayers;
        collectPixelLayers(layers_, pixelLayers);
        const QJsonArray images = readback_.magick["images"].toArray();
        ASSERT_EQ(images.size(), qsizetype(pixelLayers.size() + 1));
        const int stride = fixtureSamplesPerPixel(options_);
        const uint32_t max = options_.depth == 8 ? 255 : 65535;

        uint32_t mergedAlpha = max;
        const std::vector<uint32_t> merged = readback_.samples(images[0].toObject()["file"]);
        EXPECT_EQ(firstDifference(withoutAlpha(merged, stride, &mergedAlpha),
                                  readback_.samples(readback_.psdTools["merged"])),
                  "");
        EXPECT_EQ(mergedAlpha, max);

        for (size_t i = 0; i < pixelLayers.size(); ++i) {
            const WriteLayer& layer = *pixelLayers[i];
            const QJsonObject image = images[qsizetype(i + 1)].toObject();
            EXPECT_EQ(image["left"].toInt(), layer.left) << layer.name;
            EXPECT_EQ(image["top"].toInt(), layer.top) << layer.name;
            EXPECT_EQ(image["width"].toInt(), layer.width) << layer.name;
            EXPECT_EQ(image["height"].toInt(), layer.height) << layer.name;
            const std::vector<uint32_t> expected =
                alphaAsMagickShowsIt(layer, layerSamples(layer, options_), stride);
            const uint32_t tolerance = magickScalesAlpha(layer) ? 1 : 0;
            EXPECT_EQ(firstDifference(readback_.samples(image["file"]), expected, tolerance), "")
                << layer.name;
        }
    }

    QTemporaryDir dir_;
    WriteOptions options_;
    std::vector<WriteLayer> layers_;
    Readback readback_;
};

// One test per document, as reading back is slow.
TEST_P(WriterRoundTrip, OutsideReadersSeeWhatWasWritten) {
    // Paddings and lengths both readers would forgive.
    EXPECT_EQ(QJsonDocument(readback_.layout["problems"].toArray())
                  .toJson(QJsonDocument::Compact)
                  .toStdString(),
              "[]");
    {
        SCOPED_TRACE("psd-tools header");
        expectSameHeader();
    }
    {
        SCOPED_TRACE("psd-tools layers");
        expectSameLayersWithPsdTools();
    }
    {
        SCOPED_TRACE("merged image");
        expectMergedImageIsTheComposite();
    }
    {
        SCOPED_TRACE("ImageMagick");
        expectSamePixelsWithImageMagick();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Documents, WriterRoundTrip,
    ::testing::Values(
        DocumentCase{"Rgb8Rle", Compression::Rle, ColorMode::RGB, 8},
        DocumentCase{"Rgb8Zip", Compression::Zip, ColorMode::RGB, 8},
        DocumentCase{"Rgb8Raw", Compression::Raw, ColorMode::RGB, 8},
        DocumentCase{"Rgb16Rle", Compression::Rle, ColorMode::RGB, 16},
        DocumentCase{"Rgb16Zip", Compression::Zip, ColorMode::RGB, 16},
        DocumentCase{"Cmyk8Rle", Compression::Rle, ColorMode::CMYK, 8},
        DocumentCase{"Cmyk16Zip", Compression::Zip, ColorMode::CMYK, 16},
        DocumentCase{"Rgb8RlePsb", Compression::Rle, ColorMode::RGB, 8, true},
        DocumentCase{"Cmyk16RlePsb", Compression::Rle, ColorMode::CMYK, 16, true},
        DocumentCase{"Rgb8RowSources", Compression::Rle, ColorMode::RGB, 8, false, true},
        DocumentCase{"Rgb16ZipRowSources", Compression::Zip, ColorMode::RGB, 16, false, true},
        DocumentCase{"NoLayers", Compression::Rle, ColorMode::RGB, 8, false, false, true}),
    [](const ::testing::TestParamInfo<DocumentCase>& info) {
        return std::string(info.param.name);
    });

}  // namespace
}  // namespace psd::writer_test
