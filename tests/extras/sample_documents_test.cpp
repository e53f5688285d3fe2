// The example documents beside the program: they are what tools/make_samples
// draws on any processor, and the window exports all of them in every format
// without a single error box.
#include "app/main_window.h"
#include "app/window_sample_files_host.h"
#include "export/window/document_engine.h"
#include "extras/sample_files.h"
#include "joblist/job_list.h"
#include "psd/read/document.h"
#include "psd/write/writer.h"
#include "tests/support/psd_writer_fixtures.h"
#include "tests/support/test_window.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRadialGradient>
#include <QRadioButton>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

const QString kShipped = QStringLiteral(TESSAPLY_APP_DIR "/Samples");
const QStringList kSamples = {"Badge.psd", "Character.psd", "Icon Sheet.psd", "Poster.psd"};

std::unique_ptr<psd::Document> open(const QString& path) {
    return psd::Document::openFile(QFile::encodeName(path).toStdString());
}

int pixelLayers(const std::vector<psd::LayerNode>& layers) {
    int count = 0;
    for (const psd::LayerNode& layer : layers)
        count += layer.isGroup ? pixelLayers(layer.children)
                               : (layer.width() > 0 && layer.height() > 0 ? 1 : 0);
    return count;
}

// Drawn on another processor, a sample is not the same byte for byte. QPainter
// draws the same premultiplied pixels everywhere, but the generator stores
// straight colours, and Qt's conversion to them rounds differently in its plain
// and SIMD forms and with each processor's approximate reciprocal: a
// half-transparent layer of one colour can come out a level apart in every
// pixel. So layers are compared premultiplied, as drawn. Generated on emulated
// processors with and without SSE4.1 and AVX2, every layer then kept its
// bounds and its pixels, except where a mask thins the alpha after drawing
// (the poster's glow): there samples moved by one level, in under 1% of the
// layer's pixels. The limits below double that for processors not tried. A
// layer moved by a pixel, recoloured, left out or renamed lies far beyond them.
constexpr int kMostLevels = 2;
constexpr double kMostDifferingShare = 0.02;

// Pixels that differ between two drawings of one layer, premultiplied.
struct Drift {
    int levels = 0;         // the largest difference of one sample
    int64_t differing = 0;  // pixels with any difference
    int64_t covered = 0;    // pixels not fully transparent in either drawing
};

std::array<int, 4> premultiplied(const uint8_t* rgba) {
    const int alpha = rgba[3];
    return {(rgba[0] * alpha + 127) / 255, (rgba[1] * alpha + 127) / 255,
            (rgba[2] * alpha + 127) / 255, alpha};
}

// Two decodings of `count` pixels each; either may have no pixels.
Drift driftBetween(const psd::Image& one, const psd::Image& other, size_t count) {
    static const uint8_t kTransparent[4] = {0, 0, 0, 0};
    Drift drift;
    for (size_t i = 0; i < count; ++i) {
        const auto p = premultiplied(one.pixels ? one.pixels.get() + i * 4 : kTransparent);
        const auto q = premultiplied(other.pixels ? other.pixels.get() + i * 4 : kTransparent);
        int most = 0;
        for (int c = 0; c < 4; ++c)
            most = std::max(most, std::abs(p[c] - q[c]));
        drift.levels = std::max(drift.levels, most);
        drift.differing += most > 0;
        drift.covered += p[3] > 0 || q[3] > 0;
    }
    return drift;
}

bool withinProcessorRounding(const Drift& drift) {
    return drift.levels <= kMostLevels &&
           drift.differing <= kMostDifferingShare * double(drift.covered);
}

std::string bounds(const psd::LayerNode& layer) {
    return std::to_string(layer.left) + "," + std::to_string(layer.top) + " to " +
           std::to_string(layer.right) + "," + std::to_string(layer.bottom);
}

// What sets two layers apart beyond what processors do; empty when nothing.
std::string layerDifference(const psd::Document& a, const psd::LayerNode& left,
                            const psd::Document& b, const psd::LayerNode& right) {
    if (std::tie(left.left, left.top, left.right, left.bottom) !=
        std::tie(right.left, right.top, right.right, right.bottom))
        return "bounds " + bounds(left) + " against " + bounds(right);
    const Drift drift = driftBetween(a.decodeLayer(left), b.decodeLayer(right),
                                     size_t(left.width() * left.height()));
    if (withinProcessorRounding(drift))
        return {};
    return std::to_string(drift.differing) + " of " + std::to_string(drift.covered) +
           " pixels differ, by up to " + std::to_string(drift.levels) + " levels";
}

