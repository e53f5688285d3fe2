// Artboards: their records read by the keys they hold, found on the groups
// that carry them, and rendered within their rectangle; against psd-tools
// for every artboard of the outside corpus.
#include "psd/read/artboard.h"
#include "psd/read/document.h"
#include "psd/read/layer_rows.h"
#include "psd/render/render.h"
#include "tests/psd/descriptor_bytes.h"
#include "tests/support/outside_corpus.h"
#include "tests/support/psd_builder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QString>

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace pb = psd_builder;
namespace db = descriptor_bytes;
using Kind = psd::ArtboardBackground;

// Errors from the parser pass straight through, which the test of damaged records relies on.
psd::Artboard parsed(const db::Bytes& record) {
    return psd::parseArtboard(record.data.data(), record.data.size());
}

// A group's records, bottom first: its divider, its layers, then the group
// itself carrying `blocks`.
std::vector<pb::Layer> group(const std::string& name, std::vector<pb::Layer> layers,
                             std::vector<std::pair<std::string, pb::Bytes>> blocks) {
    // Records run from the bottom up, so the divider that closes a group comes first and the
    // group's own record last. back() is therefore the group, and the blocks land there and not on
    // one of its layers.
    std::vector<pb::Layer> records{pb::divider()};
    records.insert(records.end(), layers.begin(), layers.end());
    records.push_back(pb::groupRecord(name));
    records.back().blocks = std::move(blocks);
    return records;
}

// Holds the file's bytes beside the document opened on them, so that both live equally long; the
// references given out by layer() are into the document's tree.
struct Opened {
    pb::Bytes bytes;
    std::unique_ptr<psd::Document> doc;

    // Looks at the top level alone, so layers inside groups may share a name without getting in
    // the way. The first match wins. A name that is not there throws, which fails the test with
    // the name in the message.
    const psd::LayerNode& layer(const std::string& name) const {
        for (const psd::LayerNode& node : doc->layers())
            if (node.name == name)
                return node;
        throw std::runtime_error("no layer " + name);
    }
};

Opened open(uint32_t width, uint32_t height, std::vector<pb::Layer> records) {
    pb::Document document;
    document.width = width;
    document.height = height;
    document.layers = std::move(records);
    // The bytes are put in their final place before the document is opened on them. Moving a
    // vector hands over its buffer without relocating it, so the address given to openMemory()
    // stays good when the struct is returned.
    Opened opened{pb::build(document).bytes, nullptr};
    opened.doc = psd::Document::openMemory(opened.bytes.data(), opened.bytes.size());
    return opened;
}

std::vector<uint8_t> readAll(psd::LayerRows& rows) {
    // Meant for rows not read from yet: the buffer is sized for the full height and then filled
    // with all the rows left, packed with no gap between them.
    std::vector<uint8_t> pixels(size_t(rows.width()) * size_t(rows.height()) * 4);
    rows.read(rows.rowsLeft(), pixels.data(), size_t(rows.width()) * 4);
    return pixels;
}

}  // namespace

