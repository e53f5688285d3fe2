// The command line over every outside document psd-tools opens: what the
// manifest says of each layer is what psd-tools reads, --visible-only
// writes exactly the layers psd-tools calls visible, and PNG and WebP files
// hold the engine's pixels.
#include "app/command_line.h"
#include "export/window/photoshop_automation.h"
#include "tests/support/outside_corpus.h"
#include "tests/support/test_files.h"
#include "tests/support/visible_pixels.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <set>

namespace {

const QString kCorpus = QStringLiteral(TESSAPLY_CORPUS_DIR "/psd-tools");
const QString kManifest = QStringLiteral(TESSAPLY_SOURCE_DIR "/tests/psd/psd_tools_manifest.json");

// psd-tools' layers other than groups, depth first, as the walk reaches them.
void Flatten(const QJsonArray& layers, QJsonArray& out) {
    for (const QJsonValue& value : layers) {
        const QJsonObject layer = value.toObject();
        // A group is replaced by its children at its own place, which keeps the order the manifest
        // is compared in.
        if (layer["type"].toString() == QLatin1String("LayerSet"))
            Flatten(layer["layers"].toArray(), out);
        else
            out.append(layer);
    }
}

// Sends both output streams to /dev/null and returns the exit code. The tests here don't check
// that code: they judge a run by the files and the manifest it leaves.
int RunQuietly(const QStringList& arguments) {
    std::FILE* sink = std::fopen("/dev/null", "w");
    const int code = RunExportCommand(QStringList{"export"} + arguments, {sink, sink, false});
    std::fclose(sink);
    return code;
}

}  // namespace

TEST(CommandLineCorpus, ManifestFactsAndVisibleOnlyAgreeWithPsdTools) {
    SKIP_WITHOUT_OUTSIDE_CORPUS();
    const QJsonArray reference =
        QJsonDocument::fromJson(ReadAll(kManifest)).object()["files"].toArray();
    QStringList documents;
    std::vector<QJsonArray> expected;
    for (const QJsonValue& value : reference) {
        const QJsonObject entry = value.toObject();
        if (!entry["opens"].toBool())
            continue;
        documents << kCorpus + "/" + entry["path"].toString();
        QJsonArray flat;
        Flatten(entry["layers"].toArray(), flat);
        expected.push_back(flat);
    }
    ASSERT_GT(documents.size(), 200);

    QTemporaryDir dir;
    const QString all = dir.filePath("all");
    const QString visible = dir.filePath("visible");
    RunQuietly(QStringList{"-f", "bmp", "-o", all, "--manifest", dir.filePath("all.json")} +
               documents);
    RunQuietly(QStringList{"-f", "bmp", "--visible-only", "-o", visible} + documents);

    const QJsonArray ran =
        QJsonDocument::fromJson(ReadAll(dir.filePath("all.json"))).object()["documents"].toArray();
    ASSERT_EQ(ran.size(), documents.size());
    std::set<QString> shownFiles;
    int compared = 0;
    for (qsizetype d = 0; d < ran.size(); ++d) {
        const QJsonObject document = ran[d].toObject();
        // The layers psd-tools lists, groups (listed by us beside them) aside.
        QJsonArray layers;
        for (const QJsonValue& entry : document["layers"].toArray())
            if (entry["kind"] != "group" && entry["kind"] != "artboard")
                layers.append(entry);
        SCOPED_TRACE(documents[d].toStdString());
        EXPECT_FALSE(document.contains("error")) << document["error"].toString().toStdString();
        ASSERT_EQ(layers.size(), expected[size_t(d)].size());
        for (qsizetype i = 0; i < layers.size(); ++i) {
            const QJsonObject ours = layers[i].toObject();
            const QJsonObject theirs = expected[size_t(d)][i].toObject();
            const QJsonArray bounds = theirs["bounds"].toArray();
            const std::string at = ours["name"].toString().toStdString();
            EXPECT_EQ(ours["name"], theirs["name"]) << at;
            EXPECT_EQ((QJsonArray{ours["left"], ours["top"], ours["right"], ours["bottom"]}),
                      bounds)
                << at;
            EXPECT_EQ(ours["visible"], theirs["visible"]) << at;
            EXPECT_EQ(ours["opacity"], theirs["opacity"]) << at;
            EXPECT_EQ(ours["blendKey"], theirs["blendKey"]) << at;
            ++compared;
            if (theirs["shown"].toBool() && ours.contains("file"))
                shownFiles.insert(QFileInfo(ours["file"].toString()).fileName());
        }
    }
    std::printf("layers compared with psd-tools: %d; visible layers with pixels: %zu\n", compared,
                shownFiles.size());
    const QStringList written = QDir(visible).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(std::set<QString>(written.begin(), written.end()), shownFiles);
}