void collectDifferences(const psd::Document& a, const psd::Document& b,
                        const std::vector<psd::LayerNode>& left,
                        const std::vector<psd::LayerNode>& right, const std::string& path,
                        std::vector<std::string>& differences) {
    if (left.size() != right.size()) {
        differences.push_back(path + "/: " + std::to_string(left.size()) + " layers against " +
                              std::to_string(right.size()));
        return;
    }
    for (size_t i = 0; i < left.size(); ++i) {
        const std::string here = path + "/" + left[i].name;
        if (left[i].name != right[i].name || left[i].isGroup != right[i].isGroup) {
            differences.push_back(here + ": " + (right[i].isGroup ? "group " : "layer ") +
                                  right[i].name + " in its place");
        } else if (left[i].isGroup) {
            collectDifferences(a, b, left[i].children, right[i].children, here, differences);
        } else if (std::string difference = layerDifference(a, left[i], b, right[i]);
                   !difference.empty()) {
            differences.push_back(here + ": " + difference);
        }
    }
}

// One line for each thing that sets `actual` apart from `expected` beyond what
// drawing on another processor does; none when it is the same drawing.
std::vector<std::string> differencesBetween(const psd::Document& expected,
                                            const psd::Document& actual) {
    std::vector<std::string> differences;
    if (std::make_tuple(expected.width(), expected.height(), expected.mode(), expected.depth()) !=
        std::make_tuple(actual.width(), actual.height(), actual.mode(), actual.depth()))
        differences.push_back("canvas, colour mode or depth differ");
    collectDifferences(expected, actual, expected.layers(), actual.layers(), "", differences);
    return differences;
}

// A layer drawn as the generator draws: antialiased, stored as straight 8-bit
// RGBA cropped to what was painted.
psd::WriteLayer drawnLayer(const std::string& name, const std::function<void(QPainter&)>& paint) {
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    paint(painter);
    painter.end();
    const QImage straight = image.convertToFormat(QImage::Format_RGBA8888);
    QRect used;
    for (int y = 0; y < straight.height(); ++y)
        for (int x = 0; x < straight.width(); ++x)
            if (qAlpha(straight.pixel(x, y)) > 0)
                used |= QRect(x, y, 1, 1);
    psd::WriteLayer layer;
    layer.name = name;
    layer.left = used.left();
    layer.top = used.top();
    layer.width = used.width();
    layer.height = used.height();
    for (int y = used.top(); y <= used.bottom(); ++y) {
        const uchar* row = straight.constScanLine(y) + used.left() * 4;
        layer.pixels.insert(layer.pixels.end(), row, row + used.width() * 4);
    }
    return layer;
}

// An opaque band over a soft disc, in a group.
std::vector<psd::WriteLayer> badgeLayers() {
    psd::WriteLayer band = drawnLayer("Band", [](QPainter& p) {
        p.setBrush(QColor(48, 170, 164));
        p.drawRoundedRect(QRectF(6.5, 40, 51, 12), 4, 4);
    });
    psd::WriteLayer disc = drawnLayer("Disc", [](QPainter& p) {
        QRadialGradient g(QPointF(26, 26), 30);
        g.setColorAt(0, QColor(255, 244, 200, 230));
        g.setColorAt(1, QColor(236, 96, 70, 0));
        p.setBrush(g);
        p.drawEllipse(QPointF(32, 30), 24, 24);
    });
    return {psd::fixtures::group("Badge", {band, disc})};
}

psd::WriteLayer& band(std::vector<psd::WriteLayer>& layers) { return layers[0].children[0]; }
psd::WriteLayer& disc(std::vector<psd::WriteLayer>& layers) { return layers[0].children[1]; }

// Adds `levels` to the blue of every `every`th opaque pixel, where a level of
// the straight colour is one of the premultiplied one too.
void shiftBlue(psd::WriteLayer& layer, int levels, int every) {
    int seen = 0;
    for (size_t i = 0; i < layer.pixels.size(); i += 4) {
        if (layer.pixels[i + 3] == 255 && seen++ % every == 0)
            layer.pixels[i + 2] = uint8_t(layer.pixels[i + 2] + levels);
    }
}

}  // namespace

