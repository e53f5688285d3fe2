// The command line: the same files as the window, PNG, parallel documents,
// its exit codes and lines, dry runs and "Open with".
#include "app/command_line.h"
#include "app/main_window.h"
#include "app/window_export_host.h"
#include "app/window_job_list_host.h"
#include "export/window/document_engine.h"
#include "export/window/export_run.h"
#include "joblist/add_files.h"
#include "joblist/job_list.h"
#include "psd/read/document.h"
#include "tests/support/psd_writer_fixtures.h"
#include "tests/support/run_export.h"
#include "tests/support/test_files.h"
#include "tests/support/test_window.h"
#include "tests/support/visible_pixels.h"
#include "tests/support/written_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QRadioButton>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

namespace {

using namespace psd::fixtures;
using psd::WriteLayer;
using psd::WriteOptions;

// Every file below folder, by relative name, with its bytes.
std::map<QString, QByteArray> Contents(const QString& folder) {
    // The map is ordered by relative name, so two folders can be compared with one == whatever
    // order the iterator walks them in. Hidden files are taken in too, so a stray dot file would
    // make the folders differ.
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[QDir(folder).relativeFilePath(path)] = ReadAll(path);
    }
    return files;
}

WriteLayer emptyLayer(const char* name) {
    WriteLayer layer;
    // Given a name and nothing else, so it has no pixels. The export skips such a layer without
    // calling it a failure.
    layer.name = name;
    return layer;
}

// Documents with what the walk meets: groups three deep, same names, soft
// transparency, a mask, 16 bits, an empty layer in a group, and two
// documents of one base name.
struct Documents {
    Documents() {
        const QString in = dir.filePath("in");
        QDir().mkpath(in + "/other");
        WriteOptions rgb;
        // The mask covers 40 x 30 from the document's corner, while the layer reaches from (4, 4)
        // to (34, 24). The mask is thus larger than the layer on all sides, and the manifest test
        // expects the layer's own bounds.
        WriteLayer masked = patternLayer("Masked", 4, 4, 30, 20, rgb, 3);
        masked.hasMask = true;
        masked.mask = rampMask(0, 0, 40, 30, rgb, 255);
        const WriteLayer empty = emptyLayer("Empty");
        // Numbers count within a group and empty layers take one too: Inner holds Deepest 1, Empty
        // 2 and Masked 3, which gives poster_Outer_Inner_3_Masked. Six layers, one without pixels,
        // leave five files.
        paths << QString::fromStdString(writeFixture(
            (in + "/poster.psd").toStdString(), 48, 36,
            {solidLayer("Title", 2, 2, 20, 6, {250, 20, 20, 200}),
             group("Outer",
                   {group("Inner", {group("Deepest", {patternLayer("Dot", 8, 8, 9, 7, rgb)}), empty,
                                    masked}),
                    solidLayer("Title", 5, 5, 10, 10, {10, 200, 20, 120})}),
             patternLayer("Background", 0, 0, 48, 36, rgb, 2)}));
        WriteOptions deep;
        deep.depth = 16;
        // Same base name and the same first layer name as the other document, so both ask for
        // "poster_1_Title" and the later one has to become "poster_1_Title (2)". This adds the
        // sixth file of a full run.
        paths << QString::fromStdString(
            writeFixture((in + "/other/poster.psd").toStdString(), 20, 20,
                         {patternLayer("Title", 1, 1, 15, 12, deep, 5)}, deep));
    }
    QTemporaryDir dir;
    QStringList paths;
};

struct FormatCase {
    const char* option;
    int windowOption;  // 1 PSD, 2 JPG, 3 BMP
};

}  // namespace

