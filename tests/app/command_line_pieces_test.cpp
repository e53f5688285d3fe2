// Pieces cut for a game engine or a web page: trimmed to what they show,
// padded, chosen by path.
#include "tests/support/psd_writer_fixtures.h"
#include "tests/support/run_export.h"
#include "tests/support/written_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

using namespace psd::fixtures;

// A 12 x 10 layer at (5, 4) whose one visible pixel is its bottom-right
// corner, a layer with nothing visible, nested groups, and (when asked for)
// a layer whose name holds "/", which no file name can take.
struct Pieces {
    explicit Pieces(bool slashName = false) {
        psd::WriteLayer corner = solidLayer("Corner", 5, 4, 12, 10, {0, 0, 0, 0});
        // Four bytes a pixel, row after row: the last of 120 pixels starts at byte 119 * 4 = 476.
        // That byte gets the colour value 200 and byte 479 the alpha 255, while the rest of the
        // layer stays at alpha 0.
        const size_t last = (size_t(12) * 10 - 1) * 4;
        corner.pixels[last] = 200;
        corner.pixels[last + 3] = 255;
        std::vector<psd::WriteLayer> layers{
            corner, solidLayer("Clear", 0, 0, 8, 8, {50, 50, 50, 0}),
            group("UI",
                  {group("HUD",
                         {solidLayer("Life", 1, 1, 4, 3, {0, 255, 0, 255}),
                          group("Menu", {solidLayer("Play", 2, 2, 5, 2, {0, 0, 255, 255})})})})};
        // Added last, so it takes number 4 at the top level and the names of the other layers stay
        // what they are without it: Corner 1, Clear 2, the group UI 3.
        if (slashName)
            layers.push_back(solidLayer("Glow/Shine", 0, 0, 3, 3, {9, 9, 9, 255}));
        writeFixture(path.toStdString(), 30, 20, layers);
    }
    QString out(const char* name) const { return dir.filePath(name); }

    // The folder has to be declared before the path: members are initialised in this order, and
    // path is built from dir. Both are ready when the constructor's body writes the document, and
    // the folder goes away with this object.
    QTemporaryDir dir;
    QString path = dir.filePath("ui.psd");
};

}  // namespace