TEST(SampleDocuments, AreWhatTheGeneratorDraws) {
    QTemporaryDir drawn;
    QProcess generator;
    generator.start(QStringLiteral(TESSAPLY_APP_DIR "/make-samples"), {drawn.path()});
    ASSERT_TRUE(generator.waitForFinished(60000)) << generator.errorString().toStdString();
    ASSERT_EQ(generator.exitCode(), 0) << generator.readAllStandardError().toStdString();
    EXPECT_EQ(QDir(drawn.path()).entryList(QDir::Files, QDir::Name), kSamples);
    for (const QString& name : kSamples) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(differencesBetween(*open(kShipped + "/" + name), *open(drawn.filePath(name))),
                  std::vector<std::string>{});
    }
}

// The comparison forgives what another processor does to a drawing and
// nothing a change to the drawing does.
TEST(SampleDocuments, OnlyProcessorRoundingPassesForTheSameDrawing) {
    const struct {
        const char* what;
        std::function<void(std::vector<psd::WriteLayer>&)> change;
        bool same;
    } cases[] = {
        {"drawn again", [](auto&) {}, true},
        {"two levels off in 1 pixel of 60", [](auto& l) { shiftBlue(band(l), 2, 60); }, true},
        {"three levels off in 1 pixel of 60", [](auto& l) { shiftBlue(band(l), 3, 60); }, false},
        {"one level off in 1 pixel of 20", [](auto& l) { shiftBlue(band(l), 1, 20); }, false},
        {"recoloured by one level", [](auto& l) { shiftBlue(band(l), 1, 1); }, false},
        {"moved by one pixel", [](auto& l) { ++disc(l).left; }, false},
        {"left out", [](auto& l) { l[0].children.pop_back(); }, false},
        {"renamed", [](auto& l) { disc(l).name = "Disk"; }, false},
        {"out of its group", [](auto& l) { l = l[0].children; }, false},
    };
    QTemporaryDir dir;
    const std::string drawn = QFile::encodeName(dir.filePath("drawn.psd")).toStdString();
    psd::writeDocument(drawn, 64, 64, badgeLayers());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<psd::WriteLayer> layers = badgeLayers();
        c.change(layers);
        const std::string changed = QFile::encodeName(dir.filePath("changed.psd")).toStdString();
        psd::writeDocument(changed, 64, 64, layers);
        const std::vector<std::string> differences =
            differencesBetween(*psd::Document::openFile(drawn), *psd::Document::openFile(changed));
        EXPECT_EQ(differences.empty(), c.same) << (differences.empty() ? "" : differences.front());
    }
}

TEST(SampleDocuments, ExportInEveryFormatWithoutAnErrorBox) {
    int layers = 0;
    for (const QString& name : kSamples)
        layers += pixelLayers(open(kShipped + "/" + name)->layers());
    ASSERT_GT(layers, 30);

    const struct {
        QRadioButton* Form1::*option;
        const char* extension;
    } formats[] = {{&Form1::Option1, "psd"}, {&Form1::Option2, "jpg"}, {&Form1::Option3, "bmp"}};
    for (const auto& f : formats) {
        SCOPED_TRACE(f.extension);
        TestWindow t(QStringLiteral(TESSAPLY_APP_DIR));
        RegisterDocumentEngine(t.automation);
        Form1& form = *t.form;
        BuildSampleList(form.sampleFilesHost());
        form.PushButton9->click();  // answered No
        ASSERT_EQ(form.jobList().count(), kSamples.size());

        const QString out = t.dir.filePath("out");
        ASSERT_TRUE(QDir().mkpath(out));
        form.Text3->setText(out + "/");
        (form.*f.option)->setChecked(true);
        form.PushButton7->click();

        ASSERT_EQ(t.dialogs.messages().size(), 2) << t.dialogs.messages().join("\n").toStdString();
        EXPECT_EQ(t.dialogs.messages().last(), QStringLiteral("Done."));
        // One file per pixel layer, each one readable, and nothing else left behind.
        const QFileInfoList written = QDir(out).entryInfoList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(written.size(), layers);
        for (const QFileInfo& file : written) {
            SCOPED_TRACE(file.fileName().toStdString());
            EXPECT_EQ(file.suffix(), QString::fromLatin1(f.extension));
            if (file.suffix() == QLatin1String("psd"))
                EXPECT_EQ(open(file.filePath())->layers().size(), 1u);
            else
                EXPECT_FALSE(QImage(file.filePath()).isNull());
        }
    }
}
