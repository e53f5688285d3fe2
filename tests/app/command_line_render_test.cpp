// The command line's rendered pictures: the document composite, groups
// merged into one picture, layers laid under and over every other picture,
// and what the manifest and the lines say of them.
#include "psd/read/document.h"
#include "psd/read/layer_rows.h"
#include "psd/render/render.h"
#include "tests/support/outside_corpus.h"
#include "tests/support/psd_writer_fixtures.h"
#include "tests/support/run_export.h"
#include "tests/support/written_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

using namespace psd::fixtures;

// A frame on top, a group of two layers, a hidden group, a group with
// nothing shown, and paper at the bottom.
struct Scene {
    Scene() {
        psd::WriteLayer ghost = solidLayer("Ghost", 1, 1, 3, 3, {9, 9, 9, 255});
        // Two ways of being hidden: "Gone" is hidden itself inside a visible group, "Ghost" is
        // visible inside a hidden one. Neither shows in the composite, but merging tells them
        // apart.
        psd::WriteLayer gone = solidLayer("Gone", 2, 2, 3, 3, {9, 9, 9, 255});
        gone.visible = false;
        psd::WriteLayer hidden = group("Hidden", {ghost});
        hidden.visible = false;
        // The first layer listed is the topmost. Groups take numbers as layers do, so the top
        // level counts Frame 1, Hero 2, Hidden 3, Empty 4, Paper 5. The arm, 6 x 6 at (10, 10),
        // lies wholly inside the body, which reaches from (8, 8) to (18, 20).
        writeFixture(path.toStdString(), 40, 30,
                     {solidLayer("Frame", 0, 0, 40, 4, {0, 0, 255, 255}),
                      group("Hero", {solidLayer("Arm", 10, 10, 6, 6, {255, 0, 0, 128}),
                                     solidLayer("Body", 8, 8, 10, 12, {0, 255, 0, 255})}),
                      hidden, group("Empty", {gone}),
                      solidLayer("Paper", 0, 0, 40, 30, {255, 255, 255, 255})});
    }
    QString out(const char* name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    QString path = dir.filePath("scene.psd");
};

// Close enough for colours blended once and rounded to 8 bits.
void ExpectColor(const QImage& picture, int x, int y, QColor expected) {
    // One step of difference per channel is allowed, since a half-transparent mix can round either
    // way: red at alpha 128 over opaque green is 128 red and 127 green.
    const QColor got = picture.pixelColor(x, y);
    EXPECT_LE(std::abs(got.red() - expected.red()), 1) << x << "," << y;
    EXPECT_LE(std::abs(got.green() - expected.green()), 1) << x << "," << y;
    EXPECT_LE(std::abs(got.blue() - expected.blue()), 1) << x << "," << y;
    EXPECT_LE(std::abs(got.alpha() - expected.alpha()), 1) << x << "," << y;
}

}  // namespace

TEST(CommandLineRender, TheCompositeIsTheRenderedDocumentBesideOrInsteadOfTheLayers) {
    Scene scene;
    const Ran only = RunExport({"-q", "--composite-only", "-o", scene.out("only"), scene.path});
    ASSERT_EQ(only.code, 0) << only.err.toStdString();
    EXPECT_EQ(FilesIn(scene.out("only")), QStringList{"scene.png"});

    auto doc = psd::Document::openFile(scene.path.toStdString());
    auto rendered = psd::renderRows(*doc, {});
    QImage expected(40, 30, QImage::Format_RGBA8888);
    // Reads all 30 rows into the image's own memory. The row length in bytes comes from the image,
    // so the rows land where QImage expects them.
    rendered->read(30, expected.bits(), size_t(expected.bytesPerLine()));
    // Equality with the library's own render would also hold if both were wrong in the same way.
    // The colours checked next tie the render to what the scene must look like.
    EXPECT_EQ(ReadPicture(scene.out("only") + "/scene.png"), expected);
    // The body shows through the half-transparent arm; the frame is on top.
    ExpectColor(expected, 11, 11, QColor(128, 127, 0));
    ExpectColor(expected, 30, 20, QColor(255, 255, 255));
    ExpectColor(expected, 5, 1, QColor(0, 0, 255));

    const Ran both = RunExport({"-q", "--composite", "-o", scene.out("both"), scene.path});
    ASSERT_EQ(both.code, 0) << both.err.toStdString();
    // Hidden layers are written as files of their own, Gone and Ghost among them, even though the
    // composite beside them shows neither. The composite has the document's name without a number.
    EXPECT_EQ(FilesIn(scene.out("both")),
              (QStringList{"scene.png", "scene_1_Frame.png", "scene_5_Paper.png",
                           "scene_Empty_1_Gone.png", "scene_Hero_1_Arm.png",
                           "scene_Hero_2_Body.png", "scene_Hidden_1_Ghost.png"}));
}

