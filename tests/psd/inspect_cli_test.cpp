// psd-inspect run as a user runs it: its JSON, its PNG files and its failures.
#include "tests/support/psd_writer_fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <map>

namespace {

using namespace psd::fixtures;
using psd::WriteLayer;

constexpr int32_t kWidth = 20, kHeight = 16;

struct Outcome {
    int exitCode = -1;
    QByteArray out, err;
};

Outcome inspect(const QStringList& arguments) {
    const QString program = QStringLiteral(TESSAPLY_APP_DIR "/psd-inspect");
    if (!QFileInfo(program).isExecutable()) {
        ADD_FAILURE() << program.toStdString() << " is not built";
        return {};
    }
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << "psd-inspect did not finish: " << process.errorString().toStdString();
        return {};
    }
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

WriteLayer translucentLayer() {
    WriteLayer layer = solidLayer("Top", 2, 1, 4, 3, {200, 40, 10, 128});
    layer.pixels[3] = 0;  // one clear pixel keeps its colour
    return layer;
}

// Groups two deep, Unicode names (one outside the BMP), a layer without
// pixels, one layer partly off the canvas, a hidden group and a hidden,
// half-opaque layer.
std::vector<WriteLayer> inspectedLayers() {
    WriteLayer noPixels;
    noPixels.name = "No pixels";
    noPixels.visible = false;
    noPixels.opacity = 128;
    WriteLayer nested = group(
        "Nested", {solidLayer("Deep \xF0\x9F\x8E\xA8", -3, 12, 6, 6, {0, 90, 255, 255}), noPixels});
    nested.visible = false;
    return {
        translucentLayer(),
        group("Gruppe \xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC",
              {patternLayer("Inner", 10, 8, 5, 4, {}, 2), nested}),
        patternLayer("Back", 0, 0, kWidth, kHeight, {}, 3),
    };
}

class PsdInspect : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("layers.psd"));
        writeFixture(path_.toStdString(), kWidth, kHeight, layers_);
    }

    QTemporaryDir dir_;
    std::vector<WriteLayer> layers_ = inspectedLayers();
    QString path_;
};

void expectSameLayers(const std::vector<WriteLayer>& expected, const QJsonArray& actual,
                      const std::string& where) {
    ASSERT_EQ(actual.size(), qsizetype(expected.size())) << where;
    for (size_t i = 0; i < expected.size(); ++i) {
        const WriteLayer& layer = expected[i];
        const QJsonObject read = actual[qsizetype(i)].toObject();
        const std::string at = where + "/" + layer.name;
        EXPECT_EQ(read["name"].toString().toStdString(), layer.name) << at;
        EXPECT_EQ(read["type"].toString(), layer.isGroup ? "LayerSet" : "ArtLayer") << at;
        EXPECT_EQ(read["visible"].toBool(), layer.visible) << at;
        if (layer.isGroup) {
            EXPECT_FALSE(read.contains("bounds")) << at;
            expectSameLayers(layer.children, read["layers"].toArray(), at);
            continue;
        }
        EXPECT_FALSE(read.contains("layers")) << at;
        const QJsonArray bounds{layer.left, layer.top, layer.left + layer.width,
                                layer.top + layer.height};
        EXPECT_EQ(QJsonDocument(read["bounds"].toArray()).toJson(QJsonDocument::Compact),
                  QJsonDocument(bounds).toJson(QJsonDocument::Compact))
            << at;
        EXPECT_EQ(read["opacity"].toInt(), layer.opacity) << at;
        EXPECT_EQ(read["blendKey"].toString(), QStringLiteral("norm")) << at;
    }
}

// The PNG each layer with pixels must give, keyed by its position path.
void expectedPngs(const std::vector<WriteLayer>& layers, const std::string& prefix,
                  std::map<QString, const WriteLayer*>& out) {
    for (size_t i = 0; i < layers.size(); ++i) {
        const std::string path = prefix + std::to_string(i + 1);
        if (layers[i].isGroup)
            expectedPngs(layers[i].children, path + "-", out);
        else if (layers[i].width > 0)
            out[QString::fromStdString(path + ".png")] = &layers[i];
    }
}

}  // namespace

