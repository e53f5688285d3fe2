// What the command line tells of a layer beyond its pixels: its kind, a text
// layer's text and runs, a smart object's file, in the manifest; choosing
// layers by kind; and the files smart objects embed, taken out as they are.
#include "tests/psd/descriptor_bytes.h"
#include "tests/psd/smart_object_bytes.h"
#include "tests/support/psd_builder.h"
#include "tests/support/run_export.h"
#include "tests/support/type_block.h"
#include "tests/support/written_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <array>
#include <vector>

namespace {

namespace pb = psd_builder;
namespace db = descriptor_bytes;
namespace so = smart_object_bytes;

// A 2 x 2 layer of one colour, with further tagged blocks.
pb::Layer Solid(const std::string& name, int32_t left, int32_t top, std::array<uint8_t, 4> rgba,
                std::vector<std::pair<std::string, pb::Bytes>> blocks = {}) {
    pb::Layer layer = pb::solidLayer(name, left, top, 2, 2, rgba);
    // Replaces whatever blocks the builder set on the layer, so a caller has to pass every block
    // the layer should have.
    layer.blocks = std::move(blocks);
    return layer;
}

// A group's records, bottom first; an artboard with `artboard`.
std::vector<pb::Layer> Group(const std::string& name, std::vector<pb::Layer> topFirst,
                             const db::Bytes* artboard = nullptr) {
    // Takes the children top first, as a layer panel shows them, and turns them round. For example
    // "Cards" with {Front, Back} gives divider, Back, Front, Cards. The divider has to be first
    // and the named record last, or the children would fall outside the group.
    std::vector<pb::Layer> records{pb::divider()};
    records.insert(records.end(), topFirst.rbegin(), topFirst.rend());
    records.push_back(pb::groupRecord(name));
    // The block is what sets an artboard apart from a plain group. It belongs on the last record,
    // the one that carries the name.
    if (artboard)
        records.back().blocks = {{"artb", artboard->data}};
    return records;
}

// Each item of `topFirst` is one top-level entry: a single layer, or all the records of a group.
// `globalBlocks` belong to the document as a whole, such as the files its smart objects refer to.
void Write(const QString& path, std::vector<std::vector<pb::Layer>> topFirst,
           std::vector<std::pair<std::string, pb::Bytes>> globalBlocks = {}) {
    pb::Document document;
    document.width = 20;
    document.height = 20;
    // Only the order of the entries is reversed. The records within an entry are copied forwards,
    // because Group has already put them bottom first; reversing them again would put the divider
    // on top.
    for (auto it = topFirst.rbegin(); it != topFirst.rend(); ++it)
        document.layers.insert(document.layers.end(), it->begin(), it->end());
    document.globalBlocks = std::move(globalBlocks);
    const pb::Bytes bytes = pb::build(document).bytes;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
}

// The id is the link between a layer and its file: it has to equal the uniqueId of an entry in the
// document's "lnk2" block. Two layers with the same id share one file.
pb::Bytes PlacedBlock(const std::string& id) { return so::placedLayerData(id); }

QByteArray Bytes(const std::vector<uint8_t>& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// A file that is missing or cannot be opened reads as empty, so comparing it with bytes that are
// not empty fails as it should.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Two runs of text in two paragraphs, set at twice the size by the transform.
pb::Bytes TitleText() {
    type_block::Text text;
    // Ten characters with the closing return, which the run lengths below have to cover: 4 + 6 =
    // 10. The text passed to block() at the end lacks that return, and so does the text the
    // manifest gives.
    text.stored = u"Big\rsmall\r";
    text.styles = {{4, "/Font 0 /FontSize 24.0"},
                   {6, "/Font 1 /FontSize 10.0 /FauxBold true /Underline true"}};
    text.paragraphs = {{4, "/Justification 2"}, {6, "/Justification 1"}};
    type_block::Transform transform;
    // Scales both axes alike, so a stored size of 24 comes out as 48 pixels.
    transform.xx = transform.yy = 2;
    transform.tx = 3;
    transform.ty = 4;
    return type_block::block(type_block::engineData(text), transform, u"Big\rsmall");
}

// Carries paths and a size but no data, which is the difference from the entries Embedded makes.
// The manifest is expected to give the full path, not the relative one.
so::LinkedFileEntry LinkedLogo() {
    so::LinkedFileEntry entry;
    entry.kind = "liFE";
    entry.uniqueId = "linked-1";
    entry.fileName = u"logo.ai";
    entry.fileType = "PDF ";
    entry.fullPath = u"file:///art/logo.ai";
    entry.relativePath = u"../art/logo.ai";
    entry.externalSize = 1234;
    return entry;
}

// Every kind this fixture can make without drawing anything: pixels, a
// group, an artboard, a text layer and a smart object.
struct Kinds {
    Kinds() {
        // Has to outlive the call to Group only: the block's bytes are copied into the record
        // there.
        const db::Bytes board = db::artboard(0, 0, 10, 10, 1);
        // From the top the entries are Title, Board, Plain and Back. The numbers in the expected
        // file names follow from this order and start again inside a group: Title is 1, Board is
        // 2, and Dot is 1 within Board. Changing the order changes those names.
        Write(path,
              {{Solid("Title", 1, 1, {255, 0, 0, 255}, {{"TySh", TitleText()}})},
               Group("Board", {Solid("Dot", 2, 2, {0, 255, 0, 255})}, &board),
               Group("Plain",
                     {Solid("Photo", 4, 4, {0, 0, 255, 255}, {{"SoLd", PlacedBlock("linked-1")}})}),
               {Solid("Back", 0, 0, {9, 9, 9, 255})}},
              {{"lnk2", so::linkedFiles({LinkedLogo()})}});
    }
    QString out(const char* name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    QString path = dir.filePath("kinds.psd");
};

}  // namespace

TEST(CommandLineContents, TheManifestListsEveryLayerGroupAndArtboardWithItsKind) {
    Kinds kinds;
    const Ran ran =
        RunExport({"-q", "--manifest", kinds.out("m.json"), "-o", kinds.out("all"), kinds.path});
    ASSERT_EQ(ran.code, 0) << ran.err.toStdString();
    QStringList listed;
    // Each entry is boiled down to its path, its kind and whether it has a file. One comparison
    // then checks the order too: top first, with a group ahead of its children. Groups and
    // artboards have no file, as only their layers are exported here.
    for (const QJsonValue entry :
         ReadJsonObject(kinds.out("m.json"))["documents"][0]["layers"].toArray()) {
        QStringList path = entry["groups"].toVariant().toStringList();
        path.append(entry["name"].toString());
        listed.append(path.join('/') + " " + entry["kind"].toString() +
                      (entry.toObject().contains("file") ? " file" : ""));
    }
    EXPECT_EQ(listed,
              (QStringList{"Title text file", "Board artboard", "Board/Dot pixel file",
                           "Plain group", "Plain/Photo smartObject file", "Back pixel file"}));
}

TEST(CommandLineContents, TextLayersGiveTheirTextRunsAndParagraphs) {
    Kinds kinds;
    const Ran ran =
        RunExport({"-q", "--manifest", kinds.out("m.json"), "-o", kinds.out("all"), kinds.path});
    ASSERT_EQ(ran.code, 0) << ran.err.toStdString();
    const QJsonObject title = ManifestEntry(
        ReadJsonObject(kinds.out("m.json"))["documents"][0]["layers"].toArray(), "Title");
    // The returns between paragraphs become newlines and the closing one is dropped, so ten stored
    // characters become nine.
    EXPECT_EQ(title["text"].toString(), "Big\nsmall");
    // Scale 2 on both axes, nothing off the diagonal, then the offset of 3 and 4.
    EXPECT_EQ(title["textTransform"].toArray(), (QJsonArray{2, 0, 0, 2, 3, 4}));
    EXPECT_FALSE(title.contains("textBox"));  // point text
    const QJsonArray styles = title["textStyles"].toArray();
    ASSERT_EQ(styles.size(), 2);
    // The second run is stored with 6 characters but listed with 5, since the closing return is
    // gone: 4 + 5 = 9. sizePx is the size times the scale of 2, so 24 gives 48 and 10 gives 20.
    // The fonts are the names behind the numbers 0 and 1 in the fixture's runs.
    const struct {
        int start, length;
        const char* font;
        double size, sizePx;
        bool fauxBold, underline;
    } expected[] = {{0, 4, "ArialMT", 24, 48, false, false},
                    {4, 5, "MyriadPro-Regular", 10, 20, true, true}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const QJsonObject style = styles[i].toObject();
        EXPECT_EQ(style["start"].toInt(), expected[i].start);
        EXPECT_EQ(style["length"].toInt(), expected[i].length);
        EXPECT_EQ(style["font"].toString(), expected[i].font);
        EXPECT_DOUBLE_EQ(style["size"].toDouble(), expected[i].size);
        EXPECT_DOUBLE_EQ(style["sizePx"].toDouble(), expected[i].sizePx);
        // The first run does not name these two settings. toBool() reads a missing key as false,
        // so the check holds whether the manifest writes false or leaves the key out.
        EXPECT_EQ(style["fauxBold"].toBool(), expected[i].fauxBold);
        EXPECT_EQ(style["underline"].toBool(), expected[i].underline);
        // The default style sheet's black, as neither run names a colour.
        EXPECT_EQ(style["color"].toArray(), (QJsonArray{0, 0, 0, 1}));
    }
    const QJsonArray paragraphs = title["textParagraphs"].toArray();
    ASSERT_EQ(paragraphs.size(), 2);
    // The fixture stores 2 for the first paragraph and 1 for the second. The second starts at 4,
    // after "Big" and its line break.
    EXPECT_EQ(paragraphs[0]["alignment"].toString(), "center");
    EXPECT_EQ(paragraphs[1]["alignment"].toString(), "right");
    EXPECT_EQ(paragraphs[1]["start"].toInt(), 4);
}

TEST(CommandLineContents, ALinkedSmartObjectNamesThePathItPointsTo) {
    Kinds kinds;
    const Ran ran = RunExport({"-q", "--extract-smart-objects", "--manifest", kinds.out("m.json"),
                               "-o", kinds.out("all"), kinds.path});
    // Asking for smart object files when the only one is linked is no failure; there is just
    // nothing to write.
    ASSERT_EQ(ran.code, 0) << ran.err.toStdString();
    const QJsonObject document = ReadJsonObject(kinds.out("m.json"))["documents"][0].toObject();
    // A layer inside a group is looked up by its whole path, group first.
    const QJsonObject placed =
        ManifestEntry(document["layers"].toArray(), "Plain/Photo")["smartObject"].toObject();
    EXPECT_EQ(placed["uniqueId"].toString(), "linked-1");
    EXPECT_EQ(placed["fileName"].toString(), "logo.ai");
    EXPECT_EQ(placed["fileType"].toString(), "PDF ");
    EXPECT_FALSE(placed["embedded"].toBool());
    EXPECT_EQ(placed["linkedPath"].toString(), "file:///art/logo.ai");
    EXPECT_FALSE(placed.contains("file"));  // nothing to take out of the document
    EXPECT_FALSE(document.contains("embeddedFiles"));
}

// Pictures are chosen by kind beside their path; merged groups are groups
// or artboards.
TEST(CommandLineContents, OnlyKindAndSkipKindChooseThePictures) {
    Kinds kinds;
    // Repeated --only-kind options add up, while --skip takes away from what is left: of the pixel
    // layers Dot and Back only Dot remains. With --merge-groups 1 the candidates include Board and
    // Plain as single pictures, and only Board is an artboard.
    const struct {
        QStringList options;
        QStringList files;
    } cases[] = {
        {{"--only-kind", "text"}, {"kinds_1_Title.png"}},
        {{"--only-kind", "text", "--only-kind", "smartObject"},
         {"kinds_1_Title.png", "kinds_Plain_1_Photo.png"}},
        {{"--skip-kind", "pixel"}, {"kinds_1_Title.png", "kinds_Plain_1_Photo.png"}},
        {{"--only-kind", "pixel", "--skip", "Back"}, {"kinds_Board_1_Dot.png"}},
        {{"--merge-groups", "1", "--only-kind", "artboard"}, {"kinds_2_Board.png"}},
    };
    int n = 0;
    for (const auto& [options, files] : cases) {
        SCOPED_TRACE(options.join(' ').toStdString());
        // Every run needs a folder of its own, because the check below compares everything in it.
        // The temporary UTF-8 string lives until the call has returned, so passing it as a plain
        // pointer is fine.
        const QString out = kinds.out(QString("run%1").arg(n++).toUtf8());
        const Ran ran = RunExport(QStringList{"-q", "-o", out} + options + QStringList{kinds.path});
        ASSERT_EQ(ran.code, 0) << ran.err.toStdString();
        EXPECT_EQ(FilesIn(out), files);
    }
}

TEST(CommandLineContents, AnUnknownKindIsAUsageErrorBeforeAnyWork) {
    Kinds kinds;
    for (const char* option : {"--only-kind", "--skip-kind"}) {
        SCOPED_TRACE(option);
        const QString out = kinds.out("never");
        const Ran ran = RunExport({option, "picture", "-o", out, kinds.path});
        // The same code as for the other usage errors, and the folder must not exist afterwards:
        // the options are checked before any output is prepared.
        EXPECT_EQ(ran.code, 2);
        EXPECT_TRUE(ran.err.contains("unknown kind \"picture\"")) << ran.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(out));
    }
}

namespace {

const std::vector<uint8_t> kPhoto = {0x89, 'P', 'N', 'G', 1, 2, 3, 4, 5};
// Differs from kPhoto in length and content, so reading a file back shows which of the two entries
// named "photo.png" it came from.
const std::vector<uint8_t> kOtherPhoto = {0x89, 'P', 'N', 'G', 9, 9};
const std::vector<uint8_t> kSneaky = {'e', 'v', 'i', 'l'};
const std::vector<uint8_t> kLikeTheDocument = {'8', 'B', 'P', 'S', 0};

// Leaves the entry's kind as it is by default and sets no paths: the content travels in the
// document itself.
so::LinkedFileEntry Embedded(const std::string& id, const std::u16string& name,
                             const std::vector<uint8_t>& data) {
    so::LinkedFileEntry entry;
    entry.uniqueId = id;
    entry.fileName = name;
    entry.data = data;
    return entry;
}

// Smart objects embedding files: one placed by two layers, two different
// files of one name, a name that is a path, and one named as the document.
struct Placed {
    Placed() {
        // From the top the layers place the files a, d, a, c and e, while the linked block lists
        // them as a, c, d, e. The two orders differ, which matters when reading the expected names
        // and indexes below.
        Write(
            path,
            {Group("Cards", {Solid("Front", 1, 1, {255, 0, 0, 255}, {{"SoLd", PlacedBlock("a")}}),
                             Solid("Back", 1, 1, {0, 255, 0, 255}, {{"SoLd", PlacedBlock("d")}})}),
             {Solid("Again", 2, 2, {0, 0, 255, 255}, {{"SoLd", PlacedBlock("a")}})},
             {Solid("Sneaky", 3, 3, {1, 2, 3, 255}, {{"SoLd", PlacedBlock("c")}})},
             {Solid("Same", 3, 3, {1, 2, 3, 255}, {{"SoLd", PlacedBlock("e")}})}},
            {{"lnk2", so::linkedFiles({Embedded("a", u"photo.png", kPhoto),
                                       Embedded("c", u"../../evil.png", kSneaky),
                                       Embedded("d", u"photo.png", kOtherPhoto),
                                       Embedded("e", u"objects.psd", kLikeTheDocument)})}});
    }