TEST(CommandLineRender, MergedGroupsAreOnePictureOfWhatTheyShow) {
    Scene scene;
    const QString out = scene.out("merged");
    // Depth 1 merges the groups at the top level. "Hidden" still gives a picture, as its own
    // visibility does not count, while "Empty" gives none because the layer inside it is hidden.
    // The numbers stay those of the document, so Paper is 5 with no file numbered 4.
    const Ran ran = RunExport(
        {"--merge-groups", "1", "--manifest", scene.out("m.json"), "-o", out, scene.path});
    ASSERT_EQ(ran.code, 0) << ran.err.toStdString();
    // A hidden group is written as a hidden layer is; one with nothing shown has no pixels.
    EXPECT_EQ(FilesIn(out), (QStringList{"scene_1_Frame.png", "scene_2_Hero.png",
                                         "scene_3_Hidden.png", "scene_5_Paper.png"}));
    EXPECT_TRUE(ran.err.contains("scene.psd: Empty: skipped, no pixels")) << ran.err.toStdString();

    const QImage hero = ReadPicture(out + "/scene_2_Hero.png");
    ASSERT_EQ(hero.size(), QSize(10, 12));  // the body's bounds, the arm inside them
    // Pixel (3, 3) of the merged picture is (11, 11) of the document, as the picture starts at the
    // body's corner (8, 8). The arm covers the body there, and at (0, 0) the body stands alone.
    ExpectColor(hero, 3, 3, QColor(128, 127, 0));
    ExpectColor(hero, 0, 0, QColor(0, 255, 0));

    // Stays an empty object when no entry is called "Hero", and then the checks below fail on
    // missing values.
    QJsonObject merged;
    for (const QJsonValue layer :
         ReadJsonObject(scene.out("m.json"))["documents"][0]["layers"].toArray()) {
        if (layer["name"] == "Hero")
            merged = layer.toObject();
    }
    EXPECT_TRUE(merged["mergedGroup"].toBool());
    EXPECT_EQ(merged["file"].toString(), "scene_2_Hero.png");
    EXPECT_EQ(merged["holds"].toArray(), (QJsonArray{"Hero/Arm", "Hero/Body"}));
    EXPECT_EQ(merged["left"].toInt(), 8);
    // The body starts at row 8 and is 12 high, so bottom is 20, one past its last row.
    EXPECT_EQ(merged["bottom"].toInt(), 20);
}