TEST(CommandLinePieces, TrimCutsToWhatShowsAndPaddingAddsPerAxis) {
    Pieces pieces;
    struct Case {
        QStringList options;
        QSize cornerSize;
        QPoint cornerPixel;  // where the visible pixel lands
    };
    // Padding counts on both sides of an axis, the first number across and the second down.
    // Trimmed to 1 x 1, "2,5" gives 1 + 4 = 5 by 1 + 10 = 11 with the pixel at (2, 5). Untrimmed,
    // padding 3 makes 12 x 10 into 18 x 16 and moves the pixel from (11, 9) to (14, 12).
    const Case cases[] = {
        {{"--trim"}, {1, 1}, {0, 0}},
        {{"--padding", "3"}, {18, 16}, {14, 12}},
        {{"--trim", "--padding", "2,5"}, {5, 11}, {2, 5}},
        {{"--padding", "0,1"}, {12, 12}, {11, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        const QString out = pieces.out(qPrintable(c.options.join('_')));
        const Ran ran =
            RunExport(c.options + QStringList{"--manifest", out + ".json", "-o", out, pieces.path});
        ASSERT_EQ(ran.code, 0) << ran.err.toStdString();
        const QImage corner = ReadPicture(out + "/ui_1_Corner.png");
        // This must stop the case on a wrong size: the loops below run over the picture's own
        // width and height, so a picture that failed to load would pass them without one pixel
        // looked at.
        ASSERT_EQ(corner.size(), c.cornerSize);
        for (int y = 0; y < corner.height(); ++y)
            for (int x = 0; x < corner.width(); ++x)
                EXPECT_EQ(corner.pixelColor(x, y).alpha(), QPoint(x, y) == c.cornerPixel ? 255 : 0)
                    << x << "," << y;
        // "Clear" has alpha 0 throughout, so trimming leaves nothing of it: no file and a line
        // that says so, yet the run still ends with exit 0. Without --trim it is written as a
        // transparent picture.
        const bool trimmed = c.options.contains("--trim");
        EXPECT_EQ(QFile::exists(out + "/ui_2_Clear.png"), !trimmed);
        EXPECT_EQ(ran.err.contains("ui.psd: Clear: skipped, empty after trim"), trimmed)
            << ran.err.toStdString();
    }
}

TEST(CommandLinePieces, OnlyAndSkipChooseByPathAndKeepTheNamesOfAFullRun) {
    Pieces pieces(/*slashName=*/true);
    struct Case {
        QStringList options;
        QStringList files;
    };
    // The layer whose name holds "/" is matched by its name as it stands,
    // and fails (exit 1) whenever it is chosen.
    const Case cases[] = {
        {{"--only", "ui/hud/*"}, {"ui_UI_HUD_1_Life.png", "ui_UI_HUD_Menu_1_Play.png"}},
        {{"--only", "*/menu/*", "--only", "corner"},
         {"ui_1_Corner.png", "ui_UI_HUD_Menu_1_Play.png"}},
        {{"--skip", "UI/HUD/Menu/*", "--skip", "co*", "--skip", "glow/shine"},
         {"ui_2_Clear.png", "ui_UI_HUD_1_Life.png"}},
        {{"--only", "UI/HUD/?ife", "--skip", "*"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        // The options become the folder's name, one folder a case. A "/" left in it would turn one
        // folder into several nested ones.
        const QString out =
            pieces.out(qPrintable(c.options.join('_').replace('*', 'x').replace('/', '-')));
        const Ran ran =
            RunExport(QStringList{"-q"} + c.options + QStringList{"-o", out, pieces.path});
        // Exit 0 also proves that "Glow/Shine" was left out, since choosing it would fail the run.
        // In the third case that takes the pattern "glow/shine". Clear keeps its number 2 there
        // although Corner, number 1, is skipped.
        ASSERT_EQ(ran.code, 0) << ran.err.toStdString();
        EXPECT_EQ(FilesIn(out), c.files);
    }
}

TEST(CommandLinePieces, UsageErrorsNameTheOptionBeforeAnyWork) {
    Pieces pieces;
    // Some rows are wrong only as a pair: --trim contradicts --canvas, and two scales with the
    // template "{name}" would give both pictures one name, so that message has to mention {scale}.
    // The list "2,2" is refused because it asks for the same scale twice.
    const struct {
        QStringList options;
        const char* named;
    } cases[] = {
        {{"--padding", "-1"}, "--padding"},   {{"--padding", "1,2,3"}, "--padding"},
        {{"--padding", "wide"}, "--padding"}, {{"--trim", "--canvas"}, "--trim"},
        {{"--only", ""}, "--only"},           {{"--scale", "0"}, "--scale"},
        {{"--scale", "-1"}, "--scale"},       {{"--scale", "1,x"}, "--scale"},
        {{"--scale", "2,2"}, "--scale"},      {{"--scale", "1,2", "--name", "{name}"}, "{scale}"},
        {{"--skip", ""}, "--skip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        const Ran ran = RunExport(c.options + QStringList{"-o", pieces.out("none"), pieces.path});
        EXPECT_EQ(ran.code, 2);
        EXPECT_TRUE(ran.err.contains(c.named)) << ran.err.toStdString();
        // The exit code alone would not show when the run stopped. A missing output folder shows
        // that the options were refused before the run began to write.
        EXPECT_FALSE(QDir(pieces.out("none")).exists());
    }
}

namespace {

// Every file below `folder`, by its path relative to it.
QStringList Tree(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    // The iterator promises no order, and the tests compare with fixed lists. The sort goes by
    // character code, capitals before small letters, so expected lists must be written that way.
    // Folders that hold no file do not show up at all.
    files.sort();
    return files;
}

}  // namespace

TEST(CommandLinePieces, TemplatesNameFilesAndMakeFolders) {
    Pieces pieces;
    struct Case {
        const char* name;
        QStringList files;
    };
    // {prefix} joins the document and the groups with "_", {groups} joins the groups alone with
    // "_", and {path} joins them with "/", which makes folders. {index} counts within the layer's
    // own group, so Life and Play are both 1. {scale} adds nothing when no scale is asked for.
    const Case cases[] = {
        {"{prefix}_{index}_{name}{scale}",
         {"ui_1_Corner.png", "ui_2_Clear.png", "ui_UI_HUD_1_Life.png",
          "ui_UI_HUD_Menu_1_Play.png"}},
        // Layers outside any group have an empty {path}: no folder.
        {"{path}/{name}", {"Clear.png", "Corner.png", "UI/HUD/Life.png", "UI/HUD/Menu/Play.png"}},
        {"{doc}/{groups}-{index}",
         {"ui/-1.png", "ui/-2.png", "ui/UI_HUD-1.png", "ui/UI_HUD_Menu-1.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = pieces.out(qPrintable(QString(c.name).replace('/', '~')));
        const Ran ran = RunExport({"-q", "--name", c.name, "-o", out, pieces.path});
        ASSERT_EQ(ran.code, 0) << ran.err.toStdString();
        EXPECT_EQ(Tree(out), c.files);
    }
}

TEST(CommandLinePieces, ANameThatWouldLeaveItsFolderFailsThatLayerOnly) {
    QTemporaryDir dir;
    const QString document = dir.filePath("doc.psd");
    writeFixture(document.toStdString(), 8, 8,
                 {solidLayer("..", 0, 0, 2, 2, {1, 2, 3, 255}),
                  solidLayer("Fine", 0, 0, 2, 2, {1, 2, 3, 255})});
    // With "{name}" the layer's name is the whole file name, so a layer called ".." would point at
    // the folder above. That can be known only once the layers are read, which is why it costs one
    // layer and exit 1 and not the whole run.
    const Ran ran = RunExport({"-q", "--name", "{name}", "-o", dir.filePath("out"), document});
    EXPECT_EQ(ran.code, 1);
    EXPECT_TRUE(ran.err.contains("doc.psd: ..: The name \"..\" would make the folder"))
        << ran.err.toStdString();
    EXPECT_EQ(Tree(dir.filePath("out")), QStringList{"Fine.png"});
    // Looks at the whole temporary folder, not just the output folder: a file written one level up
    // would show here.
    EXPECT_EQ(Tree(dir.path()), (QStringList{"doc.psd", "out/Fine.png"}));
}

TEST(CommandLinePieces, KeepTreeWritesEachFolderBelowTheOutputFolder) {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("art/ui"));
    QDir().mkpath(dir.filePath("art/game"));
    for (const char* path : {"art/ui/src.psd", "art/game/src.psd", "art/top.psd", "loose.psd"})
        writeFixture(dir.filePath(path).toStdString(), 8, 8,
                     {solidLayer("Layer", 0, 0, 2, 2, {1, 2, 3, 255})});
    // Folders are kept relative to the folder given: art/ui/src.psd lands in ui/, without "art". A
    // document given by itself lands at the top. Both files called src.psd keep their plain names,
    // because they end up in different folders.
    const Ran ran = RunExport({"-q", "--keep-tree", "-o", dir.filePath("out"), dir.filePath("art"),
                               dir.filePath("loose.psd")});
    ASSERT_EQ(ran.code, 0) << ran.err.toStdString();
    EXPECT_EQ(Tree(dir.filePath("out")), (QStringList{"game/src_1_Layer.png", "loose_1_Layer.png",
                                                      "top_1_Layer.png", "ui/src_1_Layer.png"}));
}

TEST(CommandLinePieces, TemplateUsageErrorsNameTheOption) {
    Pieces pieces;
    // These templates are wrong whatever the layers are called: an unknown or unclosed
    // placeholder, a "." or ".." step, an absolute path, an empty text. So the run is refused as a
    // usage error, exit 2, before the output folder is made.
    for (const char* name : {"{nam}", "../{name}", "/abs/{name}", "{name", "a/./{name}", ""}) {
        SCOPED_TRACE(name);
        const Ran ran = RunExport({"--name", name, "-o", pieces.out("none"), pieces.path});
        EXPECT_EQ(ran.code, 2);
        EXPECT_TRUE(ran.err.contains("--name")) << ran.err.toStdString();
        EXPECT_FALSE(QDir(pieces.out("none")).exists());
    }
}

// One picture per scale, sized ceil(w * s) x ceil(h * s) and placed at
// floor(left * s), floor(top * s) of the scaled document, padding added
// after; the dry run names the same files, the manifest lists them all.
TEST(CommandLinePieces, EveryScaleIsAPictureOfItsOwnAtItsPlace) {
    Pieces pieces;
    // The pattern names one layer, so the dry run prints three lines, one for each scale in the
    // order given.
    const QStringList options{"--scale", "1,2,0.5", "--padding", "1", "--only", "UI/HUD/Life"};
    const QString out = pieces.out("scaled");
    const Ran dry = RunExport(options + QStringList{"--dry-run", "-o", out, pieces.path});
    ASSERT_EQ(dry.code, 0) << dry.err.toStdString();
    const Ran ran =
        RunExport(options + QStringList{"-q", "--manifest", out + ".json", "-o", out, pieces.path});
    ASSERT_EQ(ran.code, 0) << ran.err.toStdString();
    // Life: 4 x 3 at (1, 1).
    const struct {
        // At scale 2 Life is 8 x 6 at (2, 2), and padding 1 makes it 10 x 8 from (1, 1) to (11,
        // 9). At 0.5 it is ceil(2) x ceil(1.5) = 2 x 2 at floor(0.5) = 0, so padding makes it 4 x
        // 4 and starts it at -1. Right and bottom are one past the last pixel.
        const char* file;
        QSize size;
        QJsonArray bounds;  // left, top, right, bottom, padding included
    } expected[] = {
        {"ui_UI_HUD_1_Life.png", {6, 5}, {0, 0, 6, 5}},
        {"ui_UI_HUD_1_Life@2x.png", {10, 8}, {1, 1, 11, 9}},
        {"ui_UI_HUD_1_Life@0.5x.png", {4, 4}, {-1, -1, 3, 3}},
    };
    QStringList printed;
    for (const QString& line : dry.out.split('\n', Qt::SkipEmptyParts))
        printed.append(QFileInfo(line).fileName());
    const QJsonArray files =
        ManifestEntry(ReadJsonObject(out + ".json")["documents"][0]["layers"].toArray(),
                      "UI/HUD/Life")["files"]
            .toArray();
    ASSERT_EQ(files.size(), 3);
    // The same index runs through the expected table, the dry run's lines and the manifest, so
    // this checks their order too. A dry run with too few lines gives an empty name here and fails
    // the comparison, without reading past the end.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].file);
        EXPECT_EQ(printed.value(i), expected[i].file);
        EXPECT_EQ(ReadPicture(out + "/" + expected[i].file).size(), expected[i].size);
        EXPECT_EQ(files[i]["file"].toString(), expected[i].file);
        EXPECT_EQ(files[i]["bounds"].toArray(), expected[i].bounds);
    }
    // The scaled layer keeps its colour: no dark fringe from its transparent surroundings.
    const QImage doubled = ReadPicture(out + "/ui_UI_HUD_1_Life@2x.png");
    // Lanczos rings a little this close to the layer's edges.
    EXPECT_EQ(doubled.pixelColor(4, 3).rgb(), QColor(0, 255, 0).rgb());
    EXPECT_GE(doubled.pixelColor(4, 3).alpha(), 250);
    // Pixel (1, 1) is the layer's first one after the padding. Scaling mixes it with the
    // transparent pixels around the layer, so its alpha drops below 255, but its colour must stay
    // pure green: transparent black averaged in without weighing by alpha would darken it. rgb()
    // leaves the alpha out of the comparison.
    const QColor edge = doubled.pixelColor(1, 1);
    EXPECT_LT(edge.alpha(), 255);
    EXPECT_EQ(edge.rgb(), QColor(0, 255, 0).rgb());
    EXPECT_EQ(doubled.pixelColor(0, 0).alpha(), 0);
}

// An output folder given relative to the current one: the manifest's paths
// are still relative to the output folder, not to where the command ran.
TEST(CommandLinePieces, ManifestPathsAreRelativeToTheOutputFolderHoweverItIsGiven) {
    Pieces pieces;
    const QString was = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(pieces.dir.path()));
    const Ran ran =
        RunExport({"-q", "--scale", "1,2", "--manifest", "m.json", "-o", "out", "ui.psd"});
    QFile json(pieces.out("m.json"));
    const bool opened = json.open(QIODevice::ReadOnly);
    // Goes back before the first assertion after the run, because a failed ASSERT leaves the test
    // at once. Later tests would then run in a temporary folder that is already removed. The
    // manifest was opened by its full path, so it can still be read below.
    QDir::setCurrent(was);
    ASSERT_EQ(ran.code, 0) << ran.err.toStdString();
    ASSERT_TRUE(opened);
    const QJsonObject life = ManifestEntry(
        QJsonDocument::fromJson(json.readAll())["documents"][0]["layers"].toArray(), "UI/HUD/Life");
    EXPECT_EQ(life["name"].toString(), QStringLiteral("Life"));
    // The layer's "file" is the picture of the first scale and "files" lists them all. A path
    // taken from the current folder would read "out/ui_UI_HUD_1_Life.png" instead.
    EXPECT_EQ(life["file"].toString(), QStringLiteral("ui_UI_HUD_1_Life.png"));
    EXPECT_EQ(life["files"][1]["file"].toString(), QStringLiteral("ui_UI_HUD_1_Life@2x.png"));
    EXPECT_TRUE(QFileInfo::exists(pieces.out("out/ui_UI_HUD_1_Life@2x.png")));
}
