// Artboards from the command line: one picture each (--artboards), the
// {artboard} field, layers on their artboard's rectangle (--artboard-canvas),
// what the manifest says of them, and the corpus's artboards against the
// composites the editor stored.
#include "psd/read/document.h"
#include "psd/read/layer_rows.h"
#include "psd/render/render.h"
#include "tests/psd/descriptor_bytes.h"
#include "tests/support/outside_corpus.h"
#include "tests/support/psd_builder.h"
#include "tests/support/psd_writer_fixtures.h"
#include "tests/support/run_export.h"
#include "tests/support/written_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <unordered_set>
#include <vector>

namespace {

namespace pb = psd_builder;
namespace db = descriptor_bytes;

// A group's records, bottom first: its divider, its layers' records, the
// group itself (an artboard when `record` is given).
std::vector<pb::Layer> Group(const std::string& name, std::vector<std::vector<pb::Layer>> layers,
                             const db::Bytes* record = nullptr, std::uint8_t flags = 0) {
    // Reading order is bottom to top, so the divider that closes the group comes first and the
    // group's own record last. The list given is topmost first and is walked backwards, while each
    // element is already bottom first (it may be a nested Group) and is copied as it stands.
    std::vector<pb::Layer> records{pb::divider()};
    for (auto it = layers.rbegin(); it != layers.rend(); ++it)
        records.insert(records.end(), it->begin(), it->end());
    records.push_back(pb::groupRecord(name));
    // The flags go on the group's own record alone. With pb::kHidden its layers keep their own
    // flags and are hidden through the group.
    records.back().flags = flags;
    // The assignment sets the record's whole block list, so a further block would have to go into
    // the same braces.
    if (record)
        records.back().blocks = {{"artb", record->data}};
    return records;
}

// Takes the top-level entries topmost first and writes them bottom first. It returns void because
// ASSERT_TRUE needs that; a failed open leaves this function alone, and the calling test runs on
// to its own checks.
void Write(const QString& path, uint32_t width, uint32_t height,
           std::vector<std::vector<pb::Layer>> topFirst) {
    pb::Document document;
    document.width = width;
    document.height = height;
    for (auto it = topFirst.rbegin(); it != topFirst.rend(); ++it)
        document.layers.insert(document.layers.end(), it->begin(), it->end());
    const pb::Bytes bytes = pb::build(document).bytes;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file is closed, and so flushed, when it goes out of scope here, before a test runs the
    // exporter on it.
    file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
}

// A 48 x 32 document of artboards of every background, an empty one, a
// hidden one and one in a colour model not read, and a layer outside them.
struct Boards {
    // The four numbers of db::artboard are left, top, right and bottom on the canvas, and the
    // fifth is the background: 1 white, 2 black, 3 transparent, 4 the colour that follows. Black,
    // for instance, is 12, 0, 22, 10, which the tests expect as a 10 x 10 picture.
    Boards() {
        const db::Bytes white = db::artboard(0, 0, 10, 10, 1),
                        black = db::artboard(12, 0, 22, 10, 2),
                        clear = db::artboard(24, 0, 34, 8, 3),
                        own = db::artboard(0, 12, 10, 22, 4, db::colour(18, 108, 200)),
                        empty = db::artboard(12, 12, 20, 20, 4, db::colour(200, 95, 18)),
                        hidden = db::artboard(24, 12, 32, 20, 2),
                        inks = db::artboard(36, 0, 46, 10, 4, db::cmykColour(0, 50, 100, 0));
        // Layer positions are on the canvas, not relative to their artboard: the Dot at 38, 2 lies
        // 2, 2 inside Inks, whose corner is 36, 0. File names number the top-level entries from
        // the top, so Loose is 1, Inks 2 and White 8; moving an entry changes the names that the
        // tests expect.
        Write(path, 48, 32,
              {{pb::solidLayer("Loose", 40, 24, 4, 4, {255, 0, 255, 255})},
               Group("Inks", {{pb::solidLayer("Dot", 38, 2, 3, 3, {255, 0, 0, 255})}}, &inks),
               Group("Hidden", {{pb::solidLayer("Dot", 25, 13, 2, 2, {255, 255, 255, 255})}},
                     &hidden, pb::kHidden),
               Group("Empty", {}, &empty),
               Group("Own",
                     {{pb::solidLayer("Wide", -4, 14, 20, 3, {255, 255, 0, 255})},
                      Group("Parts", {{pb::solidLayer("Bit", 6, 18, 2, 2, {0, 255, 255, 255})}})},
                     &own),
               Group("Clear", {{pb::solidLayer("Half", 26, 2, 3, 3, {0, 0, 255, 128})}}, &clear),
               Group("Black", {{pb::solidLayer("Dot", 14, 2, 3, 3, {0, 255, 0, 255})}}, &black),
               Group("White", {{pb::solidLayer("Dot", 2, 2, 3, 3, {255, 0, 0, 255})}}, &white)});
    }
    QString out(const char* name) const { return dir.filePath(name); }

