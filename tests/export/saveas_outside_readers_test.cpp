// Documents the engine opens and saves again as PSD, read back by psd-tools
// and ImageMagick: what they see must be the engine's own layers (the
// pictures Copy gives), in the same tree.
#include "export/window/document_engine.h"
#include "export/window/photoshop_automation.h"
#include "pictures/bmp_reader.h"
#include "pictures/bmp_writer.h"
#include "psd/write/writer.h"
#include "tests/psd/writer_readback.h"
#include "tests/support/memory_clipboard.h"
#include "tests/support/psd_writer_fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>

namespace {

using namespace psd::fixtures;
using psd::WriteLayer;
using psd::WriteOptions;
using psd::writer_test::firstDifference;
using psd::writer_test::Readback;

// What a layer of the saved document must be: its place in the tree from the
// source, its pixels as the engine copies them from the source.
struct ExpectedLayer {
    std::string name;
    bool isGroup = false;
    bool visible = true;
    int32_t left = 0, top = 0;
    QImage picture;  // RGBA8888; null for groups and layers without pixels
    std::vector<ExpectedLayer> children;
};

struct SourceCase {
    const char* name;
    // Writes the source document into the folder and returns its path.
    std::function<QString(const QDir&)> make;
    // The source's layers as written, topmost first: names, nesting,
    // visibility and positions the saved document must keep.
    std::vector<WriteLayer> layers;
    QSize canvas;
};

constexpr int32_t kWidth = 24, kHeight = 18;

QString savePicture(const QDir& dir, const QString& name, const QImage& picture) {
    const QString path = dir.filePath(name);
    if (name.endsWith(QLatin1String(".bmp")))
        WriteBmp(picture, path);
    else if (!picture.save(path))
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

// Colours that differ in every channel from pixel to pixel, with alpha from
// `alphaAt` (255 everywhere for an opaque picture).
QImage gradient(int width, int height, const std::function<int(int, int)>& alphaAt) {
    QImage picture(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixelColor(x, y,
                                  QColor((x * 37 + y * 11) % 256, (y * 53 + 7) % 256,
                                         (x * y * 19 + 90) % 256, alphaAt(x, y)));
    return picture;
}

int opaque(int, int) { return 255; }
int partial(int x, int y) { return (x * 41 + y * 29) % 256; }  // 0, 255 and in between

// A picture opens as one layer covering it, named by its transparency.
std::vector<WriteLayer> pictureLayer(const QImage& picture, bool transparent) {
    WriteLayer layer;
    layer.name = transparent ? "Layer 0" : "Background";
    layer.width = picture.width();
    layer.height = picture.height();
    return {layer};
}

SourceCase pictureCase(const char* name, const QString& file, const QImage& picture,
                       bool transparent) {
    return {name, [file, picture](const QDir& dir) { return savePicture(dir, file, picture); },
            pictureLayer(picture, transparent), picture.size()};
}

SourceCase psdCase(const char* name, std::vector<WriteLayer> layers, const WriteOptions& options) {
    auto make = [layers, options](const QDir& dir) {
        const QString path = dir.filePath(QString::fromLatin1("source.psd"));
        writeFixture(path.toStdString(), kWidth, kHeight, layers, options);
        return path;
    };
    return {name, make, layers, QSize(kWidth, kHeight)};
}

// Groups three deep, a hidden layer, Unicode names (one outside the BMP), a
// layer without pixels and one partly off the canvas.
std::vector<WriteLayer> layeredDocument(const WriteOptions& options) {
    WriteLayer hidden = patternLayer("Hidden", 4, 3, 9, 6, options, 2);
    hidden.visible = false;
    WriteLayer noPixels;
    noPixels.name = "No pixels";
    return {
        patternLayer("Off canvas", -5, 12, 12, 9, options, 3),
        group("Outer \xC3\x89\x62\xC3\xA8ne \xE6\x97\xA5\xE6\x9C\xAC",
              {group("Middle", {group("Inner \xF0\x9F\x8E\xA8",
                                      {patternLayer("Deep", 2, 1, 7, 5, options, 4)}),
                                hidden}),
               noPixels}),
        group("Empty group", {}),
        patternLayer("Base", 0, 0, kWidth, kHeight, options, 5),
    };
}

WriteOptions optionsFor(int depth, psd::ColorMode mode) {
    WriteOptions options;
    options.depth = depth;
    options.mode = mode;
    return options;
}

std::vector<SourceCase> sourceCases() {
    const QImage translucent = gradient(9, 6, partial);
    const QImage solid = gradient(8, 5, opaque);
    const QImage tall = gradient(3, 7, partial);
    const QImage dot = gradient(1, 1, opaque);
    const QImage bmpAlpha = gradient(6, 4, partial);
    const QImage bmpOpaque = gradient(5, 3, opaque);
    return {
        pictureCase("PNG with partial transparency", "translucent.png", translucent, true),
        pictureCase("opaque PNG", "opaque.png", solid, false),
        pictureCase("1x1 PNG", "dot.png", dot, false),
        pictureCase("3x7 PNG", "tall.png", tall, true),
        pictureCase("32-bit BMP with alpha", "alpha.bmp", bmpAlpha, true),
        pictureCase("24-bit BMP", "opaque.bmp", bmpOpaque, false),
        psdCase("layered RGB 8-bit PSD", layeredDocument(optionsFor(8, psd::ColorMode::RGB)),
                optionsFor(8, psd::ColorMode::RGB)),
        psdCase("layered RGB 16-bit PSD", layeredDocument(optionsFor(16, psd::ColorMode::RGB)),
                optionsFor(16, psd::ColorMode::RGB)),
        psdCase("layered CMYK 8-bit PSD", layeredDocument(optionsFor(8, psd::ColorMode::CMYK)),
                optionsFor(8, psd::ColorMode::CMYK)),
    };
}

// Walks the open source through the automation surface beside the layers it
// was written with, copying every art layer onto the engine's clipboard.
std::vector<ExpectedLayer> expectedLayers(automation::Layers& layers,
                                          const std::vector<WriteLayer>& written,
                                          PictureClipboard& clipboard, const std::string& where) {
    std::vector<ExpectedLayer> out;
    if (layers.Count() != int(written.size())) {
        ADD_FAILURE() << where << ": the engine sees " << layers.Count() << " layers, "
                      << written.size() << " were written";
        return out;
    }
    for (size_t i = 0; i < written.size(); ++i) {
        auto layer = layers.item(int(i) + 1);
        const WriteLayer& source = written[i];
        ExpectedLayer expected{
            source.name, source.isGroup, source.visible, source.left, source.top, {}, {}};
        const std::string at = where + "/" + source.name;
        EXPECT_EQ(layer->name().toStdString(), source.name) << at;
        if (source.isGroup) {
            expected.children = expectedLayers(*layer->layers(), source.children, clipboard, at);
        } else {
            layer->Copy();
            expected.picture = clipboard.picture().convertToFormat(QImage::Format_RGBA8888);
        }
        out.push_back(std::move(expected));
    }
    return out;
}

// Samples of a picture, row after row, R, G, B, A.
std::vector<uint32_t> samplesOf(const QImage& rgba) {
    std::vector<uint32_t> out;
    out.reserve(size_t(rgba.width()) * rgba.height() * 4);
    for (int y = 0; y < rgba.height(); ++y) {
        const uchar* row = rgba.constScanLine(y);
        out.insert(out.end(), row, row + size_t(rgba.width()) * 4);
    }
    return out;
}

void expectSameTree(const Readback& readback, const std::vector<ExpectedLayer>& expected,
                    const QJsonArray& actual, const std::string& where) {
    ASSERT_EQ(actual.size(), qsizetype(expected.size())) << where;
    for (size_t i = 0; i < expected.size(); ++i) {
        const ExpectedLayer& layer = expected[i];
        const QJsonObject read = actual[qsizetype(i)].toObject();
        const std::string at = where + "/" + layer.name;
        EXPECT_EQ(read["name"].toString().toStdString(), layer.name) << at;
        EXPECT_EQ(read["group"].toBool(), layer.isGroup) << at;
        EXPECT_EQ(read["visible"].toBool(), layer.visible) << at;
        if (layer.isGroup) {
            expectSameTree(readback, layer.children, read["children"].toArray(), at);
            continue;
        }
        if (layer.picture.isNull()) {
            EXPECT_TRUE(read["pixels"].isNull()) << at;
            continue;
        }
        EXPECT_EQ(read["left"].toInt(), layer.left) << at;
        EXPECT_EQ(read["top"].toInt(), layer.top) << at;
        EXPECT_EQ(read["width"].toInt(), layer.picture.width()) << at;
        EXPECT_EQ(read["height"].toInt(), layer.picture.height()) << at;
        EXPECT_EQ(firstDifference(readback.samples(read["pixels"]), samplesOf(layer.picture)), "")
            << at;
    }
}

// ImageMagick lists the merged image, then the layers with pixels, bottom first.
void collectPixelLayers(const std::vector<ExpectedLayer>& layers,
                        std::vector<const ExpectedLayer*>& out) {
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        if (it->isGroup)
            collectPixelLayers(it->children, out);
        else if (!it->picture.isNull())
            out.push_back(&*it);
    }
}

// Saved documents carry neither opacity nor masks, so ImageMagick has nothing
// to fold into alpha: its pixels must match exactly.
void expectSamePixelsWithImageMagick(const Readback& readback,
                                     const std::vector<ExpectedLayer>& expected) {
    std::vector<const ExpectedLayer*> pixelLayers;
    collectPixelLayers(expected, pixelLayers);
    const QJsonArray images = readback.magick["images"].toArray();
    ASSERT_EQ(images.size(), qsizetype(pixelLayers.size() + 1));
    for (size_t i = 0; i < pixelLayers.size(); ++i) {
        const ExpectedLayer& layer = *pixelLayers[i];
        const QJsonObject image = images[qsizetype(i + 1)].toObject();
        EXPECT_EQ(image["left"].toInt(), layer.left) << layer.name;
        EXPECT_EQ(image["top"].toInt(), layer.top) << layer.name;
        EXPECT_EQ(image["width"].toInt(), layer.picture.width()) << layer.name;
        EXPECT_EQ(image["height"].toInt(), layer.picture.height()) << layer.name;
        EXPECT_EQ(firstDifference(readback.samples(image["file"]), samplesOf(layer.picture)), "")
            << layer.name;
    }
}

QJsonObject loadJson(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Reads every saved document back in one Python process: psd-tools takes
// seconds to load, once per process. Each document goes through
// tools/writer_readback.py's own main().
std::vector<Readback> readBackAll(
    const std::vector<std::pair<QString, QString>>& documentsAndFolders) {
    static const char* const kDriver =
        "import sys\n"
        "sys.path.insert(0, sys.argv[1])\n"
        "import writer_readback\n"
        "pairs = sys.argv[2:]\n"
        "for document, outdir in zip(pairs[0::2], pairs[1::2]):\n"
        "    sys.argv = ['writer_readback.py', document, outdir]\n"
        "    writer_readback.main()\n";
    QStringList arguments{QStringLiteral("-c"), QString::fromLatin1(kDriver),
                          QStringLiteral(TESSAPLY_SOURCE_DIR "/tools")};
    for (const auto& [document, folder] : documentsAndFolders)
        arguments << document << folder;
    QProcess python;
    python.setProcessChannelMode(QProcess::MergedChannels);
    python.start(QStringLiteral("/usr/bin/python3"), arguments);
    const bool finished = python.waitForFinished(180000);
    if (!finished || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        ADD_FAILURE() << "reading back failed:\n" << python.readAll().toStdString();
        return {};
    }
    std::vector<Readback> out;
    for (const auto& [document, folder] : documentsAndFolders) {
        Readback readback;
        readback.dir = folder.toStdString();
        readback.psdTools = loadJson(folder + "/psdtools.json");
        readback.magick = loadJson(folder + "/magick.json");
        readback.layout = loadJson(folder + "/layout.json");
        readback.depth = readback.psdTools["depth"].toInt();
        out.push_back(std::move(readback));
    }
    return out;
}

}  // namespace

// One test for every source, as psd-tools is slow to start.
TEST(SaveAsOutsideReaders, SavedDocumentsHoldTheEnginesLayersInTheSameTree) {
    automation::Factory factory;
    RegisterDocumentEngine(factory);
    MemoryClipboard clipboard;
    auto engine = factory.createObject(automation::kPhotoshopProgId, clipboard);
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());

    const std::vector<SourceCase> cases = sourceCases();
    std::vector<std::vector<ExpectedLayer>> expected;
    std::vector<std::pair<QString, QString>> toRead;
    for (size_t i = 0; i < cases.size(); ++i) {
        const SourceCase& c = cases[i];
        SCOPED_TRACE(c.name);
        const QString folder = root.filePath(QString::number(i));
        ASSERT_TRUE(QDir().mkpath(folder));
        auto doc = engine->Open(c.make(QDir(folder)));
        expected.push_back(expectedLayers(*doc->layers(), c.layers, clipboard, ""));
        const QString output = folder + "/saved.psd";
        doc->SaveAs(output);
        doc->Close();
        toRead.emplace_back(output, folder + "/readback");
    }

    const std::vector<Readback> readbacks = readBackAll(toRead);
    ASSERT_EQ(readbacks.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const Readback& readback = readbacks[i];
        EXPECT_EQ(QJsonDocument(readback.layout["problems"].toArray())
                      .toJson(QJsonDocument::Compact)
                      .toStdString(),
                  "[]");
        // Whatever the source, a saved document is 8-bit RGB.
        EXPECT_EQ(readback.psdTools["mode"].toInt(), 3);
        EXPECT_EQ(readback.psdTools["depth"].toInt(), 8);
        EXPECT_EQ(readback.psdTools["width"].toInt(), cases[i].canvas.width());
        EXPECT_EQ(readback.psdTools["height"].toInt(), cases[i].canvas.height());
        {
            SCOPED_TRACE("psd-tools");
            expectSameTree(readback, expected[i], readback.psdTools["layers"].toArray(), "");
        }
        {
            SCOPED_TRACE("ImageMagick");
            expectSamePixelsWithImageMagick(readback, expected[i]);
        }
    }
}
