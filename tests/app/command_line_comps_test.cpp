// Layer comps from the command line: one picture per comp (--comps), any
// export once per chosen comp (--in-comp), {comp} in the names, what the
// manifest says of them, and a comp that cannot be shown failing alone.
#include "tests/psd/descriptor_bytes.h"
#include "tests/psd/layer_comps_bytes.h"
#include "tests/support/outside_corpus.h"
#include "tests/support/psd_builder.h"
#include "tests/support/run_export.h"
#include "tests/support/written_files.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <array>
#include <optional>
#include <vector>

namespace {

namespace pb = psd_builder;
namespace db = descriptor_bytes;
namespace lc = layer_comps_bytes;

using Rgba = std::array<uint8_t, 4>;
constexpr Rgba kWhite{255, 255, 255, 255}, kRed{220, 20, 30, 255}, kGreen{30, 180, 60, 255};

// A layer of one colour over the document's two rows.
pb::Layer Solid(const std::string& name, int32_t left, int32_t width, Rgba rgba) {
    return pb::solidLayer(name, left, 0, width, 2, rgba);
}

// Appends to the blocks already on the layer and leaves them in place. Call it before the layer
// goes into the list for Write, because that list holds copies and a state added afterwards would
// not reach the file.
void Give(pb::Layer& layer, const std::vector<lc::State>& states) {
    layer.blocks.push_back({"shmd", lc::metadataBlock(lc::cmls(states))});
}

// Builds the whole document in memory and then writes it in one go. The layers must come bottom
// first, as they are handed to the builder unchanged. It returns void because GoogleTest's fatal
// assertions are only allowed in functions that do; a failed open ends this function, not the test
// that called it.
void Write(const QString& path, std::vector<pb::Layer> bottomFirst,
           const std::vector<lc::Comp>& comps, std::optional<uint32_t> last) {
    pb::Document document;
    document.width = 6;
    document.height = 2;
    document.layers = std::move(bottomFirst);
    // With no comps the resource is left out altogether, so the document has none rather than an
    // empty list, and `last` is then ignored.
    if (!comps.empty())
        document.resources.push_back({1065, lc::compsResource(comps, last)});
    const pb::Bytes bytes = pb::build(document).bytes;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
}

// The ids that tie a layer's states to the comps: the same number has to stand in State::comps and
// in the comp list given to Write.
constexpr uint32_t kOpen = 1, kClosed = 2;

// A 6 x 2 menu over white: "Item" red at 0-1, which "Open" moves 2 to the
// right; "Badge" green at 5, which "Closed" hides. "Open" was applied last,
// so the document as stored is as "Open" shows it.
struct Menu {
    Menu() {
        // Stored where "Open" shows it, at columns 2 and 3. The offsets below count from there: 2
        // + 0 = 2 for "Open" and 2 - 2 = 0 for "Closed".
        pb::Layer item = Solid("Item", 2, 2, kRed);
        Give(item, {lc::State{.comps = {kOpen, 0}, .moved = {{0, 0}}},
                    lc::State{.comps = {kClosed}, .moved = {{-2, 0}}}});
        pb::Layer badge = Solid("Badge", 5, 1, kGreen);
        // Only "Closed" has a state for this layer. "Open" says nothing of it, and the tests
        // expect it to stay visible there as stored.
        Give(badge, {lc::State{.comps = {kClosed}, .shown = false}});
        Write(path, {Solid("Paper", 0, 6, kWhite), item, badge},
              {{kOpen, "Open", 7}, {kClosed, "Closed", 7}}, kOpen);
    }
    QString out(const char* name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    // Must stay below `dir`: members are initialised in the order they are declared, and this one
    // asks `dir` for its path. Both are ready before the constructor body writes the file.
    QString path = dir.filePath("menu.psd");
};

// Row 0 speaks for the whole picture, since the layers made by Solid fill both rows alike.
QColor At(const QString& picture, int x) { return ReadPicture(picture).pixelColor(x, 0); }

}  // namespace

TEST(CommandLineComps, EachCompIsOnePictureAndTheLastAppliedIsTheDocumentAsStored) {
    Menu menu;
    const QString out = menu.out("comps");
    const Ran ran = RunExport({"-q", "--comps", "-o", out, menu.path});
    ASSERT_EQ(ran.code, 0) << ran.err.toStdString();
    // The names are expected in alphabetical order, although the document lists "Open" first.
    EXPECT_EQ(FilesIn(out), (QStringList{"menu_Closed.png", "menu_Open.png"}));
    const QColor red(kRed[0], kRed[1], kRed[2]), green(kGreen[0], kGreen[1], kGreen[2]);
    // Three columns tell the comps apart: 2 is red only with the item at its stored place, 0 only
    // with it moved by -2, and 5 is green only while the badge is shown. Elsewhere the paper shows
    // through.
    EXPECT_EQ(At(out + "/menu_Open.png", 2), red);
    EXPECT_EQ(At(out + "/menu_Open.png", 0), Qt::white);
    EXPECT_EQ(At(out + "/menu_Open.png", 5), green);
    EXPECT_EQ(At(out + "/menu_Closed.png", 0), red);
    EXPECT_EQ(At(out + "/menu_Closed.png", 2), Qt::white);
    EXPECT_EQ(At(out + "/menu_Closed.png", 5), Qt::white);

    // The same document without any comp chosen. Comparing the whole images also covers the pixels
    // the probes above do not look at.
    const Ran stored = RunExport({"-q", "--composite-only", "-o", menu.out("stored"), menu.path});
    ASSERT_EQ(stored.code, 0) << stored.err.toStdString();
    EXPECT_EQ(ReadPicture(menu.out("stored") + "/menu.png"), ReadPicture(out + "/menu_Open.png"));
}

TEST(CommandLineComps, InCompRunsTheOtherExportsAsTheCompShowsTheDocument) {
    Menu menu;
    const QString out = menu.out("layers");
    // The pattern has a wildcard and a small first letter, so it finds "Closed" only if case does
    // not matter.
    const Ran ran = RunExport({"-q", "--in-comp", "clo*", "--visible-only", "--canvas",
                               "--manifest", menu.out("m.json"), "-o", out, menu.path});
    ASSERT_EQ(ran.code, 0) << ran.err.toStdString();
    // The badge is hidden in "Closed", so --visible-only leaves it out.
    EXPECT_EQ(FilesIn(out), (QStringList{"menu_2_Item_Closed.png", "menu_3_Paper_Closed.png"}));
    // With --canvas the picture is as large as the document, so its columns are document columns.
    // The item has moved to columns 0 and 1, which leaves column 2 transparent.
    const QImage item = ReadPicture(out + "/menu_2_Item_Closed.png");
    ASSERT_EQ(item.size(), QSize(6, 2));
    EXPECT_EQ(item.pixelColor(0, 0).alpha(), 255);
    EXPECT_EQ(item.pixelColor(2, 0).alpha(), 0);

    const QJsonArray documents = ReadJsonObject(menu.out("m.json"))["documents"].toArray();
    // One entry for each chosen comp, not for each comp in the document: "clo*" picks one of two.
    ASSERT_EQ(documents.size(), 1);
    const QJsonObject document = documents[0].toObject();
    EXPECT_EQ(document["comp"].toString(), "Closed");
    const QJsonObject entry = ManifestEntry(document["layers"].toArray(), "Item");
    EXPECT_EQ(entry["comp"].toString(), "Closed");
    // The position is the one the comp gives, 2 - 2 = 0, not the stored 2.
    EXPECT_EQ(entry["left"].toInt(), 0);
    const QJsonArray comps = document["comps"].toArray();
    // The list of comps is complete even when only one of them was exported.
    ASSERT_EQ(comps.size(), 2);
    EXPECT_EQ(comps[0]["name"].toString(), "Open");
    EXPECT_TRUE(comps[0]["lastApplied"].toBool());
    // The key is absent for the other comps instead of false. A check with toBool() could not tell
    // the two apart, as a missing value also reads as false.
    EXPECT_FALSE(comps[1].toObject().contains("lastApplied"));
    EXPECT_EQ(comps[1]["id"].toInt(), int(kClosed));
    EXPECT_EQ(comps[1]["comment"].toString(), "of Closed");
    EXPECT_TRUE(comps[1]["captured"]["position"].toBool());
}

TEST(CommandLineComps, WhatNoCompMatchesIsAWarningNotAFailure) {
    Menu menu;
    QTemporaryDir plain;
    const QString none = plain.filePath("plain.psd");
    Write(none, {Solid("Paper", 0, 6, kWhite)}, {}, std::nullopt);
    // Of the two patterns one matches, and the second document has no comps at all. Neither miss
    // changes the exit code or holds back the picture that can be made.
    const Ran ran = RunExport({"--comps", "--in-comp", "Open", "--in-comp", "hover", "-o",
                               menu.out("o"), menu.path, none});
    EXPECT_EQ(ran.code, 0) << ran.err.toStdString();
    EXPECT_TRUE(ran.err.contains(menu.path + " (comp \"Open\"): no layer comp matches \"hover\""))
        << ran.err.toStdString();
    EXPECT_TRUE(ran.err.contains(none + ": no layer comps")) << ran.err.toStdString();
    EXPECT_EQ(FilesIn(menu.out("o")), QStringList{"menu_Open.png"});
}

TEST(CommandLineComps, ACompThatCannotBeShownFailsAlone) {
    QTemporaryDir dir;
    const QString path = dir.filePath("broken.psd");
    pb::Layer item = Solid("Item", 0, 2, kRed);
    // Its state in "Closed" moves it past any coordinate a document holds.
    Give(item, {lc::State{.comps = {kClosed}, .moved = {{1 << 30, 0}}}});
    Write(path, {Solid("Paper", 0, 6, kWhite), item},
          {{kOpen, "Open", 7}, {kClosed, "Closed", 7}, {3, "A/B", 7}}, kOpen);
    const QString out = dir.filePath("out");
    const Ran ran =
        RunExport({"-q", "--comps", "--manifest", dir.filePath("m.json"), "-o", out, path});
    // Code 1 means that some of the work failed, while the rest was still done. Warnings alone
    // leave 0, and a usage error gives 2.
    EXPECT_EQ(ran.code, 1);
    EXPECT_TRUE(ran.err.contains(path + " (comp \"Closed\"): ")) << ran.err.toStdString();
    EXPECT_TRUE(ran.err.contains("The layer comp name \"A/B\" cannot be part of a file name"))
        << ran.err.toStdString();
    EXPECT_EQ(FilesIn(out), QStringList{"broken_Open.png"});  // no folder "broken_A"
    const QJsonArray documents = ReadJsonObject(dir.filePath("m.json"))["documents"].toArray();
    // Comps that fail keep their entry, in the order the document lists them: "Open", "Closed",
    // "A/B". That is why index 1 is the one with the error.
    ASSERT_EQ(documents.size(), 3);
    EXPECT_TRUE(documents[1].toObject().contains("error"));
    EXPECT_EQ(documents[1]["comp"].toString(), "Closed");
}

TEST(CommandLineComps, ArtboardsInEachComp) {
    QTemporaryDir dir;
    const QString path = dir.filePath("boards.psd");
    const db::Bytes rectangle = db::artboard(0, 0, 4, 2, 1);
    pb::Layer dot = Solid("Dot", 0, 1, kRed);
    Give(dot, {lc::State{.comps = {kClosed}, .shown = false}});
    pb::Layer board = pb::groupRecord("Board");
    board.blocks = {{"artb", rectangle.data}};
    // The records of a group also go bottom first: the divider opens it, then come its layers, and
    // the record with the name closes it on top.
    Write(path, {pb::divider(), dot, board}, {{kOpen, "Open", 1}, {kClosed, "Closed", 1}}, kOpen);
    const QString out = dir.filePath("out");
    const Ran ran = RunExport({"-q", "--comps", "--artboards", "-o", out, path});
    ASSERT_EQ(ran.code, 0) << ran.err.toStdString();
    EXPECT_EQ(FilesIn(out), (QStringList{"boards_1_Board_Closed.png", "boards_1_Board_Open.png"}));
    EXPECT_EQ(At(out + "/boards_1_Board_Open.png", 0), QColor(kRed[0], kRed[1], kRed[2]));
    // No layer here is white, so with the dot hidden the colour comes from the artboard itself.
    EXPECT_EQ(At(out + "/boards_1_Board_Closed.png", 0), Qt::white);
}

TEST(CommandLineComps, UsageErrorsComeBeforeAnyWork) {
    Menu menu;
    // Two rules are behind the --name cases: a template has to contain {comp} whenever comps are
    // in play, with --comps as with --in-comp. The last two cases pair --comps with options that
    // exclude it.
    const struct {
        QStringList options;
        const char* says;
    } cases[] = {
        {{"--comps", "--name", "{name}"}, "--name needs {comp}"},
        {{"--in-comp", "Open", "--name", "{prefix}_{name}"}, "--name needs {comp}"},
        {{"--in-comp", ""}, "--in-comp takes a pattern"},
        {{"--comps", "--composite-only"}, "cannot be used together"},
        {{"--comps", "--merge-groups", "1"}, "cannot be used together"},
    };
    for (const auto& [options, says] : cases) {
        SCOPED_TRACE(options.join(' ').toStdString());
        // All cases can share one folder because none may create it. A case that did would make
        // the later ones fail as well.
        const QString out = menu.out("never");
        const Ran ran = RunExport(options + QStringList{"-o", out, menu.path});
        EXPECT_EQ(ran.code, 2);
        EXPECT_TRUE(ran.err.contains(says)) << ran.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(out));
    }
}