// Every layer of the outside documents as default PNG, lossless WebP and
// WebP at --quality 90, against the stored PNG, which holds the engine's
// pixels exactly: the first two are equal wherever a pixel can be seen
// (the colour under a fully transparent one may go); the lossy files keep
// the transparency exactly and are close in colour, measured as PSNR over
// the colour of every pixel that can be seen, all layers pooled and each on
// its own, in at most 0.8 of the lossless bytes.
TEST(CommandLineCorpus, PngAndWebpHoldTheEnginesVisiblePixels) {
    SKIP_WITHOUT_OUTSIDE_CORPUS();
    QTemporaryDir dir;
    const QString stored = dir.filePath("stored"), png = dir.filePath("png");
    const QString lossless = dir.filePath("lossless"), lossy = dir.filePath("lossy");
    RunQuietly({"--png-level", "0", "-o", stored, kCorpus});
    RunQuietly({"-o", png, kCorpus});
    RunQuietly({"-f", "webp", "-o", lossless, kCorpus});
    RunQuietly({"-f", "webp", "--quality", "90", "-o", lossy, kCorpus});

    const QStringList names = QDir(stored).entryList({"*.png"}, QDir::Files);
    ASSERT_GT(names.size(), 1000);
    double pooledSquares = 0, pooledSamples = 0, worst = 1000;
    QString worstName;
    qint64 lossyBytes = 0, losslessBytes = 0;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString webpName = QFileInfo(name).completeBaseName() + ".webp";
        const QImage exact = VisiblePixels(QImage(stored + "/" + name, "png"));
        ASSERT_FALSE(exact.isNull());
        EXPECT_EQ(VisiblePixels(QImage(png + "/" + name, "png")), exact);
        EXPECT_EQ(VisiblePixels(QImage(lossless + "/" + webpName, "webp")), exact);
        const QImage close = VisiblePixels(QImage(lossy + "/" + webpName, "webp"));
        ASSERT_EQ(close.size(), exact.size());
        double squares = 0, samples = 0;
        for (int y = 0; y < exact.height(); ++y) {
            const uchar* a = exact.constScanLine(y);
            const uchar* b = close.constScanLine(y);
            for (int x = 0; x < exact.width() * 4; x += 4) {
                ASSERT_EQ(a[x + 3], b[x + 3]);
                if (a[x + 3] == 0)
                    continue;
                for (int c = 0; c < 3; ++c)
                    squares += double(a[x + c] - b[x + c]) * (a[x + c] - b[x + c]);
                samples += 3;
            }
        }
        pooledSquares += squares;
        pooledSamples += samples;
        if (samples > 0 && squares > 0) {
            const double psnr = 10 * std::log10(255.0 * 255.0 * samples / squares);
            if (psnr < worst) {
                worst = psnr;
                worstName = name;
            }
        }
        lossyBytes += QFileInfo(lossy + "/" + webpName).size();
        losslessBytes += QFileInfo(lossless + "/" + webpName).size();
    }
    const double pooled = 10 * std::log10(255.0 * 255.0 * pooledSamples / pooledSquares);
    std::printf(
        "lossy WebP at 90: pooled PSNR %.1f dB, lowest %.1f dB (%s), %.2f of the lossless "
        "bytes\n",
        pooled, worst, qPrintable(worstName), double(lossyBytes) / double(losslessBytes));
    EXPECT_GE(pooled, 40.0);
    EXPECT_GE(worst, 24.0) << worstName.toStdString();
    EXPECT_LE(double(lossyBytes), 0.8 * double(losslessBytes));
}