    QTemporaryDir dir;
    QString path = dir.filePath("objects.psd");
};

}  // namespace

TEST(CommandLineContents, EmbeddedFilesAreTakenOutOnceUnderUsableNamesThatClaimNothingTaken) {
    Placed placed;
    // Written beside the document, which an embedded file of its name must not replace.
    const QString out = placed.dir.path();
    // The template is filled in for the first layer that places a file, with the file's own name
    // at the end: Front lies in "Cards", which gives "Cards/photo.png".
    const Ran ran = RunExport({"--extract-smart-objects", "--name", "{path}/{name}", "--manifest",
                               placed.dir.filePath("m.json"), "-o", out, placed.path});
    ASSERT_EQ(ran.code, 0) << ran.err.toStdString();
    // Where the template puts the first layer placing each.
    const struct {
        const char* file;
        const std::vector<uint8_t>& bytes;
    } expected[] = {{"Cards/photo.png", kPhoto},
                    {"Cards/photo (2).png", kOtherPhoto},
                    {"evil.png", kSneaky},
                    {"objects (2).psd", kLikeTheDocument}};
    for (const auto& [file, bytes] : expected)
        EXPECT_EQ(ReadFile(out + "/" + file), Bytes(bytes)) << file;
    EXPECT_FALSE(QFileInfo::exists(out + "/photo.png"));  // "Again" shares the first copy
    EXPECT_EQ(ReadFile(placed.path).left(4), "8BPS");
    // The user is told when a name had to be changed to be usable, with both the stored name and
    // the path written. The run still ends with 0.
    EXPECT_TRUE(ran.err.contains("the smart object file \"../../evil.png\" is written as " + out +
                                 "/evil.png, its name made safe"))
        << ran.err.toStdString();

    const QJsonObject document =
        ReadJsonObject(placed.dir.filePath("m.json"))["documents"][0].toObject();
    const QJsonArray layers = document["layers"].toArray();
    // Both layers point to the one copy that was written, although "Again" lies outside "Cards".
    for (const char* layer : {"Cards/Front", "Again"})
        EXPECT_EQ(ManifestEntry(layers, layer)["smartObject"].toObject()["file"].toString(),
                  "Cards/photo.png")
            << layer;
    const QJsonArray files = document["embeddedFiles"].toArray();
    // Four files for five layers, as "a" is placed twice.
    ASSERT_EQ(files.size(), 4);
    EXPECT_EQ(files[0]["layers"].toArray(), (QJsonArray{"Cards/Front", "Again"}));
    EXPECT_EQ(files[0]["size"].toInt(), int(kPhoto.size()));
    EXPECT_TRUE(ManifestEntry(layers, "Sneaky")["smartObject"].toObject()["embedded"].toBool());
    // Counted by the first layer that places each, the files are a, d, c and e, so index 2 is the
    // one whose name is a path.
    EXPECT_TRUE(files[2]["nameMadeSafe"].toBool());

    // The dry run names the same files and writes none.
    const Ran dry = RunExport({"--dry-run", "--extract-smart-objects", "--name", "{path}/{name}",
                               "-o", placed.dir.filePath("dry"), placed.path});
    ASSERT_EQ(dry.code, 0) << dry.err.toStdString();
    // The document is not in this folder, so the clash that led to "objects (2).psd" need not
    // arise here, and that file is not among the names checked.
    for (const char* file : {"Cards/photo.png", "Cards/photo (2).png", "evil.png"})
        EXPECT_TRUE(dry.out.contains(placed.dir.filePath("dry") + "/" + file)) << file;
    EXPECT_FALSE(QFileInfo::exists(placed.dir.filePath("dry")));
}

// A damaged record fails itself alone: the layer's pixels and the rest of
// the document are written, the reason is on stderr and in the manifest.
TEST(CommandLineContents, DamagedTextAndSmartObjectRecordsFailThemselvesAlone) {
    QTemporaryDir dir;
    const QString path = dir.filePath("damaged.psd");
    so::LinkedFileEntry shortFile = Embedded("a", u"short.png", kPhoto);
    // The entry claims 4096 bytes but holds the 9 of kPhoto, so its content cannot be complete.
    shortFile.claimedLength = 4096;
    type_block::Text text;
    text.styles = {{50, "/Font 0"}};  // past the end of "Text\r"
    Write(path,
          {{Solid("Words", 1, 1, {255, 0, 0, 255},
                  {{"TySh", type_block::block(type_block::engineData(text))}})},
           {Solid("Placed", 2, 2, {0, 255, 0, 255}, {{"SoLd", PlacedBlock("a")}})},
           {Solid("Plain", 3, 3, {0, 0, 255, 255})}},
          {{"lnk2", so::linkedFiles({shortFile})}});
    const QString out = dir.filePath("out");
    const Ran ran = RunExport(
        {"-q", "--extract-smart-objects", "--manifest", dir.filePath("m.json"), "-o", out, path});
    EXPECT_EQ(ran.code, 1);
    // The full list of files: all three pictures are there, and nothing was written for the short
    // smart object file.
    EXPECT_EQ(FilesIn(out),
              (QStringList{"damaged_1_Words.png", "damaged_2_Placed.png", "damaged_3_Plain.png"}));
    EXPECT_TRUE(ran.err.contains(path + ": Words: text: ")) << ran.err.toStdString();
    EXPECT_TRUE(ran.err.contains(path + ": Placed: smart object: ")) << ran.err.toStdString();
    const QJsonArray layers =
        ReadJsonObject(dir.filePath("m.json"))["documents"][0]["layers"].toArray();
    EXPECT_TRUE(ManifestEntry(layers, "Words")["contentErrors"].toArray()[0].toString().startsWith(
        "text: "));
    // A text that cannot be read is left out entirely, so a reader of the manifest never mistakes
    // part of it for the whole.
    EXPECT_FALSE(ManifestEntry(layers, "Words").contains("text"));
    EXPECT_TRUE(ManifestEntry(layers, "Placed")["contentErrors"].toArray()[0].toString().startsWith(
        "smart object: "));
    // The undamaged neighbour shows that the failures stayed with their own layers.
    EXPECT_EQ(ManifestEntry(layers, "Plain")["file"].toString(), "damaged_3_Plain.png");
}