// The comp the editor applied last shows the document as it was saved.
TEST(CommandLineCompsCorpus, TheLastAppliedCompIsTheCompositePixelForPixel) {
    SKIP_WITHOUT_OUTSIDE_CORPUS();
    const struct {
        const char* document;
        const char* lastApplied;
    } documents[] = {{"layer_comps.psd", "Cheeky"}, {"layer_comps.psb", "Cheeky"}};
    for (const auto& [name, lastApplied] : documents) {
        SCOPED_TRACE(name);
        const QString path = QStringLiteral(TESSAPLY_CORPUS_DIR "/psd-tools/") + name;
        QTemporaryDir dir;
        // Here --in-comp narrows --comps to a single picture, while the manifest still lists both
        // comps.
        const Ran comps = RunExport({"-q", "--comps", "--in-comp", lastApplied, "--manifest",
                                     dir.filePath("m.json"), "-o", dir.filePath("comps"), path});
        const Ran stored =
            RunExport({"-q", "--composite-only", "-o", dir.filePath("stored"), path});
        ASSERT_EQ(comps.code, 0) << comps.err.toStdString();
        ASSERT_EQ(stored.code, 0) << stored.err.toStdString();
        const QString base = QFileInfo(path).completeBaseName();
        const QImage shown =
            ReadPicture(dir.filePath("comps/" + base + "_" + lastApplied + ".png"));
        // Two null images compare equal, so without this check the comparison would pass if
        // neither picture could be read.
        ASSERT_FALSE(shown.isNull());
        EXPECT_EQ(shown, ReadPicture(dir.filePath("stored/" + base + ".png")));
        const QJsonArray listed =
            ReadJsonObject(dir.filePath("m.json"))["documents"][0]["comps"].toArray();
        ASSERT_EQ(listed.size(), 2);
        EXPECT_EQ(listed[0]["name"].toString(), lastApplied);
        EXPECT_TRUE(listed[0]["lastApplied"].toBool());
    }
}