TEST(CommandLine, WritesTheFilesTheWindowWritesByteForByte) {
    Documents documents;
    const FormatCase cases[] = {{"psd", 1}, {"jpg", 2}, {"bmp", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        // A new window for each format, so that its list, its folder and its message box start
        // empty. The engine has to be registered before the button is pressed.
        TestWindow t;
        RegisterDocumentEngine(t.automation);
        const QString windowOut = t.dir.filePath("window") + "/";
        QDir().mkpath(windowOut);
        t.form->Text3->setText(windowOut);
        QRadioButton* options[] = {t.form->Option1, t.form->Option2, t.form->Option3};
        // The table counts the window's options from 1 and the array from 0, so JPG, option 2, is
        // options[1].
        options[c.windowOption - 1]->setChecked(true);
        for (const QString& path : documents.paths)
            t.form->jobList().append(path);
        PushButton7_Click(t.form->exportHost());
        // The button's handler runs the export to its end before it returns, so one "Done." must
        // be there already. Any other message stops the test before files are compared.
        ASSERT_EQ(t.dialogs.messages(), QStringList{"Done."});

        const QString cliOut = t.dir.filePath("cli");
        const Ran ran =
            RunExport({"-q", "-f", c.option, "-o", cliOut, documents.paths[0], documents.paths[1]});
        EXPECT_EQ(ran.code, 0) << ran.err.toStdString();
        EXPECT_EQ(ran.err, QString());

        const auto fromWindow = Contents(windowOut);
        const auto fromCli = Contents(cliOut);
        EXPECT_EQ(fromWindow.size(), 6u);
        // Equal counts, together with finding each of the window's names among the command line's
        // files, make the two sets of names the same. An extra file on either side fails.
        ASSERT_EQ(fromCli.size(), fromWindow.size());
        for (const auto& [name, bytes] : fromWindow) {
            // Must stop the test if the name is missing, because at() below throws for a key it
            // does not hold.
            ASSERT_TRUE(fromCli.count(name)) << name.toStdString();
            // Compared inside EXPECT_TRUE, so a difference prints the file's name and not the
            // bytes of two pictures.
            EXPECT_TRUE(fromCli.at(name) == bytes) << name.toStdString() << " differs";
        }
    }
}

TEST(CommandLine, PngHoldsTheEnginesPixelsAndParallelRunsWriteTheSameFiles) {
    Documents documents;
    // The same documents again, so that parallel workers meet shared names.
    const QStringList twice = documents.paths + documents.paths;
    const QString one = documents.dir.filePath("j1");
    const QString two = documents.dir.filePath("j2");
    // One run with a single worker and one with two. The names settled by "(2)" must not depend on
    // which worker gets there first, so names and bytes have to match in full.
    const Ran first = RunExport(QStringList{"-q", "-j", "1", "-o", one} + twice);
    const Ran second = RunExport(QStringList{"-q", "-j", "2", "-o", two} + twice);
    ASSERT_EQ(first.code, 0) << first.err.toStdString();
    ASSERT_EQ(second.code, 0) << second.err.toStdString();
    const auto files = Contents(one);
    EXPECT_EQ(files, Contents(two));
    // Four paths were given, but they name two documents: 5 + 1 = 6 files, so the repeated paths
    // add none.
    ASSERT_EQ(files.size(), 6u);
    EXPECT_TRUE(files.count("poster_1_Title (2).png"));  // the second document's
    // One document alone: both workers take its layers, and the files stay those of -j 1.
    const QString alone = documents.dir.filePath("alone");
    // With a single document there are no others to hand out, so this run tests sharing the layers
    // within it. Its five files must equal those of the same names from the first run.
    const Ran shared = RunExport({"-q", "-j", "2", "-o", alone, documents.paths[0]});
    ASSERT_EQ(shared.code, 0) << shared.err.toStdString();
    const auto sharedFiles = Contents(alone);
    ASSERT_EQ(sharedFiles.size(), 5u);
    for (const auto& [name, bytes] : sharedFiles)
        EXPECT_TRUE(files.count(name) && files.at(name) == bytes) << name.toStdString();

    // Every default PNG holds the layer as the engine copies it wherever a
    // pixel can be seen; a stored one holds it exactly, in more bytes.
    const QString stored = documents.dir.filePath("stored");
    const Ran storing = RunExport({"-q", "--png-level", "0", "-o", stored, documents.paths[0]});
    ASSERT_EQ(storing.code, 0) << storing.err.toStdString();
    auto doc = psd::Document::openFile(documents.paths[0].toStdString());
    qsizetype packedBytes = 0, storedBytes = 0;
    const struct {
        const char* file;
        // The way down the layer tree, counted from 1 as in the file names: {2, 1, 3} is the
        // second layer at the top, Outer, then its first, Inner, then the third in that, Masked.
        std::vector<int> place;
    } layers[] = {{"poster_Outer_Inner_Deepest_1_Dot.png", {2, 1, 1, 1}},
                  {"poster_Outer_Inner_3_Masked.png", {2, 1, 3}},
                  {"poster_1_Title.png", {1}}};
    for (const auto& layer : layers) {
        SCOPED_TRACE(layer.file);
        // Points into the tree that doc owns, so doc has to stay alive while node is used. The
        // first step goes through layers(), the later ones through children, and each takes 1 off
        // to index from 0.
        const psd::LayerNode* node = &doc->layers()[size_t(layer.place[0] - 1)];
        for (size_t i = 1; i < layer.place.size(); ++i)
            node = &node->children[size_t(layer.place[i] - 1)];
        psd::Image image = doc->decodeLayer(*node);
        // This QImage does not copy: it looks at the memory held by image, which must live as long
        // as it does. Four bytes a pixel keep the rows aligned to 32 bits, so no row length has to
        // be given.
        const QImage copied(image.pixels.get(), image.width, image.height, QImage::Format_RGBA8888);
        QImage packed, kept;
        ASSERT_TRUE(packed.loadFromData(files.at(layer.file), "PNG"));
        ASSERT_TRUE(kept.loadFromData(ReadAll(stored + "/" + layer.file), "PNG"));
        // The two files are held to different rules: the default one may change the colour of
        // pixels with alpha 0, so just the visible ones are compared. The one stored at level 0
        // must match in all of its pixels once it is in the same format.
        EXPECT_EQ(VisiblePixels(packed), VisiblePixels(copied));
        EXPECT_EQ(kept.convertToFormat(QImage::Format_RGBA8888), copied);
        // A tiny noisy picture may not shrink; it never grows.
        EXPECT_LE(files.at(layer.file).size(), ReadAll(stored + "/" + layer.file).size());
        packedBytes += files.at(layer.file).size();
        storedBytes += ReadAll(stored + "/" + layer.file).size();
    }
    // A single picture may come out equal in size, but over the three together the default level
    // has to save bytes. Without this, a default that packs nothing would pass.
    EXPECT_LT(packedBytes, storedBytes);
}

TEST(CommandLine, ExitCodesAndLines) {
    Documents documents;
    const QString good = documents.paths[0];
    const QString damaged = documents.dir.filePath("damaged.psd");
    {
        QByteArray bytes = ReadAll(good);
        // Sixty bytes keep the 26-byte PSD header whole and cut the file in what follows, so the
        // failure comes after the header and not from an unknown kind of file.
        bytes.truncate(60);
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // An empty regular file, made by opening it for writing. No folder can be created below it,
    // which gives an output path that must fail. The block around it closes the file before any
    // run starts.
    const QString blocker = documents.dir.filePath("a-file");
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString refusedInGroup = documents.dir.filePath("refused.psd");
    // The bad name is second in its group, with a layer and a nested group after it. The group "G"
    // stops there, but the walk goes on at the top level, so "hollow" still gets its line. H is
    // not counted in "2 layers", just the layer it holds.
    writeFixture(refusedInGroup.toStdString(), 20, 20,
                 {group("G", {solidLayer("ok", 0, 0, 2, 2, {1, 2, 3, 255}),
                              solidLayer("a/b", 0, 0, 2, 2, {1, 2, 3, 255}),
                              solidLayer("later", 0, 0, 2, 2, {1, 2, 3, 255}),
                              group("H", {solidLayer("deep", 0, 0, 2, 2, {1, 2, 3, 255})})}),
                  emptyLayer("hollow")});
    // One row wider than each format takes: PSD's 30000 and libjpeg's 65500.
    const QString wide = documents.dir.filePath("wide.psb");
    // A plain PSD is limited to 30000 a side, so a document this wide has to be a PSB. The layers
    // are one pixel over a limit each, 65501 and 30001, and the second still fits a JPEG.
    WriteOptions large;
    large.psb = true;
    writeFixture(wide.toStdString(), 65501, 2,
                 {solidLayer("jpeg", 0, 0, 65501, 1, {9, 8, 7, 255}),
                  solidLayer("psd", 0, 1, 30001, 1, {9, 8, 7, 255})},
                 large);
    const QString out = documents.dir.filePath("out");
    const struct {
        const char* name;
        QStringList arguments;
        // Exit 1 means that the run went ahead and some document or layer failed, exit 2 that it
        // was refused because of its options or its output folder.
        int code;
        QStringList errLines;  // each must appear, in this order
    } cases[] = {
        {"a damaged document",
         {"-o", out, damaged, good},
         1,
         {damaged + ": Cannot open " + damaged + ": "}},
        {"a missing file",
         {"-o", out, "/no/such/file.psd"},
         1,
         {"/no/such/file.psd: Cannot open /no/such/file.psd: the file does not exist"}},
        {"a failure inside a group",
         {"-o", out, refusedInGroup},
         1,
         {refusedInGroup + ": G/a/b: The layer name \"a/b\" cannot be part of a file name",
          "2 layers of G not attempted", refusedInGroup + ": hollow: skipped, no pixels"}},
        {"an output folder below a regular file",
         {"-o", blocker + "/out", good},
         2,
         {"tessaply export: cannot create the output folder " + blocker + "/out"}},
        {"a bad option", {"--colour", good}, 2, {"tessaply export: Unknown option 'colour'."}},
        {"a bad format",
         {"-f", "gif", good},
         2,
         {"tessaply export: --format: unknown format \"gif\""}},
        {"a quality of 0", {"-f", "webp", "--quality", "0", good}, 2, {"--quality takes"}},
        {"a quality above 100", {"-f", "jpg", "--quality", "101", good}, 2, {"--quality takes"}},
        {"a PNG level for WebP",
         {"-f", "webp", "--png-level", "3", good},
         2,
         {"--png-level applies to PNG files only"}},
        {"a quality for PNG",
         {"--quality", "80", good},
         2,
         {"--quality applies to JPG and WebP files only"}},
        {"a bad job count", {"-j", "0", good}, 2, {"tessaply export: -j takes a number"}},
        {"a PNG level above 9",
         {"--png-level", "10", good},
         2,
         {"tessaply export: --png-level takes a number from 0 to 9, not \"10\""}},
        {"no document", {"-o", out}, 2, {"tessaply export: no document or folder given"}},
        {"a layer wider than JPEG allows",
         {"-f", "jpg", "-o", out, wide},
         1,
         {wide + ": jpeg: Invalid picture: ",
          "65501 x 1 pixels is too large for a JPEG file (at most 65500 a side)"}},
        {"a layer wider than PSD allows",
         {"-f", "psd", "-o", out, wide},
         1,
         {wide + ": jpeg: Invalid picture: ",
          "65501 x 1 pixels is too large for a PSD file (at most 30000 a side)",
          wide + ": psd: Invalid picture: ", "30001 x 1 pixels is too large for a PSD file"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Ran ran = RunExport(c.arguments);
        EXPECT_EQ(ran.code, c.code) << ran.err.toStdString();
        // The search for each text starts where the last one found ended, which is how the order
        // is checked. When a text is missing the position stays put, so the later ones are still
        // looked for and reported on their own.
        qsizetype from = 0;
        for (const QString& line : c.errLines) {
            const qsizetype at = ran.err.indexOf(line, from);
            EXPECT_GE(at, 0) << "missing: " << line.toStdString() << "\nin:\n"
                             << ran.err.toStdString();
            from = at < 0 ? from : at + line.size();
        }
    }
    // The first failure of the group stops the rest of it: "later" and "deep".
    EXPECT_TRUE(QFile::exists(out + "/refused_G_1_ok.png"));
    EXPECT_FALSE(QFile::exists(out + "/refused_G_3_later.png"));
    EXPECT_FALSE(QFileInfo::exists(blocker + "/out"));
    // The narrower layer fits a JPEG file; nothing is left of the refused ones.
    EXPECT_TRUE(QFile::exists(out + "/wide_2_psd.jpg"));
    // The refused layers must leave no file behind, not even a broken or empty one. In the PSD run
    // both layers are too wide, so neither may appear.
    EXPECT_FALSE(QFile::exists(out + "/wide_1_jpeg.jpg"));
    EXPECT_FALSE(QFile::exists(out + "/wide_2_psd.psd"));
}

TEST(CommandLine, QuietKeepsFailuresOnlyAndFoldersAreSearchedForDocuments) {
    Documents documents;
    const QString out = documents.dir.filePath("out");
    // The folder "in" holds one document itself and one in a folder below it. Six files show that
    // both were found and that the second Title did not overwrite the first.
    const Ran ran = RunExport({"-q", "-f", "bmp", "-o", out, documents.dir.filePath("in")});
    EXPECT_EQ(ran.code, 0);
    EXPECT_EQ(ran.err, QString());  // "Empty" inside a group is passed over without a word
    EXPECT_EQ(Contents(out).size(), 6u);
}

TEST(CommandLine, DryRunPrintsTheNamesAndCreatesNothing) {
    Documents documents;
    const QString out = documents.dir.filePath("not-yet");
    const Ran ran = RunExport({"--dry-run", "-f", "jpg", "-o", out, documents.paths[0]});
    EXPECT_EQ(ran.code, 0) << ran.err.toStdString();
    QStringList names = ran.out.split('\n', Qt::SkipEmptyParts);
    // The names come in the order of the walk, from the top layer down and into each group as it
    // is met, so the list is not sorted. "Empty" has no pixels and gets no line, though it still
    // takes number 2 and leaves 3 to Masked.
    EXPECT_EQ(names, (QStringList{
                         out + "/poster_1_Title.jpg", out + "/poster_Outer_Inner_Deepest_1_Dot.jpg",
                         out + "/poster_Outer_Inner_3_Masked.jpg",
                         out + "/poster_Outer_2_Title.jpg", out + "/poster_3_Background.jpg"}));
    EXPECT_FALSE(QFileInfo::exists(out));
}

TEST(CommandLine, OnlyAFirstArgumentExportSelectsIt) {
    // The word has to match exactly and stand first. A document that is itself called "export" can
    // still be opened as "./export", and an empty list of arguments opens the window as usual.
    EXPECT_TRUE(IsExportCommand({"export", "a.psd"}));
    EXPECT_FALSE(IsExportCommand({"./export"}));
    EXPECT_FALSE(IsExportCommand({"a.psd", "export"}));
    EXPECT_FALSE(IsExportCommand({}));
}

TEST(OpenWith, AddsTheDocumentsInOrderAsADropDoes) {
    Documents documents;
    TestWindow t;
    const QString current = QDir::currentPath();
    // Relative paths are resolved against the current folder, so the test moves there for one call
    // and goes back before checking the result. A failure further down then leaves later tests
    // where they were.
    ASSERT_TRUE(QDir::setCurrent(documents.dir.path()));
    const QStringList paths =
        AbsoluteDocumentPaths({"in/other/poster.psd", "./in/../in/poster.psd", "in/other"});
    QDir::setCurrent(current);
    // The order given is kept, "./in/../in" is reduced to the plain path, and a folder stays a
    // folder at this point.
    EXPECT_EQ(paths, (QStringList{documents.paths[1], documents.paths[0],
                                  documents.dir.filePath("in/other")}));
    AddDroppedPaths(t.form->jobListHost(), paths);
    // The folder is replaced by the document inside it. That document is already first in the list
    // and is added again all the same: the list keeps repeats.
    EXPECT_EQ(JobListEntries(*t.form),
              (QStringList{documents.paths[1], documents.paths[0], documents.paths[1]}));
}

TEST(CommandLine, TheManifestDescribesEveryLayerAlsoWhenADocumentFails) {
    Documents documents;
    const QString damaged = documents.dir.filePath("damaged.psd");
    {
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ReadAll(documents.paths[0]).left(80));
    }
    const QString refusedName = documents.dir.filePath("refused.psd");
    writeFixture(refusedName.toStdString(), 20, 20,
                 {group("G", {solidLayer("ok", 0, 0, 2, 2, {1, 2, 3, 255}),
                              solidLayer("a/b", 0, 0, 2, 2, {1, 2, 3, 255}),
                              group("H", {solidLayer("deep", 0, 0, 2, 2, {1, 2, 3, 255})})})});
    const QString out = documents.dir.filePath("out");
    const QString manifest = documents.dir.filePath("run.json");
    // The damaged document stands between two that can be opened. The manifest must still have
    // three entries in the order of the arguments, so a failure neither ends the list nor moves
    // the others up.
    const Ran ran = RunExport(
        {"-q", "-o", out, "--manifest", manifest, documents.paths[0], damaged, refusedName});
    EXPECT_EQ(ran.code, 1);
    const QJsonArray entries =
        QJsonDocument::fromJson(ReadAll(manifest)).object()["documents"].toArray();
    ASSERT_EQ(entries.size(), 3);
    const QJsonObject first = entries[0].toObject();
    EXPECT_EQ(first["document"].toString(), documents.paths[0]);
    EXPECT_EQ(first["width"].toInt(), 48);
    EXPECT_EQ(first["height"].toInt(), 36);
    const QJsonArray layers = first["layers"].toArray();
    QStringList seen;
    for (const QJsonValue& value : layers) {
        const QJsonObject layer = value.toObject();
        const QStringList groups = layer["groups"].toVariant().toStringList();
        // Turns each entry into one line: its path, then the first of file, skipped, error or kind
        // that it has. "Outer/Inner/Empty" gives "skipped no pixels", and a group, which has none
        // of the first three, falls through to "kind group".
        seen << (groups + QStringList{layer["name"].toString()}).join('/') + " " +
                    (layer.contains("file")      ? layer["file"].toString()
                     : layer.contains("skipped") ? "skipped " + layer["skipped"].toString()
                     : layer.contains("error")   ? "error " + layer["error"].toString()
                                                 : "kind " + layer["kind"].toString());
    }
    // Groups are listed too, before what they hold, without a file.
    EXPECT_EQ(seen, (QStringList{"Title poster_1_Title.png", "Outer kind group",
                                 "Outer/Inner kind group", "Outer/Inner/Deepest kind group",
                                 "Outer/Inner/Deepest/Dot poster_Outer_Inner_Deepest_1_Dot.png",
                                 "Outer/Inner/Empty skipped no pixels",
                                 "Outer/Inner/Masked poster_Outer_Inner_3_Masked.png",
                                 "Outer/Title poster_Outer_2_Title.png",
                                 "Background poster_3_Background.png"}));
    const QJsonObject masked = ManifestEntry(layers, "Outer/Inner/Masked");
    EXPECT_EQ(masked["kind"].toString(), "pixel");
    EXPECT_EQ(masked["index"].toInt(), 3);
    // The layer starts at (4, 4) and is 30 x 20, so right is 34 and bottom is 24, both one past
    // its last pixel.
    EXPECT_EQ((std::vector<int>{masked["left"].toInt(), masked["top"].toInt(),
                                masked["right"].toInt(), masked["bottom"].toInt()}),
              (std::vector<int>{4, 4, 34, 24}));
    EXPECT_TRUE(masked["visible"].toBool());
    EXPECT_EQ(masked["opacity"].toInt(), 255);
    EXPECT_EQ(masked["blendKey"].toString(), QStringLiteral("norm"));
    const QJsonObject second = entries[1].toObject();
    EXPECT_EQ(second["document"].toString(), damaged);
    // A document that cannot be opened has an error in place of its layers: the key is absent, not
    // an empty list.
    EXPECT_TRUE(second["error"].toString().startsWith("Cannot open " + damaged));
    EXPECT_FALSE(second.contains("layers"));

    // A failure inside a group: the layer names its error, the rest of the group was not attempted.
    const QJsonArray third = entries[2].toObject()["layers"].toArray();
    // Five entries: G, ok, a/b, H and deep. The group H keeps its plain entry, and it is the layer
    // inside that says "not attempted", with both groups in its path.
    ASSERT_EQ(third.size(), 5);
    EXPECT_EQ(third[0].toObject()["kind"].toString(), "group");
    EXPECT_FALSE(third[0].toObject().contains("file"));
    EXPECT_EQ(third[1].toObject()["file"].toString(), "refused_G_1_ok.png");
    EXPECT_TRUE(third[2].toObject()["error"].toString().startsWith(
        "The layer name \"a/b\" cannot be part of a file name"))
        << third[2].toObject()["error"].toString().toStdString();
    EXPECT_EQ(third[3].toObject()["name"].toString(), "H");
    EXPECT_EQ(third[3].toObject()["kind"].toString(), "group");
    EXPECT_EQ(third[4].toObject()["name"].toString(), "deep");
    EXPECT_EQ(third[4].toObject()["groups"].toVariant().toStringList(), (QStringList{"G", "H"}));
    EXPECT_EQ(third[4].toObject()["error"].toString(), "not attempted");

    // A manifest that cannot be written stops the run before it starts.
    const QString blocker = documents.dir.filePath("a-file");
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString elsewhere = documents.dir.filePath("elsewhere");
    // The manifest's folder is a regular file, so it cannot be written there. That has to come out
    // before the pictures are made, or a long run would end without its manifest.
    const Ran refused =
        RunExport({"-o", elsewhere, "--manifest", blocker + "/run.json", documents.paths[0]});
    EXPECT_EQ(refused.code, 2);
    EXPECT_TRUE(refused.err.startsWith("tessaply export: cannot write the manifest"))
        << refused.err.toStdString();
    // Holds both when the folder was not made and when it was made and left empty. What counts is
    // that no picture was written.
    EXPECT_TRUE(QDir(elsewhere).isEmpty());

    // A manifest in the output folder the run makes goes there.
    const QString fresh = documents.dir.filePath("fresh");
    // The folder does not exist yet when the run starts, so it must be made before the manifest is
    // opened. Doing it the other way round would refuse this run as one with a manifest that
    // cannot be written.
    const Ran inside =
        RunExport({"-q", "-o", fresh, "--manifest", fresh + "/run.json", documents.paths[0]});
    EXPECT_EQ(inside.code, 0) << inside.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(ReadAll(fresh + "/run.json"))
                  .object()["documents"]
                  .toArray()
                  .size(),
              1);
}

TEST(CommandLine, CanvasPicturesAreDocumentSizedWithTheLayerAtItsPlace) {
    QTemporaryDir dir;
    const QString document = dir.filePath("sheet.psd");
    WriteOptions rgb;
    // One layer inside the canvas, one reaching past its top-left corner, one past its
    // bottom-right.
    writeFixture(document.toStdString(), 30, 20,
                 {patternLayer("Inside", 5, 4, 10, 8, rgb, 1),
                  patternLayer("TopLeft", -6, -3, 12, 9, rgb, 2),
                  patternLayer("BottomRight", 24, 15, 10, 8, rgb, 3)});
    auto engine = psd::Document::openFile(document.toStdString());
    // A written PSD holds the canvas as its one layer, at the document's size.
    const auto readPsd = [](const QString& path) {
        auto written = psd::Document::openFile(path.toStdString());
        QImage canvas(written->width(), written->height(), QImage::Format_RGBA8888);
        canvas.fill(Qt::transparent);
        // An empty picture equals none of the expected ones, so a PSD with no layer or with
        // several fails the comparison below. It also keeps layers()[0] from being read when there
        // is none.
        if (written->layers().size() != 1)
            return QImage();
        const psd::LayerNode& node = written->layers()[0];
        psd::Image image = written->decodeLayer(node);
        const QImage layer(image.pixels.get(), image.width, image.height, QImage::Format_RGBA8888);
        for (int y = 0; y < layer.height(); ++y)
            for (int x = 0; x < layer.width(); ++x)
                canvas.setPixelColor(node.left + x, node.top + y, layer.pixelColor(x, y));
        return canvas;
    };
    const auto readPicture = [](const QString& path) {
        // Readers return whatever pixel format suits the file. Bringing them all to RGBA, eight
        // bits a channel, lets == compare pixels that come from different kinds of file.
        return QImageReader(path).read().convertToFormat(QImage::Format_RGBA8888);
    };
    const struct {
        const char* format;
        // A PSD is read through the library and the others through Qt. Both readers take a path
        // and return an image, so one table can hold them.
        std::function<QImage(const QString&)> read;
    } formats[] = {{"png", readPicture}, {"bmp", readPicture}, {"psd", readPsd}};
    const char* names[] = {"Inside", "TopLeft", "BottomRight"};
    for (const auto& f : formats) {
        SCOPED_TRACE(f.format);
        const QString out = dir.filePath(QString("out-") + f.format);
        const Ran ran = RunExport({"-q", "--canvas", "-f", f.format, "-o", out, document});
        ASSERT_EQ(ran.code, 0) << ran.err.toStdString();
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(names[i]);
            const psd::LayerNode& node = engine->layers()[size_t(i)];
            // Must outlive the QImage made from it, which uses these pixels without copying them.
            psd::Image image = engine->decodeLayer(node);
            const QImage layer(image.pixels.get(), image.width, image.height,
                               QImage::Format_RGBA8888);
            QImage expected(30, 20, QImage::Format_RGBA8888);
            // A new QImage has undefined contents, so it is cleared before the layer is drawn in.
            expected.fill(Qt::transparent);
            for (int y = 0; y < layer.height(); ++y)
                for (int x = 0; x < layer.width(); ++x)
                    if (expected.rect().contains(node.left + x, node.top + y))
                        expected.setPixelColor(node.left + x, node.top + y, layer.pixelColor(x, y));
            const QImage written = f.read(
                QStringLiteral("%1/sheet_%2_%3.%4").arg(out).arg(i + 1).arg(names[i], f.format));
            // Fully transparent pixels carry no colour worth comparing.
            QImage a = written, b = expected;
            // Works on copies and treats both sides alike: a pixel with alpha 0 is set to one
            // fixed colour in each, so that == cannot fail on colours nobody can see.
            for (QImage* picture : {&a, &b})
                for (int y = 0; y < picture->height(); ++y)
                    for (int x = 0; x < picture->width(); ++x)
                        if (picture->pixelColor(x, y).alpha() == 0)
                            picture->setPixelColor(x, y, Qt::transparent);
            EXPECT_EQ(a, b);
        }
    }
    // A JPG has no transparency: the canvas around the layer is white.
    const QString jpgOut = dir.filePath("out-jpg");
    const Ran jpg = RunExport({"-q", "--canvas", "-f", "jpg", "-o", jpgOut, document});
    ASSERT_EQ(jpg.code, 0) << jpg.err.toStdString();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        const QImage written =
            readPicture(QStringLiteral("%1/sheet_%2_%3.jpg").arg(jpgOut).arg(i + 1).arg(names[i]));
        ASSERT_EQ(written.size(), QSize(30, 20));
        // Column 20 lies right of Inside, which ends at 14, and of TopLeft, which ends at 5, and
        // left of BottomRight, which starts at 24. So the same pixel shows the background in all
        // three pictures.
        const QColor outside = written.pixelColor(20, 2);  // beside every layer
        // The darkest channel may fall a little short of 255, because JPEG does not keep values
        // exactly.
        EXPECT_GE(std::min({outside.red(), outside.green(), outside.blue()}), 250);
    }
}