    // Must stay declared before path, whose initialiser calls it: members are initialised in the
    // order of their declaration, and both are ready before the constructor's body writes the
    // file. The folder and all output in it go when the Boards object does.
    QTemporaryDir dir;
    QString path = dir.filePath("boards.psd");
};

// Compares alpha first, then the colour channels, each with one level of slack for rounding in
// blending and scaling of values.
void ExpectColor(const QImage& picture, QPoint at, QColor expected) {
    const QColor got = picture.pixelColor(at);
    const int tolerance = 1;
    EXPECT_LE(std::abs(got.alpha() - expected.alpha()), tolerance) << at.x() << "," << at.y();
    // A fully transparent pixel shows no colour, so whatever its colour channels hold is not
    // compared.
    if (expected.alpha() == 0)
        return;
    EXPECT_LE(std::abs(got.red() - expected.red()), tolerance) << at.x() << "," << at.y();
    EXPECT_LE(std::abs(got.green() - expected.green()), tolerance) << at.x() << "," << at.y();
    EXPECT_LE(std::abs(got.blue() - expected.blue()), tolerance) << at.x() << "," << at.y();
}

// The manifest's entries of the first document, by name (the last of a name).
std::map<QString, QJsonObject> EntriesByName(const QString& manifest) {
    std::map<QString, QJsonObject> entries;
    // A later entry replaces an earlier one of the same name. Boards has four layers called Dot,
    // so tests should look up names that occur once in the run, such as Wide or Loose.
    for (const QJsonValue layer : ReadJsonObject(manifest)["documents"][0]["layers"].toArray())
        entries[layer["name"].toString()] = layer.toObject();
    return entries;
}

// Every file below `folder`, by its path there.
QStringList FilesBelow(const QString& folder) {
    // Folders themselves are not listed, so an empty folder and a missing one both give an empty
    // list.
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    // The iterator promises no order; sorting lets the lists be compared as a whole. Expected
    // lists must therefore be in code order: "boards.png" comes before "boards_8_White.png"
    // because '.' sorts before '_'.
    files.sort();
    return files;
}

}  // namespace