TEST(CommandLineRender, UnderlaysAndOverlaysAreLaidAroundEveryOtherPicture) {
    Scene scene;
    const QString out = scene.out("around");
    // Patterns ignore case here as well: "PAPER" finds Paper and "f*" finds Frame. A layer used as
    // underlay or overlay gets no file of its own, so four files remain of six layers.
    const Ran ran = RunExport({"-q", "--canvas", "--underlay", "PAPER", "--overlay", "f*",
                               "--manifest", scene.out("m.json"), "-o", out, scene.path});
    ASSERT_EQ(ran.code, 0) << ran.err.toStdString();
    EXPECT_EQ(FilesIn(out), (QStringList{"scene_Empty_1_Gone.png", "scene_Hero_1_Arm.png",
                                         "scene_Hero_2_Body.png", "scene_Hidden_1_Ghost.png"}));
    const QImage arm = ReadPicture(out + "/scene_Hero_1_Arm.png");
    ASSERT_EQ(arm.size(), QSize(40, 30));
    // The arm's picture holds paper, arm and frame but not the body: half red over white gives
    // (255, 127, 127), where the composite has (128, 127, 0) at the same place. The frame covers
    // rows 0 to 3, so it alone is seen at (11, 2).
    ExpectColor(arm, 11, 11, QColor(255, 127, 127));  // over the paper
    ExpectColor(arm, 20, 20, QColor(255, 255, 255));  // the paper alone
    ExpectColor(arm, 11, 2, QColor(0, 0, 255));       // under the frame

    const QJsonArray layers =
        ReadJsonObject(scene.out("m.json"))["documents"][0]["layers"].toArray();
    for (const QJsonValue layer : layers) {
        if (layer["name"] == "Arm") {
            // The list runs from the bottom up, and a layer inside a group is given by its path.
            EXPECT_EQ(layer["holds"].toArray(), (QJsonArray{"Paper", "Hero/Arm", "Frame"}));
        }
    }
}

TEST(CommandLineRender, UsageErrorsStopBeforeAnyWork) {
    Scene scene;
    const QStringList wrong[] = {
        {"--merge-groups", "0"}, {"--merge-groups", "deep"}, {"--underlay", ""}, {"--overlay", ""}};
    for (const QStringList& options : wrong) {
        SCOPED_TRACE(options.join(' ').toStdString());
        const Ran ran = RunExport(options + QStringList{"-o", scene.out("none"), scene.path});
        EXPECT_EQ(ran.code, 2);
        EXPECT_FALSE(QDir(scene.out("none")).exists());
    }
}

TEST(CommandLineRender, TheCompositeNeverReplacesTheDocument) {
    Scene scene;
    // Read and closed before the run starts. If the document could not be read, this is empty, and
    // the comparison with the document's bytes after the run fails.
    const QByteArray before = [&] {
        QFile f(scene.path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // The output folder is the document's own and the format is PSD, so the composite's first
    // choice of name, scene.psd, is the document itself. It has to move on to "scene (2).psd".
    const Ran ran =
        RunExport({"-q", "-f", "psd", "--composite-only", "-o", scene.dir.path(), scene.path});
    ASSERT_EQ(ran.code, 0) << ran.err.toStdString();
    QFile document(scene.path);
    ASSERT_TRUE(document.open(QIODevice::ReadOnly));
    EXPECT_EQ(document.readAll(), before);
    EXPECT_TRUE(QFile::exists(scene.dir.filePath("scene (2).psd")));
}

TEST(CommandLineRender, WhatARenderLeavesOutIsSaidOnceAndMarkedInTheManifest) {
    const QString document =
        QStringLiteral(TESSAPLY_CORPUS_DIR "/psd-tools/layers/color-lookup.psd");
    SKIP_WITHOUT_OUTSIDE_CORPUS();
    QTemporaryDir dir;
    const Ran ran = RunExport({"-q", "--composite-only", "--manifest", dir.filePath("m.json"), "-o",
                               dir.path(), document});
    ASSERT_EQ(ran.code, 0) << ran.err.toStdString();
    // The line must come through although -q is given, and one time only. The manifest repeats the
    // same words without "not rendered: ", in the entry marked as the composite, which is the
    // first one listed.
    EXPECT_EQ(ran.err.count("not rendered: color lookup on \"Color Lookup 1\""), 1)
        << ran.err.toStdString();
    const QJsonObject composite =
        ReadJsonObject(dir.filePath("m.json"))["documents"][0]["layers"][0].toObject();
    EXPECT_TRUE(composite["composite"].toBool());
    EXPECT_EQ(composite["unrendered"].toArray(), QJsonArray{"color lookup on \"Color Lookup 1\""});
}