TEST(CommandLine, ProgressIsABarOnATerminalAndALinePerDocumentElsewhere) {
    Documents documents;
    const QString out = documents.dir.filePath("out");
    // One worker, so that the lines come in a fixed order and the whole text can be compared. The
    // skipped layer is reported before its document's total, and the total counts written files: 5
    // of 6 layers.
    const Ran piped = RunExport({"-j", "1", "-o", out, documents.paths[0], documents.paths[1]});
    EXPECT_EQ(piped.err, documents.paths[0] + ": Outer/Inner/Empty: skipped, no pixels\n" +
                             documents.paths[0] + ": 5 written\n" + documents.paths[1] +
                             ": 1 written\n");
    // The second argument makes the run treat its output as a terminal. The bar counts layers and
    // not files, so it reaches 6/6 where the piped run says "5 written".
    const Ran terminal = RunExport({"-j", "1", "-o", out, documents.paths[0]}, true);
    // The bar names the document and the layer, counts layers and says what time is left,
    // and is gone when the run ends.
    EXPECT_TRUE(terminal.err.contains("] 6/6  poster.psd: Background  0:00 left"))
        << terminal.err.toStdString();
    EXPECT_TRUE(terminal.err.contains(": Outer/Inner/Empty: skipped, no pixels\n"));
    // Carriage return, then the terminal code that clears to the end of the line: the last thing
    // printed wipes the bar, so the next prompt starts on a clean line.
    EXPECT_TRUE(terminal.err.endsWith("\r\033[K"));
    // -q wins over the terminal: there is no bar and no line for the skipped layer.
    const Ran quiet = RunExport({"-q", "-o", out, documents.paths[0]}, true);
    EXPECT_EQ(quiet.err, QString());
}