// One run gives both the pictures and the manifest, and each artboard is then checked in both.
// Numbers start at 2 because Loose, the topmost entry, holds 1 but is no artboard and gets no
// picture.
TEST(CommandLineArtboards, EachArtboardIsOnePictureOfItsRectangleOverItsBackground) {
    Boards boards;
    const QString out = boards.out("boards");
    const Ran ran =
        RunExport({"--artboards", "--manifest", boards.out("m.json"), "-o", out, boards.path});
    ASSERT_EQ(ran.code, 0) << ran.err.toStdString();
    EXPECT_EQ(FilesIn(out),
              (QStringList{"boards_2_Inks.png", "boards_3_Hidden.png", "boards_4_Empty.png",
                           "boards_5_Own.png", "boards_6_Clear.png", "boards_7_Black.png",
                           "boards_8_White.png"}));
    // A background that cannot be drawn is reported without failing the run: the exit code checked
    // above is still 0, and the picture of Inks is among the files.
    EXPECT_TRUE(ran.err.contains("not rendered: artboard background on \"Inks\""))
        << ran.err.toStdString();

    const QColor transparent(0, 0, 0, 0);
    // Points are relative to the artboard's corner. In Own, whose top is 12, the layer Wide starts
    // at canvas row 14 and so at picture row 2; it spans columns -4 to 15 and is cut to 0 to 9,
    // which makes 0, 2 yellow.
    struct Case {
        const char* name;
        QRect rectangle;
        QJsonValue background;  // undefined: none said
        QPoint bare;            // where no layer draws, in the picture
        QColor bareColor;
        QPoint drawn;  // where a layer draws
        QColor drawnColor;
    };
    // Clear keeps the alpha of 128 because nothing lies under its layer. Hidden is drawn in full
    // although its group is hidden, since hidden artboards are exported too unless an option
    // leaves them out.
    const Case cases[] = {
        {"White", {0, 0, 10, 10}, "white", {0, 9}, Qt::white, {3, 3}, Qt::red},
        {"Black", {12, 0, 10, 10}, "black", {9, 0}, Qt::black, {3, 3}, Qt::green},
        {"Clear",
         {24, 0, 10, 8},
         "transparent",
         {0, 0},
         transparent,
         {3, 3},
         QColor(0, 0, 255, 128)},
        // The layer reaches beyond both sides: cut to the rectangle.
        {"Own",
         {0, 12, 10, 10},
         QJsonArray{18, 108, 200},
         {5, 0},
         QColor(18, 108, 200),
         {0, 2},
         Qt::yellow},
        {"Empty",
         {12, 12, 8, 8},
         QJsonArray{200, 95, 18},
         {7, 7},
         QColor(200, 95, 18),
         {0, 0},
         QColor(200, 95, 18)},
        {"Hidden", {24, 12, 8, 8}, "black", {0, 0}, Qt::black, {1, 1}, Qt::white},
        // Its colour is not read: over transparency, its rectangle kept.
        {"Inks", {36, 0, 10, 10}, QJsonValue::Undefined, {0, 0}, transparent, {3, 3}, Qt::red},
    };
    const std::map<QString, QJsonObject> entries = EntriesByName(boards.out("m.json"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // at() throws for a name the manifest lacks, which fails the test instead of comparing
        // against an empty entry.
        const QJsonObject entry = entries.at(c.name);
        const QImage picture = ReadPicture(out + "/" + entry["file"].toString());
        // Stops before any pixel is read, as the points below are valid just for a picture of this
        // size.
        ASSERT_EQ(picture.size(), c.rectangle.size());
        ExpectColor(picture, c.bare, c.bareColor);
        ExpectColor(picture, c.drawn, c.drawnColor);
        EXPECT_TRUE(entry["artboard"].toBool());
        EXPECT_FALSE(entry.contains("inArtboard"));
        // A missing key reads as Undefined from a const object, so for Inks this checks that the
        // manifest names no background at all.
        EXPECT_EQ(entry["background"], c.background);
        EXPECT_EQ(entry["left"].toInt(), c.rectangle.left());
        EXPECT_EQ(entry["top"].toInt(), c.rectangle.top());
        // The manifest's right and bottom are exclusive: Black gives 12 + 10 = 22. QRect::right()
        // would give 21, so the edge is worked out from the width.
        EXPECT_EQ(entry["right"].toInt(), c.rectangle.left() + c.rectangle.width());
        EXPECT_EQ(entry["bottom"].toInt(), c.rectangle.top() + c.rectangle.height());
        EXPECT_EQ(entry["visible"].toBool(), QString(c.name) != "Hidden");
    }
    // Lists the layers by their path, topmost first, going into nested groups: Parts itself is
    // absent and its layer Bit stands for it.
    EXPECT_EQ(entries.at("Own")["holds"].toArray(), (QJsonArray{"Own/Wide", "Own/Parts/Bit"}));
    EXPECT_EQ(entries.count("Loose"), 0u);
}

// Artboards are chosen, trimmed, padded and scaled as other pictures are;
// hidden ones are left out with the hidden layers; --composite adds the
// document's picture, --canvas lays each on the document's canvas.
TEST(CommandLineArtboards, ArtboardsTakeTheOtherOptionsAsAnyPicture) {
    // Each case runs the exporter afresh on the same document and checks the full set of files,
    // then the size of one of them.
    Boards boards;
    struct Case {
        QStringList options;
        QStringList files;
        const char* picture;  // one of them, and its size
        QSize size;
    };
    // Patterns ignore case: "w*" picks White. Skipping "w*" and "i*" drops White and Inks, and
    // --visible-only drops Hidden, which leaves four. Trimming Clear cuts it to its 3 x 3 layer,
    // and a padding of 1 on each side makes 5 x 5. Scale 2 turns Own's 10 x 10 into 20 x 20 under
    // an "@2x" name.
    const Case cases[] = {
        {{"--only", "w*"}, {"boards_8_White.png"}, "boards_8_White.png", {10, 10}},
        {{"--skip", "w*", "--skip", "i*", "--visible-only"},
         {"boards_4_Empty.png", "boards_5_Own.png", "boards_6_Clear.png", "boards_7_Black.png"},
         "boards_6_Clear.png",
         {10, 8}},
        {{"--only", "Clear", "--trim", "--padding", "1"},
         {"boards_6_Clear.png"},
         "boards_6_Clear.png",
         {5, 5}},
        {{"--only", "Own", "--scale", "1,2"},
         {"boards_5_Own.png", "boards_5_Own@2x.png"},
         "boards_5_Own@2x.png",
         {20, 20}},
        {{"--only", "White", "--composite"},
         {"boards.png", "boards_8_White.png"},
         "boards.png",
         {48, 32}},
        {{"--only", "Black", "--canvas"}, {"boards_7_Black.png"}, "boards_7_Black.png", {48, 32}},
        {{"--only", "Black", "--name", "{artboard}/{doc}"},
         {"Black/boards.png"},
         "Black/boards.png",
         {10, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        // Every case gets a folder of its own, named after its options, so files of one run cannot
        // show up in the next. Slashes are taken out because a name pattern such as
        // "{artboard}/{doc}" would otherwise make subfolders.
        const QString out = boards.out(qPrintable("o" + c.options.join('_').remove('/')));
        const Ran ran = RunExport(QStringList{"-q", "--artboards"} + c.options +
                                  QStringList{"-o", out, boards.path});
        ASSERT_EQ(ran.code, 0) << ran.err.toStdString();
        // Searches subfolders as well, since a slash in --name puts the picture into a folder of
        // its own.
        EXPECT_EQ(FilesBelow(out), c.files);
        EXPECT_EQ(ReadPicture(out + "/" + c.picture).size(), c.size);
    }
}

// {artboard} names the artboard a layer lies in, an artboard's own
// picture its own name; a name no file can take fails its picture.
TEST(CommandLineArtboards, TheArtboardFieldNamesTheArtboardALayerLiesIn) {
    // These runs write layers or merged groups, without --artboards, so the field is tested on
    // pictures that lie inside an artboard as well as on artboards that were merged whole.
    Boards boards;
    struct Case {
        QStringList options;
        QStringList files;
    };
    // Outside any artboard the field is empty: "{artboard}/{name}" then gives "Loose.png" with no
    // leading folder, while the hyphen of "{artboard}-{name}" stays. The folders also keep the
    // four layers named Dot apart. Merging at level 1 turns each artboard into one picture, and
    // Empty, with nothing to merge, gets none; level 2 merges Parts but leaves Wide by itself.
    const Case cases[] = {
        {{"--name", "{artboard}/{name}"},
         {"Black/Dot.png", "Clear/Half.png", "Hidden/Dot.png", "Inks/Dot.png", "Loose.png",
          "Own/Bit.png", "Own/Wide.png", "White/Dot.png"}},
        {{"--merge-groups", "1", "--name", "{artboard}-{name}"},
         {"-Loose.png", "Black-Black.png", "Clear-Clear.png", "Hidden-Hidden.png", "Inks-Inks.png",
          "Own-Own.png", "White-White.png"}},
        {{"--merge-groups", "2", "--only", "Own/*", "--name", "{artboard}_{name}"},
         {"Own_Parts.png", "Own_Wide.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        const QString out = boards.out(qPrintable("o" + c.options.join('_').remove('/')));
        const Ran ran =
            RunExport(QStringList{"-q"} + c.options + QStringList{"-o", out, boards.path});
        ASSERT_EQ(ran.code, 0) << ran.err.toStdString();
        EXPECT_EQ(FilesBelow(out), c.files);
    }

    // Artboards named "../up" and "..": no file lands outside the output folder.
    QTemporaryDir dir;
    const QString path = dir.filePath("names.psd");
    const db::Bytes record = db::artboard(0, 0, 4, 4, 1);
    Write(path, 8, 8,
          {Group("../up", {{pb::solidLayer("In", 0, 0, 2, 2, {9, 9, 9, 255})}}, &record),
           Group("..", {{pb::solidLayer("In", 0, 0, 2, 2, {9, 9, 9, 255})}}, &record)});
    // The field is filled in along two paths, from an artboard's own name and from the artboard
    // around a layer, and both must refuse these names.
    for (const QStringList& options : {QStringList{"--artboards", "--name", "{artboard}/x"},
                                       QStringList{"--name", "{artboard}/{name}"}}) {
        SCOPED_TRACE(options.join(' ').toStdString());
        // The output folder sits one level down in "deep", so a file that climbed out through ".."
        // would land in "deep" and be found by the search below.
        const QString out = dir.filePath("deep/out");
        const Ran ran = RunExport(QStringList{"-q"} + options + QStringList{"-o", out, path});
        // Code 1 means that pictures failed; a mistake in the options themselves gives 2, as the
        // test of usage errors shows.
        EXPECT_EQ(ran.code, 1);
        EXPECT_EQ(FilesBelow(dir.filePath("deep")), QStringList{}) << ran.err.toStdString();
    }
}

// Layers inside an artboard are written on its rectangle, merged groups
// inside one too; the others on the document's canvas.
TEST(CommandLineArtboards, LayersInsideAnArtboardLieOnItsRectangle) {
    // With groups merged from level 2, Parts becomes one picture inside Own, which tests a merged
    // group beside plain layers.
    Boards boards;
    const QString out = boards.out("canvas");
    const Ran ran = RunExport({"-q", "--artboard-canvas", "--merge-groups", "2", "--manifest",
                               boards.out("m.json"), "-o", out, boards.path});
    ASSERT_EQ(ran.code, 0) << ran.err.toStdString();
    struct Case {
        const char* file;
        QSize size;
        QPoint drawn;
        QColor color;
        QPoint clear;  // transparent around the layer
    };
    // Positions become relative to the artboard: Bit lies at 6, 18 and Own starts at 0, 12, so it
    // is drawn at 6, 6. Loose has no artboard and stays at 40, 24 on the 48 x 32 canvas. Inside an
    // artboard the number in the name counts from that artboard's top, hence Own_1_Wide and
    // Own_2_Parts.
    const Case cases[] = {
        {"boards_Own_1_Wide.png", {10, 10}, {0, 2}, Qt::yellow, {0, 5}},
        {"boards_Own_2_Parts.png", {10, 10}, {6, 6}, Qt::cyan, {0, 0}},
        {"boards_White_1_Dot.png", {10, 10}, {2, 2}, Qt::red, {0, 0}},
        {"boards_Hidden_1_Dot.png", {8, 8}, {1, 1}, Qt::white, {0, 0}},
        {"boards_1_Loose.png", {48, 32}, {40, 24}, Qt::magenta, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QImage picture = ReadPicture(out + "/" + c.file);
        ASSERT_EQ(picture.size(), c.size);
        ExpectColor(picture, c.drawn, c.color);
        // Own has a coloured background and White a white one, yet the surroundings must be
        // transparent: the background belongs to the artboard's picture, not to those of its
        // layers.
        ExpectColor(picture, c.clear, QColor(0, 0, 0, 0));
    }
    const std::map<QString, QJsonObject> entries = EntriesByName(boards.out("m.json"));
    EXPECT_EQ(entries.at("Wide")["inArtboard"].toString(), "Own");
    EXPECT_EQ(entries.at("Parts")["inArtboard"].toString(), "Own");
    // Bounds are left, top, right and bottom on the canvas, of the picture written and not of the
    // layer: Wide reaches from -4 to 16, but its entry gives Own's rectangle.
    EXPECT_EQ(entries.at("Wide")["files"][0]["bounds"].toArray(), (QJsonArray{0, 12, 10, 22}));
    EXPECT_EQ(entries.at("Loose")["files"][0]["bounds"].toArray(), (QJsonArray{0, 0, 48, 32}));
    EXPECT_FALSE(entries.at("Loose").contains("inArtboard"));
    EXPECT_FALSE(entries.at("Wide").contains("artboard"));
}

// A document without artboards writes nothing under --artboards and says
// so; the dry run lists what would be written.
TEST(CommandLineArtboards, ADocumentWithoutArtboardsIsSaidAndSkipped) {
    Boards boards;
    const QString plain = boards.dir.filePath("plain.psd");
    psd::fixtures::writeFixture(plain.toStdString(), 8, 8,
                                {psd::fixtures::solidLayer("Red", 0, 0, 4, 4, {255, 0, 0, 255})});
    const QString out = boards.out("none");
    const Ran ran = RunExport({"--artboards", "-o", out, plain});
    EXPECT_EQ(ran.code, 0) << ran.err.toStdString();
    // Counted and not just searched for, so that a message printed twice fails.
    EXPECT_EQ(ran.err.count(plain + ": no artboards\n"), 1) << ran.err.toStdString();
    EXPECT_EQ(FilesIn(out), QStringList{});
    // No failure: --quiet keeps it to itself.
    const Ran quiet = RunExport({"-q", "--artboards", "-o", out, plain});
    EXPECT_EQ(quiet.code, 0);
    EXPECT_EQ(quiet.err, QString()) << quiet.err.toStdString();

    // One document without artboards must not keep the next from being listed. The whole error
    // text is compared, so the notice about the background of Inks must be absent as well: a dry
    // run renders nothing.
    const Ran dry = RunExport({"--dry-run", "--artboards", "-o", out, plain, boards.path});
    EXPECT_EQ(dry.code, 0) << dry.err.toStdString();
    EXPECT_EQ(dry.err, plain + ": no artboards\n");
    QStringList listed = dry.out.split('\n', Qt::SkipEmptyParts);
    // The listing holds paths into the output folder; they are cut down to names but not sorted,
    // so the order, topmost artboard first, is tested too.
    for (QString& line : listed)
        line = QDir(out).relativeFilePath(line);
    EXPECT_EQ(listed, (QStringList{"boards_2_Inks.png", "boards_3_Hidden.png", "boards_4_Empty.png",
                                   "boards_5_Own.png", "boards_6_Clear.png", "boards_7_Black.png",
                                   "boards_8_White.png"}));
}

// An artboard whose record is damaged (no rectangle) fails the pictures
// that need it, with the reason; the rest of the document is written.
TEST(CommandLineArtboards, ADamagedArtboardFailsOnlyThePicturesThatNeedIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath("damaged.psd");
    db::Bytes damaged;
    // The descriptor is well formed and announces one key, the background type. What it lacks is
    // "artboardRect", the key that the error message must name.
    damaged.u32(16).header("artboard", 1).key("artboardBackgroundType").tag("long").u32(2);
    const db::Bytes good = db::artboard(0, 0, 6, 6, 2);
    Write(path, 16, 8,
          {Group("Broken", {{pb::solidLayer("Dot", 9, 1, 2, 2, {255, 0, 0, 255})}}, &damaged),
           Group("Good", {{pb::solidLayer("Dot", 1, 1, 2, 2, {0, 255, 0, 255})}}, &good)});
    struct Case {
        QStringList options;
        int code;
        QStringList files;
        const char* failed;  // the entry that fails, by its name; none: nothing fails
    };
    // Without options the layers are written at their own size and the rectangle is not needed, so
    // nothing fails. As a picture of its own, or merged at level 1, Broken needs it and fails
    // itself; with --artboard-canvas it is the Dot inside Broken that fails. Good is written in
    // each case.
    const Case cases[] = {
        {{}, 0, {"damaged_Broken_1_Dot.png", "damaged_Good_1_Dot.png"}, nullptr},
        {{"--artboards"}, 1, {"damaged_2_Good.png"}, "Broken"},
        {{"--merge-groups", "1"}, 1, {"damaged_2_Good.png"}, "Broken"},
        {{"--artboard-canvas"}, 1, {"damaged_Good_1_Dot.png"}, "Dot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        const QString out = dir.filePath("o" + c.options.join('_'));
        // The manifest lies beside the output folder, not in it, so it does not turn up among the
        // files compared below.
        const QString manifest = out + ".json";
        const Ran ran = RunExport(QStringList{"-q", "--manifest", manifest} + c.options +
                                  QStringList{"-o", out, path});
        EXPECT_EQ(ran.code, c.code) << ran.err.toStdString();
        EXPECT_EQ(FilesIn(out), c.files);
        int failures = 0;
        for (const QJsonValue layer :
             ReadJsonObject(manifest)["documents"][0]["layers"].toArray()) {
            if (!layer.toObject().contains("error"))
                continue;
            ++failures;
            EXPECT_EQ(layer["name"].toString(), c.failed);
            // Tells the two kinds of failure apart: Broken is a top-level entry with no groups
            // around it, while the failing Dot lies in one.
            EXPECT_EQ(layer["groups"].toArray().isEmpty(), QString(c.failed) == "Broken");
            EXPECT_TRUE(layer["error"].toString().contains("artboardRect"))
                << layer["error"].toString().toStdString();
        }
        // Together with the checks in the loop, this proves that the expected entry fails and no
        // other does.
        EXPECT_EQ(failures, c.failed ? 1 : 0);
    }
}

// Code 2 and a missing output folder show that the options are refused before anything is written.
// That is also why all cases can share one folder name. The last case is a misspelt field, which
// must not end up as text in a file name.
TEST(CommandLineArtboards, CombinationsThatMakeNoSenseAreUsageErrors) {
    Boards boards;
    const QStringList wrong[] = {
        {"--artboards", "--composite-only"},
        {"--artboards", "--merge-groups", "1"},
        {"--artboards", "--artboard-canvas"},
        {"--artboard-canvas", "--canvas"},
        {"--artboard-canvas", "--trim"},
        {"--artboard-canvas", "--composite-only"},
        {"--name", "{artboards}"},
    };
    for (const QStringList& options : wrong) {
        SCOPED_TRACE(options.join(' ').toStdString());
        const Ran ran = RunExport(options + QStringList{"-o", boards.out("none"), boards.path});
        EXPECT_EQ(ran.code, 2);
        EXPECT_TRUE(ran.err.startsWith("tessaply export: ")) << ran.err.toStdString();
        EXPECT_FALSE(QDir(boards.out("none")).exists());
    }
}

// Every artboard of the corpus written at its rectangle (psd-tools' bbox),
// its pixels those of the composite the editor stored, where that shows the
// artboard alone (no layer outside it draws there), flattened onto white:
// a mean difference of at most 1 level and a 99th percentile of at most 8.
// Artboards holding what the renderer cannot draw are left out of the
// pixels' comparison.
TEST(CommandLineArtboards, TheCorpusArtboardsAreTheEditorsComposite) {
    SKIP_WITHOUT_OUTSIDE_CORPUS();
    struct Case {
        const char* file;
        const char* artboard;
        QRect bbox;
    };
    // A QRect from two points includes both corners: 238, 77 to 1153, 1060 is 916 x 984. The
    // others are given as left, top, width and height.
    std::vector<Case> cases = {
        {"artboard.psd", "Artboard 1", QRect(QPoint(238, 77), QPoint(1153, 1060))},
        {"artboard-bgcolor.psd", "Artboard 1", QRect(0, 0, 400, 300)},
        {"artboard-bgcolor.psd", "Artboard 2", QRect(500, 0, 250, 550)},
        {"advanced-blending.psd", "Frame", QRect(QPoint(668, 34), QPoint(1165, 590))},
        {"gradient-sizes.psd", "Artboard 1", QRect(0, 0, 64, 64)},
        {"gradient-sizes.psd", "Artboard 2", QRect(0, 73, 64, 32)},
        {"gradient-sizes.psd", "Artboard 3", QRect(73, 0, 32, 64)},
        {"gradient-styles.psd", "30 degree", QRect(0, 0, 160, 32)},
        {"gradient-styles.psd", "60 degree + reverse", QRect(0, 50, 160, 32)},
        {"gradient-styles.psd", "-60 degree + scale 50 + no dither", QRect(0, 100, 160, 32)},
        {"gradient-styles.psd", "Noise gradients", QRect(0, 150, 160, 32)},
    };
    // Two artboards in each of three files add six cases to the eleven above, which makes
    // seventeen.
    for (const char* file : {"blend-modes/cmyk-blend-modes.psd", "blend-modes/gray-blend-modes.psd",
                             "blend-modes/rgb-blend-modes.psd"}) {
        cases.push_back({file, "Duck in foreground, rainbow in background", QRect(0, 0, 256, 512)});
        cases.push_back(
            {file, "Rainbow in foreground, duck in background", QRect(274, 0, 256, 512)});
    }
    QTemporaryDir dir;
    int run = 0, compared = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.artboard);
        const QString document = QStringLiteral(TESSAPLY_CORPUS_DIR "/psd-tools/") + c.file;
        // Folders are numbered because the artboards' names repeat across files and hold spaces
        // and signs.
        const QString out = dir.filePath(QString::number(++run));
        const QString manifest = out + ".json";
        // Pattern and option are one argument, joined by '=', since a name such as "-60 degree +
        // scale 50 + no dither" would otherwise look like an option.
        const Ran ran = RunExport({"-q", "--artboards", QStringLiteral("--only=") + c.artboard,
                                   "--manifest", manifest, "-o", out, document});
        ASSERT_EQ(ran.code, 0) << ran.err.toStdString();
        const QJsonObject entry = EntriesByName(manifest).at(c.artboard);
        // One is taken off the manifest's exclusive right and bottom because this QRect
        // constructor counts its second corner as inside.
        EXPECT_EQ(QRect(QPoint(entry["left"].toInt(), entry["top"].toInt()),
                        QPoint(entry["right"].toInt() - 1, entry["bottom"].toInt() - 1)),
                  c.bbox);
        const QImage picture = ReadPicture(out + "/" + entry["file"].toString());
        ASSERT_EQ(picture.size(), c.bbox.size());
        // Rectangle and size have been checked by now; just the pixels are left out, and the case
        // does not count as compared.
        if (entry.contains("unrendered"))
            continue;

        auto doc = psd::Document::openFile(document.toStdString());
        // The pixel loop uses canvas positions as indexes into buffers of the canvas's size, so an
        // artboard reaching beyond the canvas would read outside them.
        ASSERT_TRUE(QRect(0, 0, doc->width(), doc->height()).contains(c.bbox));
        // What the layers outside the artboard draw, alone.
        std::unordered_set<const psd::LayerNode*> inside;
        // Gathers a node and everything below it by address, so the set is of use just as long as
        // this document is open. It is a std::function because the lambda calls itself.
        std::function<void(const psd::LayerNode&)> collect = [&](const psd::LayerNode& layer) {
            inside.insert(&layer);
            for (const psd::LayerNode& child : layer.children)
                collect(child);
        };
        // Searches all levels for the group of this name; a plain layer of the same name is passed
        // over. Going on into a group already collected does no harm, as the set ignores
        // duplicates.
        std::function<void(const std::vector<psd::LayerNode>&)> find =
            [&](const std::vector<psd::LayerNode>& layers) {
                for (const psd::LayerNode& layer : layers) {
                    if (layer.isGroup && QString::fromStdString(layer.name) == c.artboard)
                        collect(layer);
                    find(layer.children);
                }
            };
        find(doc->layers());
        // With nothing found, the artboard itself would count as an outside layer and its pixels
        // would be left out of the comparison.
        ASSERT_FALSE(inside.empty());
        psd::RenderScope others;
        others.includes = [&](const psd::LayerNode& layer) { return !inside.count(&layer); };
        // Reads all rows in one call from a fresh source, whose rowsLeft is still the full height,
        // into tightly packed RGBA of width * 4 bytes a row.
        const auto readAll = [&](psd::LayerRows& rows) {
            std::vector<uint8_t> pixels(size_t(rows.width()) * size_t(rows.height()) * 4);
            rows.read(rows.rowsLeft(), pixels.data(), size_t(rows.width()) * 4);
            return pixels;
        };
        const std::vector<uint8_t> around = readAll(*psd::renderRows(*doc, others));
        const std::vector<uint8_t> stored = readAll(*doc->mergedImageRows());
        std::vector<double> differences;
        double sum = 0;
        for (int y = 0; y < c.bbox.height(); ++y)
            for (int x = 0; x < c.bbox.width(); ++x) {
                // Turns a picture position into a canvas one: in the artboard at 0, 73, pixel 5, 2
                // is read from canvas row 75, column 5, at four bytes a pixel.
                const size_t at =
                    (size_t(c.bbox.top() + y) * size_t(doc->width()) + size_t(c.bbox.left() + x)) *
                    4;
                // Any trace of another layer, even a faint one, mixes into the stored composite,
                // so such pixels are passed over.
                if (around[at + 3] != 0)
                    continue;
                const QColor ours = picture.pixelColor(x, y);
                const int mine[4] = {ours.red(), ours.green(), ours.blue(), ours.alpha()};
                for (int k = 0; k < 3; ++k) {
                    // Both sides are laid on white before they are compared. A channel of 0 at
                    // alpha 128 becomes 0 + 255 - 128 = 127, and a fully transparent pixel becomes
                    // 255 whatever colour it holds, so hidden colours cannot differ.
                    const double a = mine[k] * mine[3] / 255.0 + 255.0 * (1 - mine[3] / 255.0);
                    const double b = stored[at + size_t(k)] * stored[at + 3] / 255.0 +
                                     255.0 * (1 - stored[at + 3] / 255.0);
                    differences.push_back(std::fabs(a - b));
                    sum += differences.back();
                }
            }
        // Each compared pixel adds three differences, so more entries than the rectangle has
        // pixels means that over a third of it was compared. For 64 x 64, 1366 pixels give 4098
        // against 4096 and pass. It also keeps the list from being empty, which the mean and the
        // percentile below rely on.
        ASSERT_GT(differences.size(), size_t(c.bbox.width()) * size_t(c.bbox.height()))
            << "other layers draw over two thirds of its rectangle or more";
        std::sort(differences.begin(), differences.end());
        const double mean = sum / double(differences.size());
        // Needs the sorted list. Rounding up takes the larger neighbour and stays in range: for
        // 12288 differences, 0.99 * 12287 is 12164.13, so entry 12165 is used.
        const double p99 = differences[size_t(std::ceil(0.99 * double(differences.size() - 1)))];
        EXPECT_LE(mean, 1.0);
        EXPECT_LE(p99, 8.0);
        ++compared;
        ::testing::Test::RecordProperty(
            std::string(c.file) + ": " + c.artboard,
            QStringLiteral("mean %1, 99th percentile %2, over %3 of %4 pixels")
                .arg(mean, 0, 'f', 3)
                .arg(p99)
                .arg(differences.size() / 3)
                .arg(c.bbox.width() * c.bbox.height())
                .toStdString());
    }
    // Keeps the test from passing on skipped cases: at least eleven of the seventeen must have had
    // their pixels compared.
    EXPECT_GT(compared, 10);
}