TEST_F(PsdInspect, PrintsTheDocumentAndItsLayerTreeTopmostFirst) {
    const Outcome run = inspect({path_});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    QJsonParseError error;
    const QJsonObject doc = QJsonDocument::fromJson(run.out, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n"
                                                     << run.out.toStdString();
    EXPECT_EQ(doc["width"].toInt(), kWidth);
    EXPECT_EQ(doc["height"].toInt(), kHeight);
    EXPECT_EQ(doc["mode"].toString(), "RGB");
    EXPECT_EQ(doc["depth"].toInt(), 8);
    expectSameLayers(layers_, doc["layers"].toArray(), "");
}

TEST_F(PsdInspect, WritesOnePngPerLayerWithPixelsNamedByItsPosition) {
    const QString pngDir = dir_.filePath(QStringLiteral("png"));
    ASSERT_TRUE(QDir().mkpath(pngDir));
    const Outcome run = inspect({QStringLiteral("--png"), pngDir, path_});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    std::map<QString, const WriteLayer*> expected;
    expectedPngs(layers_, "", expected);
    QStringList expectedNames;
    for (const auto& [name, layer] : expected)
        expectedNames << name;
    // The layer without pixels ("2-2-2") leaves no file.
    EXPECT_EQ(expectedNames, (QStringList{"1.png", "2-1.png", "2-2-1.png", "3.png"}));
    EXPECT_EQ(QDir(pngDir).entryList(QDir::Files, QDir::Name), expectedNames);

    for (const auto& [name, layer] : expected) {
        SCOPED_TRACE(name.toStdString());
        const QImage png = QImage(pngDir + "/" + name).convertToFormat(QImage::Format_RGBA8888);
        ASSERT_EQ(png.size(), QSize(layer->width, layer->height));
        const QImage written(layer->pixels.data(), layer->width, layer->height, layer->width * 4,
                             QImage::Format_RGBA8888);
        EXPECT_EQ(png, written);
    }
}

// Where the layer info (records, then channel data) ends: its length follows
// the header, the colour mode data, the image resources and the length of the
// whole layer section.
qsizetype layerInfoEnd(const QByteArray& bytes) {
    auto length = [&bytes](qsizetype at) {
        return qsizetype(qFromBigEndian<quint32>(bytes.constData() + at));
    };
    qsizetype at = 26;
    at += 4 + length(at);
    at += 4 + length(at);
    at += 4;
    return at + 4 + length(at);
}

TEST_F(PsdInspect, DamagedAndMissingFilesFailNamingTheFile) {
    QFile in(path_);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    auto damaged = [this](const QString& name, const QByteArray& content) {
        const QString path = dir_.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
        return path;
    };
    QByteArray badDepth = bytes;
    badDepth[23] = 7;  // bits per channel
    // Compression words and row lengths overwritten: the records still read,
    // the pixels no longer decode.
    QByteArray badPixels = bytes;
    const qsizetype end = layerInfoEnd(bytes);
    ASSERT_LT(end, bytes.size());
    badPixels.replace(end - 200, 196, QByteArray(196, '\x7f'));
    const QString pngDir = dir_.filePath(QStringLiteral("png"));
    ASSERT_TRUE(QDir().mkpath(pngDir));

    const struct {
        const char* what;
        QString path;
        bool png;  // the tree is printed before the pixels fail
    } cases[] = {
        {"missing file", dir_.filePath(QStringLiteral("nothing here.psd")), false},
        {"not a document", damaged(QStringLiteral("notes.psd"), "just some text"), false},
        {"cut in the header", damaged(QStringLiteral("cut header.psd"), bytes.left(20)), false},
        {"cut in the layer data",
         damaged(QStringLiteral("cut layers.psd"), bytes.left(bytes.size() / 3)), false},
        {"impossible depth", damaged(QStringLiteral("depth 7.psd"), badDepth), false},
        {"pixels that do not decode", damaged(QStringLiteral("bad pixels.psd"), badPixels), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome run =
            c.png ? inspect({QStringLiteral("--png"), pngDir, c.path}) : inspect({c.path});
        EXPECT_EQ(run.exitCode, 1);
        const QString err = QString::fromUtf8(run.err);
        EXPECT_TRUE(err.contains(c.path)) << err.toStdString();
        // Nothing half-written for a script to mistake for a document; a
        // printed tree shows the damaged pixels were reached past the records.
        EXPECT_EQ(run.out.isEmpty(), !c.png) << run.out.toStdString();
    }
}

TEST_F(PsdInspect, APngFolderThatCannotBeWrittenFailsNamingTheFile) {
    const Outcome run =
        inspect({QStringLiteral("--png"), dir_.filePath(QStringLiteral("no such folder")), path_});
    EXPECT_EQ(run.exitCode, 1);
    const QString err = QString::fromUtf8(run.err);
    EXPECT_TRUE(err.contains(path_)) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("no such folder"))) << err.toStdString();
}