// "a.psd", whose layer 1 is "Shine", writes "a_1_Shine.psd": a document of
// the run with that name is never replaced, however it is given, and a
// folder of outputs below a searched folder is not searched.
TEST(CommandLine, NoOutputReplacesADocumentAndTheOutputFolderIsNotSearched) {
    const struct {
        const char* name;
        QStringList documents;  // relative to the run's folder
    } cases[] = {
        {"both given", {"art/a.psd", "art/a_1_Shine.psd"}},
        {"their folder given", {"art"}},
        {"through a linked folder", {"art/a.psd", "linked/a_1_Shine.psd"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString art = dir.filePath("art");
        QDir().mkpath(art);
        writeFixture((art + "/a.psd").toStdString(), 8, 8,
                     {solidLayer("Shine", 0, 0, 4, 4, {250, 200, 10, 255})});
        // Exactly the name that layer 1 of a.psd asks for when the run writes PSD files into the
        // same folder. The two documents therefore collide unless the run keeps the names of its
        // own documents free.
        const QString second = art + "/a_1_Shine.psd";
        writeFixture(second.toStdString(), 8, 8,
                     {solidLayer("Top", 0, 0, 8, 8, {10, 20, 30, 255})});
        // The same folder under a second path. Comparing paths as text would take
        // linked/a_1_Shine.psd for another file, so the run has to see that both lead to one
        // document.
        ASSERT_TRUE(QFile::link(art, dir.filePath("linked")));
        const QByteArray secondBytes = ReadAll(second);
        QStringList arguments{"-f", "psd", "-o", art};
        for (const QString& document : c.documents)
            arguments << dir.filePath(document);

        const Ran ran = RunExport(arguments);
        EXPECT_EQ(ran.code, 0) << ran.err.toStdString();
        EXPECT_EQ(ReadAll(second), secondBytes);
        // The layer "Shine" moves on to the next free name. The second document is exported as
        // well, under its own base name, which gives a_1_Shine_1_Top.psd.
        EXPECT_TRUE(QFile::exists(art + "/a_1_Shine (2).psd"));
        EXPECT_TRUE(QFile::exists(art + "/a_1_Shine_1_Top.psd"));
    }

    QTemporaryDir dir;
    const QString art = dir.filePath("art");
    QDir().mkpath(art);
    writeFixture((art + "/a.psd").toStdString(), 8, 8,
                 {solidLayer("Shine", 0, 0, 4, 4, {250, 200, 10, 255})});
    // The output folder lies inside the folder that is searched, so from the second run on there
    // are PSD files in it that could be mistaken for documents.
    const QString out = art + "/out";
    const Ran first = RunExport({"-f", "psd", "-o", out, art});
    ASSERT_EQ(first.code, 0) << first.err.toStdString();
    const std::map<QString, QByteArray> written = Contents(out);
    EXPECT_EQ(written.size(), 1u);
    // Run again, the first run's output is not taken for a document.
    const Ran dry = RunExport({"--dry-run", "-f", "psd", "-o", out, art});
    // One line, as in the first run: had a_1_Shine.psd been picked up as a document, its layer
    // would add another. The name has no "(2)", as a file left by an earlier run is not a document
    // of this one.
    EXPECT_EQ(dry.out, out + "/a_1_Shine.psd\n");
    const Ran second = RunExport({"-f", "psd", "-o", out, art});
    ASSERT_EQ(second.code, 0) << second.err.toStdString();
    // The second run writes over its earlier output, so the folder must hold the same single file
    // with the same bytes.
    EXPECT_EQ(Contents(out), written);
}
