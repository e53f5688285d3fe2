// The command line over every outside document psd-tools opens: what the
// manifest says of each layer is what psd-tools reads, and --visible-only
// writes exactly the layers psd-tools calls visible.
#include "app/command_line.h"
#include "export/photoshop_automation.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>
#include <set>

namespace {

const QString kCorpus = QStringLiteral(TESSAPLY_CORPUS_DIR "/psd-tools");
const QString kManifest = QStringLiteral(TESSAPLY_SOURCE_DIR "/tests/psd/psd_tools_manifest.json");

// psd-tools' layers other than groups, depth first, as the walk reaches them.
void Flatten(const QJsonArray& layers, QJsonArray& out) {
    for (const QJsonValue& value : layers) {
        const QJsonObject layer = value.toObject();
        if (layer["type"].toString() == QLatin1String("LayerSet"))
            Flatten(layer["layers"].toArray(), out);
        else
            out.append(layer);
    }
}

int RunQuietly(const QStringList& arguments) {
    std::FILE* sink = std::fopen("/dev/null", "w");
    const int code = RunExportCommand(QStringList{"export"} + arguments, {sink, sink, false});
    std::fclose(sink);
    return code;
}

}  // namespace

TEST(CommandLineCorpus, ManifestFactsAndVisibleOnlyAgreeWithPsdTools) {
    if (!QFileInfo::exists(kCorpus))
        GTEST_SKIP() << "no outside documents at " << kCorpus.toStdString();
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
        const QJsonArray layers = document["layers"].toArray();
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