TEST(Artboard, TheRecordIsReadByTheKeysItHolds) {
    // `background` is the colour to be painted, with none for a transparent board. A colour that
    // is stored but not read leaves it empty as well; `unread` tells the two apart.
    struct Case {
        const char* name;
        db::Bytes record;
        Kind kind;
        std::optional<std::array<float, 3>> background;
        bool unread;
    };
    // The kind decides before any colour does: white with 102, 51, 51 stored beside it still gives
    // 1, 1, 1, and just kind 4 takes the stored colour, so 18, 108, 204 becomes about 0.071,
    // 0.424, 0.8. An unknown kind such as 9 counts as transparent and does not throw. The four
    // edges differ from each other, so a swapped pair shows.
    const Case cases[] = {
        {"the older record, without a background", db::artboard(5, 6, 25, 16), Kind::Transparent,
         std::nullopt, false},
        {"white, its colour stored beside", db::artboard(5, 6, 25, 16, 1, db::colour(102, 51, 51)),
         Kind::White, std::array<float, 3>{1, 1, 1}, false},
        {"black", db::artboard(5, 6, 25, 16, 2), Kind::Black, std::array<float, 3>{0, 0, 0}, false},
        {"transparent", db::artboard(5, 6, 25, 16, 3), Kind::Transparent, std::nullopt, false},
        {"its own colour", db::artboard(5, 6, 25, 16, 4, db::colour(18, 108, 204)), Kind::Colour,
         std::array<float, 3>{18 / 255.0f, 108 / 255.0f, 204 / 255.0f}, false},
        {"its own colour in inks, not read",
         db::artboard(5, 6, 25, 16, 4, db::cmykColour(10, 20, 30, 40)), Kind::Colour, std::nullopt,
         true},
        {"a kind the editor never stores", db::artboard(5, 6, 25, 16, 9), Kind::Transparent,
         std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const psd::Artboard a = parsed(c.record);
        EXPECT_EQ(a.left, 5);
        EXPECT_EQ(a.top, 6);
        EXPECT_EQ(a.right, 25);
        EXPECT_EQ(a.bottom, 16);
        EXPECT_EQ(a.backgroundKind, c.kind);
        // Has to stop the test on a mismatch, because the loop below reads both colours. Where
        // neither is present the loop's condition is false from the start.
        ASSERT_EQ(a.background.has_value(), c.background.has_value());
        for (size_t i = 0; c.background && i < 3; ++i)
            EXPECT_NEAR((*a.background)[i], (*c.background)[i], 1e-6);
        EXPECT_EQ(!a.backgroundUnread.empty(), c.unread) << a.backgroundUnread;
    }
}

TEST(Artboard, DamagedRecordsThrowWithTheirReason) {
    // Each of these records lacks one thing. The number given to header() agrees with the keys
    // that follow it, so the reader fails over the missing item and not over a wrong count.
    db::Bytes noRectangle;
    noRectangle.u32(16).header("artboard", 1).key("artboardBackgroundType").tag("long").u32(1);
    db::Bytes empty;
    empty.u32(16).header("artboard", 0);
    db::Bytes cut;
    const db::Bytes whole = db::artboard(0, 0, 4, 4);
    // A good record without its last eight bytes, so that the reader runs out of data before the
    // end.
    cut.data.assign(whole.data.begin(), whole.data.end() - 8);
    db::Bytes colourMissing;
    {
        // The rectangle is built by hand so that it is complete: keys beginning with B or R get 4,
        // the other two 0, a square of 4 by 4. With kind 4 and no colour following, the colour is
        // the one thing left to complain about.
        db::Bytes rect;
        rect.header("classFloatRect", 4);
        for (const char* key : {"Top ", "Left", "Btom", "Rght"})
            rect.key(key).tag("doub").f64(key[0] == 'B' || key[0] == 'R' ? 4 : 0);
        colourMissing.u32(16).header("artboard", 2);
        colourMissing.key("artboardRect").tag("Objc").append(rect);
        colourMissing.key("artboardBackgroundType").tag("long").u32(4);
    }
    struct Case {
        const char* name;
        db::Bytes record;
        const char* says;
    };
    // Each text must occur in the error's message. The range cases differ in kind: 4e9 does not
    // fit a 32-bit edge, while -200000 and 200000 both fit but lie 400000 apart. For the record
    // cut short the text is empty, which is found in any message, so there the type of the error
    // alone is tested.
    const Case cases[] = {
        {"no rectangle", noRectangle, "artboardRect"},
        {"an empty record", empty, "artboardRect"},
        {"its own colour missing", colourMissing, "Clr "},
        {"an edge beyond range", db::artboard(0, 0, 4e9, 4), "out of range"},
        {"an edge not a number", db::artboard(0, 0, 4, std::nan("")), "out of range"},
        {"wider than a document can be", db::artboard(-200000, 0, 200000, 4), "larger"},
        {"cut short", cut, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            parsed(c.record);
            // Caught ahead of the general error, so that damage reported as a colour that is
            // merely not read fails the test instead of passing as any other error.
            ADD_FAILURE() << "read";
        } catch (const psd::Unsupported& e) {
            ADD_FAILURE() << "taken for a colour not read: " << e.what();
        } catch (const psd::Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

// A group is an artboard by any of the three blocks; a layer carrying one is not.
TEST(Artboard, AGroupCarryingAnArtboardBlockIsOne) {
    const pb::Bytes record = db::artboard(1, 2, 7, 8, 2).data;
    std::vector<pb::Layer> records;
    // Makes three groups alike except for the key that carries the record. Each call of group()
    // returns its records bottom first, and they are added as one run, which keeps each divider
    // and its group together. The layers called "In" repeat without harm, as the lookup goes by
    // the groups' names.
    for (const char* key : {"artb", "artd", "abdd"})
        for (pb::Layer& r :
             group(std::string("Board ") + key, {pb::solidLayer("In", 1, 2, 2, 2, {1, 2, 3, 255})},
                   {{key, record}}))
            records.push_back(std::move(r));
    for (pb::Layer& r : group("Plain", {pb::solidLayer("In", 0, 0, 2, 2, {1, 2, 3, 255})}, {}))
        records.push_back(std::move(r));
    // The same record on a plain layer: the block alone must not make an artboard of it.
    records.push_back(pb::solidLayer("Layer with one", 0, 0, 2, 2, {1, 2, 3, 255}));
    records.back().blocks = {{"artb", record}};
    const Opened opened = open(10, 10, std::move(records));
    for (const char* name : {"Board artb", "Board artd", "Board abdd"}) {
        SCOPED_TRACE(name);
        // The record's edges were 1, 2, 7, 8 and its kind 2, so left 1, bottom 8 and black show
        // that the board's values came from the block and not from the layer of 2 by 2 inside it.
        const std::optional<psd::Artboard> a = psd::artboardOf(*opened.doc, opened.layer(name));
        ASSERT_TRUE(a);
        EXPECT_EQ(a->left, 1);
        EXPECT_EQ(a->bottom, 8);
        EXPECT_EQ(a->backgroundKind, Kind::Black);
    }
    EXPECT_FALSE(psd::artboardOf(*opened.doc, opened.layer("Plain")));
    EXPECT_FALSE(psd::artboardOf(*opened.doc, opened.layer("Layer with one")));
}

// An artboard whose colour is not read keeps its rectangle: its layers
// show within it, over transparency, and the colour is named as left out,
// on its own too.
TEST(Artboard, AColourNotReadLeavesTheRectangle) {
    // The board spans columns 2 to 5 and rows 1 to 3. The layer put in it is 8 pixels wide and one
    // high on row 2, so it sticks out at both sides and must be cut to four pixels.
    const pb::Bytes inks = db::artboard(2, 1, 6, 4, 4, db::cmykColour(0, 50, 100, 0)).data;
    std::vector<pb::Layer> records =
        group("Inks", {pb::solidLayer("Wide", 0, 2, 8, 1, {200, 100, 50, 255})}, {{"artb", inks}});
    for (pb::Layer& r : group("Nothing in it", {}, {{"artb", inks}}))
        records.push_back(std::move(r));
    const Opened opened = open(8, 6, std::move(records));

    // Renders the whole document. The second group has the same board and no layers, so it adds no
    // pixel; an ink background painted by mistake would show as coverage in the rows around the
    // layer.
    const std::vector<uint8_t> rendered = readAll(*psd::renderRows(*opened.doc, {}));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint8_t* p = rendered.data() + (size_t(y) * 8 + size_t(x)) * 4;
            const bool layer = y == 2 && x >= 2 && x < 6;
            EXPECT_EQ(p[3], layer ? 255 : 0) << x << "," << y;
            // Colour is compared where there is coverage; elsewhere the pixel is transparent and
            // its colour says nothing.
            if (layer) {
                EXPECT_EQ(p[0], 200) << x << "," << y;
            }
        }

    for (const char* name : {"Inks", "Nothing in it"}) {
        SCOPED_TRACE(name);
        // Limits the question to one group, by a pointer into the tree that `opened` owns. The
        // list must hold exactly one entry, so a background that goes unnamed, is named twice, or
        // is joined by something else fails.
        psd::RenderScope alone;
        alone.group = &opened.layer(name);
        std::vector<std::string> named;
        for (const psd::Unrendered& u : psd::unrenderedIn(*opened.doc, alone))
            named.push_back(u.what + " on " + u.layer);
        EXPECT_EQ(named, std::vector<std::string>{std::string("artboard background on ") + name});
    }
    psd::RenderScope board;
    board.group = &opened.layer("Inks");
    // The bounds are the board's and not the layer's: 6 - 2 = 4 wide and 4 - 1 = 3 high, although
    // the layer is 8 by 1.
    const psd::RenderBounds bounds = psd::shownBounds(*opened.doc, board);
    EXPECT_EQ(bounds.left, 2);
    EXPECT_EQ(bounds.top, 1);
    EXPECT_EQ(bounds.width, 4);
    EXPECT_EQ(bounds.height, 3);
}

// Every artboard of the corpus, found by walking every document, is one
// psd-tools finds (kind "artboard", its bbox), with the background kind
// its record stores (none: the older record).
TEST(Artboard, EveryArtboardOfTheCorpusIsPsdToolsOne) {
    SKIP_WITHOUT_OUTSIDE_CORPUS();
    struct Expected {
        std::array<int32_t, 4> bbox;  // left, top, right, bottom
        Kind kind;
    };
    const std::string duck = "Duck in foreground, rainbow in background";
    const std::string rainbow = "Rainbow in foreground, duck in background";
    // The key is the file's path within the corpus, a slash, and the layer's name, built the same
    // way in the walk below. Boards of one file that shared a name would overwrite each other.
    std::map<std::string, Expected> expected = {
        {"artboard.psd/Artboard 1", {{238, 77, 1154, 1061}, Kind::Transparent}},
        {"artboard-bgcolor.psd/Artboard 1", {{0, 0, 400, 300}, Kind::Colour}},
        {"artboard-bgcolor.psd/Artboard 2", {{500, 0, 750, 550}, Kind::Colour}},
        {"advanced-blending.psd/Frame", {{668, 34, 1166, 591}, Kind::White}},
        {"gradient-sizes.psd/Artboard 1", {{0, 0, 64, 64}, Kind::White}},
        {"gradient-sizes.psd/Artboard 2", {{0, 73, 64, 105}, Kind::White}},
        {"gradient-sizes.psd/Artboard 3", {{73, 0, 105, 64}, Kind::White}},
        {"gradient-styles.psd/30 degree", {{0, 0, 160, 32}, Kind::White}},
        {"gradient-styles.psd/60 degree + reverse", {{0, 50, 160, 82}, Kind::White}},
        {"gradient-styles.psd/-60 degree + scale 50 + no dither",
         {{0, 100, 160, 132}, Kind::White}},
        {"gradient-styles.psd/Noise gradients", {{0, 150, 160, 182}, Kind::Transparent}},
    };
    // Three files hold the same two boards side by side, which adds six entries to the eleven
    // above.
    for (const char* modes : {"cmyk", "gray", "rgb"}) {
        const std::string file = std::string("blend-modes/") + modes + "-blend-modes.psd/";
        expected[file + duck] = {{0, 0, 256, 512}, Kind::Transparent};
        expected[file + rainbow] = {{274, 0, 530, 512}, Kind::Transparent};
    }

    const QString corpus = QStringLiteral(TESSAPLY_CORPUS_DIR "/psd-tools");
    std::map<std::string, Expected> found;
    std::function<void(const psd::Document&, const std::string&,
                       const std::vector<psd::LayerNode>&)>
        walk = [&](const psd::Document& doc, const std::string& file,
                   const std::vector<psd::LayerNode>& layers) {
            for (const psd::LayerNode& layer : layers) {
                if (const std::optional<psd::Artboard> a = psd::artboardOf(doc, layer))
                    found[file + "/" + layer.name] = {{a->left, a->top, a->right, a->bottom},
                                                      a->backgroundKind};
                walk(doc, file, layer.children);
            }
        };
    QDirIterator files(corpus, {"*.psd", "*.psb"}, QDir::Files, QDirIterator::Subdirectories);
    int documents = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        std::unique_ptr<psd::Document> doc;
        try {
            doc = psd::Document::openFile(path.toStdString());
        } catch (const psd::Error&) {
            continue;  // the damaged ones have no artboard psd-tools reads either
        }
        ++documents;
        // The path is made relative to the corpus so that it matches the keys above wherever the
        // corpus lies. Results go into a map, so the order in which the folders are read does not
        // matter.
        walk(*doc, QDir(corpus).relativeFilePath(path).toStdString(), doc->layers());
    }
    // Files that fail to open are passed over above; this floor notices when a change makes many
    // of them fail, even those that hold no artboard.
    EXPECT_GT(documents, 250);
    // The comparison runs both ways: here each expected board must be found with its rectangle and
    // kind, and below each one found must be expected. The assertion on the iterator comes before
    // it is read.
    for (const auto& [where, e] : expected) {
        SCOPED_TRACE(where);
        const auto it = found.find(where);
        ASSERT_NE(it, found.end());
        EXPECT_EQ(it->second.bbox, e.bbox);
        EXPECT_EQ(it->second.kind, e.kind);
    }
    for (const auto& [where, f] : found)
        EXPECT_TRUE(expected.count(where)) << where << " is not an artboard to psd-tools";
}
