// Smart objects and the files they place, on builder-made documents: an
// embedded file two layers share, linked ones, two files of one name, the
// placed-layer forms, and damaged or hostile entries refused with psd::Error.
#include "psd/read/smart_object.h"
#include "psd/read/records.h"
#include "tests/psd/reader_fixture.h"
#include "tests/psd/smart_object_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace psd_fixture;
using smart_object_bytes::LinkedFileEntry;
using smart_object_bytes::linkedFileEntry;
using smart_object_bytes::linkedFiles;
using smart_object_bytes::placedLayer;
using smart_object_bytes::placedLayerData;

// Keeps the built bytes beside the document opened on them, so tests can follow the offsets it
// reports. Members are destroyed in reverse order, so `doc` goes before the buffer; keep it
// declared after `built`.
struct OpenDocument {
    Built built;
    std::unique_ptr<psd::Document> doc;
    const psd::Document& operator*() const { return *doc; }
    const psd::Document* operator->() const { return doc.get(); }
    // A top-level layer by name.
    const psd::LayerNode& layer(const std::string& name) const {
        // Takes the first match and does not look inside groups. A wrong name throws
        // std::runtime_error, which errorOf does not catch as a psd::Error, so a slip in a test
        // cannot pass for a refusal.
        for (const psd::LayerNode& node : doc->layers())
            if (node.name == name)
                return node;
        throw std::runtime_error("no layer " + name);
    }
};

// The bytes are stored in the result first and opened from there, so the address given to
// openMemory is that of the buffer the caller ends up holding, not of a temporary.
OpenDocument open(const Document& doc) {
    OpenDocument opened{build(doc), nullptr};
    opened.doc = psd::Document::openMemory(opened.built.bytes.data(), opened.built.bytes.size());
    return opened;
}

Layer smartLayer(const std::string& name, std::vector<std::pair<std::string, Bytes>> blocks) {
    Layer layer;
    layer.name = name;
    layer.blocks = std::move(blocks);
    return layer;
}

// What the call threw, "" when it did not.
std::string errorOf(const std::function<void()>& call) {
    // Only psd::Error is turned into text; any other exception leaves the call and fails the test.
    // A call that wrongly succeeds gives "", in which no expected message can be found.
    try {
        call();
    } catch (const psd::Error& error) {
        return error.what();
    }
    return {};
}

// Odd-sized, so the entry after it is padded.
const Bytes kPng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I',
                    'H',  'D', 'R', 1,   2,    3,    4,    5,    6, 7, 8, 9};

// The entry keeps the defaults for the rest: kind 'liFD', version 7 and no claimed length, so the
// length written is that of `data`.
LinkedFileEntry embedded(const std::string& id, const std::u16string& name, const Bytes& data) {
    LinkedFileEntry e;
    e.uniqueId = id;
    e.fileName = name;
    e.data = data;
    return e;
}

enum class Layout { Psd, Psb, Lr16 };

// Runs each test on three ways of storing the same layers and blocks, so that finding linked files
// does not come to depend on one of them.
class SmartObjects : public testing::TestWithParam<Layout> {
protected:
    Document document() const {
        Document doc;
        doc.psb = GetParam() == Layout::Psb;
        doc.layersInLr16 = GetParam() == Layout::Lr16;
        // Layers kept in an 'Lr16' block go with 16-bit channels, so the depth has to change along
        // with the layout.
        if (doc.layersInLr16)
            doc.depth = 16;
        return doc;
    }
};

TEST_P(SmartObjects, OneEmbeddedFileSharedByTwoLayers) {
    Document doc = document();
    const std::string id = "5a96c404-ab9c-1177-97ef-96ca454b82b7";
    // One layer carries both the older and the newer block, the other only the newer. Both name
    // the same id, and the plain layer has neither.
    doc.layers = {rgbLayer("plain"),
                  smartLayer("first", {{"PlLd", placedLayer(id)}, {"SoLd", placedLayerData(id)}}),
                  smartLayer("second", {{"SoLd", placedLayerData(id)}})};
    doc.globalBlocks = {{"lnk2", linkedFiles({embedded(id, u"R\u00e9ponse.png", kPng)})}};
    const OpenDocument opened = open(doc);

    const std::vector<psd::LinkedFile>& files = psd::linkedFiles(*opened);
    ASSERT_EQ(files.size(), 1u);
    const psd::LinkedFile& file = files[0];
    EXPECT_EQ(file.kind, psd::LinkedFileKind::Embedded);
    EXPECT_TRUE(file.embedded());
    EXPECT_EQ(file.version, 7u);
    EXPECT_EQ(file.uniqueId, id);
    // The name is stored as UTF-16 with a closing NUL and comes back as UTF-8 without it: U+00E9
    // becomes the two bytes C3 A9.
    EXPECT_EQ(file.fileName, "R\xC3\xA9ponse.png");
    EXPECT_EQ(file.fileType, "png ");
    EXPECT_EQ(file.creator, "8BIM");
    EXPECT_EQ(file.size, kPng.size());
    ASSERT_EQ(file.data.length, kPng.size());
    // Checks that the range lies within the file before memcmp reads it; the offset counts from
    // the start of the document, not of the block.
    ASSERT_LE(file.data.offset + file.data.length, opened.built.bytes.size());
    EXPECT_EQ(std::memcmp(opened->data().bytes + file.data.offset, kPng.data(), kPng.size()), 0);
    // Every entry the builder writes has a descriptor of how the file opens, but only 'liFE'
    // entries have one for the link, so here that range is empty.
    EXPECT_GT(file.openDescriptor.length, 0u);
    EXPECT_EQ(file.linkDescriptor.length, 0u);

    for (const char* name : {"first", "second"}) {
        const auto placed = psd::smartObjectOf(*opened, opened.layer(name));
        ASSERT_TRUE(placed) << name;
        EXPECT_EQ(placed->uniqueId, id);
        // Compares addresses, which works only while the document hands out the same list on every
        // call; `files` was fetched before the layers were asked.
        EXPECT_EQ(placed->file, &file) << name << " places the one file, not a copy";
    }
    EXPECT_FALSE(psd::smartObjectOf(*opened, opened.layer("plain")));
}

TEST_P(SmartObjects, LinkedFilesOfEveryKindInTheOrderStored) {
    Document doc = document();
    LinkedFileEntry external;
    external.kind = "liFE";
    // Version 5 has the time the file was last seen, written above version 3, and the child id,
    // but not the modification time or the lock. The embedded entry's version 7 has those as well.
    external.version = 5;
    external.uniqueId = "outside";
    external.fileName = u"poster.psd";
    external.fileType = "8BPS";
    // Built with an explicit length, as a literal of NULs would make an empty string. The reader
    // must give back all four characters.
    external.creator = std::string(4, '\0');
    external.fullPath = u"file:///Volumes/Work/poster.psd";
    external.relativePath = u"poster.psd";
    // Too large for 32 bits: it is stored as a high half of 28 and a low half of 3197704724, so a
    // reader that drops the high half fails.
    external.externalSize = 123456789012;
    LinkedFileEntry alias;
    alias.kind = "liFA";
    alias.version = 3;
    alias.uniqueId = "alias";
    alias.fileName = u"elsewhere.tif";
    alias.fileType = "TIFF";
    doc.layers = {smartLayer("linked", {{"SoLE", placedLayerData("outside")}}),
                  smartLayer("aliased", {{"SoLE", placedLayerData("alias")}})};
    // The files are spread over two blocks. The list joins them in stored order, which is why the
    // checks below can use indexes 0, 1 and 2.
    doc.globalBlocks = {{"lnk2", linkedFiles({embedded("inside", u"a.png", kPng)})},
                        {"lnkE", linkedFiles({external, alias})}};
    const OpenDocument opened = open(doc);

    const std::vector<psd::LinkedFile>& files = psd::linkedFiles(*opened);
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].uniqueId, "inside");
    const psd::LinkedFile& outside = files[1];
    EXPECT_EQ(outside.kind, psd::LinkedFileKind::External);
    EXPECT_FALSE(outside.embedded());
    EXPECT_EQ(outside.version, 5u);
    EXPECT_EQ(outside.fileName, "poster.psd");
    EXPECT_EQ(outside.fileType, "8BPS");
    EXPECT_EQ(outside.creator, std::string(4, '\0'));
    EXPECT_EQ(outside.size, 123456789012u);
    // Nothing of an external file is in the document, so its data range is empty while its size is
    // the one recorded for the file outside.
    EXPECT_EQ(outside.data.length, 0u);
    EXPECT_EQ(outside.fullPath, "file:///Volumes/Work/poster.psd");
    EXPECT_EQ(outside.relativePath, "poster.psd");
    EXPECT_GT(outside.linkDescriptor.length, 0u);
    EXPECT_EQ(files[2].kind, psd::LinkedFileKind::Alias);
    EXPECT_EQ(files[2].fileName, "elsewhere.tif");
    EXPECT_EQ(files[2].size, 0u);

    for (const auto& [name, file] :
         {std::pair{"linked", &outside}, std::pair{"aliased", &files[2]}}) {
        const auto placed = psd::smartObjectOf(*opened, opened.layer(name));
        ASSERT_TRUE(placed) << name;
        EXPECT_EQ(placed->file, file) << name;
    }
}

TEST_P(SmartObjects, TwoFilesOfOneNameEachPlacedByItsId) {
    Document doc = document();
    // Six bytes against the 25 of kPng, so placing the wrong file shows in the length before any
    // contents are compared.
    const Bytes other = {'G', 'I', 'F', '8', '9', 'a'};
    doc.layers = {smartLayer("a", {{"SoLd", placedLayerData("id-a")}}),
                  smartLayer("b", {{"SoLd", placedLayerData("id-b")}})};
    doc.globalBlocks = {{"lnk2", linkedFiles({embedded("id-a", u"logo.png", kPng),
                                              embedded("id-b", u"logo.png", other)})}};
    const OpenDocument opened = open(doc);

    for (const auto& [name, bytes] : {std::pair{"a", kPng}, std::pair{"b", other}}) {
        const auto placed = psd::smartObjectOf(*opened, opened.layer(name));
        // The file is tested along with the result, since a layer whose id matches no entry still
        // gives a smart object, with a null file.
        ASSERT_TRUE(placed && placed->file) << name;
        EXPECT_EQ(placed->uniqueId, std::string("id-") + name);
        EXPECT_EQ(placed->file->fileName, "logo.png");
        ASSERT_EQ(placed->file->data.length, bytes.size()) << name;
        EXPECT_EQ(std::memcmp(opened->data().bytes + placed->file->data.offset, bytes.data(),
                              bytes.size()),
                  0)
            << name;
    }
}

TEST_P(SmartObjects, EmbeddedFileShorterThanItSaysIsRefusedByName) {
    Document doc = document();
    LinkedFileEntry cut = embedded("cut", u"broken.png", kPng);
    // Claims 125 bytes where 25 follow.
    cut.claimedLength = kPng.size() + 100;
    cut.version = 4;  // nothing after the data to mistake for it
    doc.layers = {smartLayer("placed", {{"SoLd", placedLayerData("cut")}})};
    doc.globalBlocks = {{"lnk2", linkedFiles({cut})}};
    const OpenDocument opened = open(doc);

    // The message must hold both the file's name and the claimed length, "125", so a user can tell
    // which file is damaged.
    const std::string error = errorOf([&] { psd::linkedFiles(*opened); });
    EXPECT_NE(error.find("broken.png"), std::string::npos) << error;
    EXPECT_NE(error.find(std::to_string(kPng.size() + 100)), std::string::npos) << error;
    // The list has already failed once here. Asking through the layer must fail with the same
    // message, not find an empty or half-read list left by the first attempt.
    EXPECT_EQ(errorOf([&] { psd::smartObjectOf(*opened, opened.layer("placed")); }), error);
}

// GoogleTest puts these into the test names, so they must be unique and made of letters, digits
// and underscores.
std::string layoutName(const testing::TestParamInfo<Layout>& info) {
    switch (info.param) {
    case Layout::Psd:
        return "Psd";
    case Layout::Psb:
        return "Psb";
    case Layout::Lr16:
        return "Lr16";
    }
    // Reached only by a value outside the enum. With no default case, a compiler can warn when a
    // new layout is not named above.
    return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(Reader, SmartObjects,
                         testing::Values(Layout::Psd, Layout::Psb, Layout::Lr16), layoutName);

struct PlacedCase {
    const char* name;
    std::vector<std::pair<std::string, Bytes>> blocks;
    const char* uniqueId;  // null: the layer is no smart object
};

// Found by GoogleTest through the argument's type. Without it, a failure would print the case in
// the library's generic form instead of its name.
void PrintTo(const PlacedCase& c, std::ostream* out) { *out << c.name; }

class PlacedForms : public testing::TestWithParam<PlacedCase> {};

// No file has the id: the id stands alone.
TEST_P(PlacedForms, NameTheFileTheyPlace) {
    // No global blocks are set, so there is no list in which to look the id up.
    Document doc;
    doc.layers = {smartLayer("layer", GetParam().blocks)};
    const OpenDocument opened = open(doc);
    const auto placed = psd::smartObjectOf(*opened, opened.layer("layer"));
    // A null id marks the layers that must give nothing at all, which differs from a smart object
    // whose file is missing.
    if (!GetParam().uniqueId) {
        EXPECT_FALSE(placed);
        return;
    }
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->uniqueId, GetParam().uniqueId);
    EXPECT_EQ(placed->file, nullptr);
    EXPECT_TRUE(psd::linkedFiles(*opened).empty());
}

// In CurrentBeforeOlder the 'PlLd' block is stored first, yet the id comes from 'SoLd', so the
// choice goes by the block's key and not by its position. A 'TySh' block makes the layer text even
// when it also has a valid 'SoLd'.
INSTANTIATE_TEST_SUITE_P(
    Reader, PlacedForms,
    testing::Values(PlacedCase{"Current", {{"SoLd", placedLayerData("new")}}, "new"},
                    PlacedCase{"Linked", {{"SoLE", placedLayerData("far")}}, "far"},
                    PlacedCase{"Older", {{"PlLd", placedLayer("old")}}, "old"},
                    PlacedCase{"CurrentBeforeOlder",
                               {{"PlLd", placedLayer("old")}, {"SoLd", placedLayerData("new")}},
                               "new"},
                    PlacedCase{"TextIsNoSmartObject",
                               {{"SoLd", placedLayerData("new")}, {"TySh", Bytes(4, 0)}},
                               nullptr},
                    PlacedCase{"PixelsAreNoSmartObject", {{"lyid", Bytes(4, 0)}}, nullptr}),
    [](const testing::TestParamInfo<PlacedCase>& info) { return info.param.name; });

TEST(SmartObjects, DocumentWithoutLinkedFilesListsNone) {
    Document doc;
    doc.layers = {rgbLayer("plain")};
    // A global block of another key is there to be passed over, so the document has global blocks
    // but no linked files.
    doc.globalBlocks = {{"Patt", Bytes(4, 0)}};
    const OpenDocument opened = open(doc);
    EXPECT_TRUE(psd::linkedFiles(*opened).empty());
    // Checked after the call above, so it shows that asking for the files leaves the cached list
    // null when there are none.
    EXPECT_EQ(opened->data().linkedFiles, nullptr) << "nothing made for what is not there";
}

// Damage at a place fixed by the entry's layout: kind (0), version (4), the
// id's length (8), the name's length (9 + the id).
struct HostileCase {
    const char* name;
    // Both blocks are made by calls from the test body, so a case can build a good block and then
    // damage it.
    std::function<Bytes()> linkedFilesBlock;  // 'lnk2'
    std::function<Bytes()> placedBlock;       // 'SoLd'; the placed file is "id"
    // Matched as a part of the message. It must not be empty, since an empty string is found in
    // anything, even in the "" of a call that did not fail.
    const char* reason;                       // in the error's message
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

LinkedFileEntry wellFormed() { return embedded("id", u"file.png", kPng); }

// One entry with a 32-bit field overwritten, or a byte, at `at`.
Bytes entryWith(size_t at, uint32_t value, bool byte = false) {
    // `at` counts from the start of the entry, not of the block. With the id "id" the name's
    // length is at 4 + 4 + 1 + 2 = 11.
    Bytes entry = linkedFileEntry(wellFormed());
    if (byte)
        entry[at] = uint8_t(value);
    else
        setBytes32(entry, at, value);
    Bytes block;
    // The length is taken from the entry's real size, so the overwritten field is the only thing
    // wrong. As the sole entry it is written without padding.
    put64(block, entry.size());
    append(block, entry);
    return block;
}

Bytes goodList() { return linkedFiles({wellFormed()}); }
Bytes goodPlaced() { return placedLayerData("id"); }

class HostileSmartObjects : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileSmartObjects, RefusedWithTheReason) {
    Document doc;
    doc.layers = {smartLayer("placed", {{"SoLd", GetParam().placedBlock()}})};
    doc.globalBlocks = {{"lnk2", GetParam().linkedFilesBlock()}};
    // Opening has to succeed despite the damage, as it is outside errorOf. The blocks are parsed
    // when smartObjectOf asks for them.
    const OpenDocument opened = open(doc);
    const std::string error = errorOf([&] { psd::smartObjectOf(*opened, opened.layer("placed")); });
    EXPECT_NE(error.find(GetParam().reason), std::string::npos) << '"' << error << '"';
}

// Each case damages one of the two blocks and passes goodPlaced or goodList for the other, so the
// message can come only from the damaged one.
INSTANTIATE_TEST_SUITE_P(
    Reader, HostileSmartObjects,
    testing::Values(
        HostileCase{"EntryPastTheBlock",
                    [] {
                        // The length promises 1000 bytes and 20 follow; the message gives both
                        // numbers.
                        Bytes block;
                        put64(block, 1000);
                        append(block, Bytes(20, 0));
                        return block;
                    },
                    goodPlaced, "an entry of 1000 bytes in 20"},
        HostileCase{"HugeEntryLength",
                    [] {
                        Bytes block;
                        // The largest 64-bit value: adding it to an offset would wrap round to a
                        // small number and could pass a bounds check, so it must be compared with
                        // what is left.
                        put64(block, ~uint64_t(0));
                        append(block, linkedFileEntry(wellFormed()));
                        return block;
                    },
                    goodPlaced, "an entry of 18446744073709551615 bytes"},
        HostileCase{"UnknownKind", [] { return entryWith(0, 0x6C694658); },  // 'liFX'
                    goodPlaced, "unknown kind"},
        HostileCase{"VersionZero", [] { return entryWith(4, 0); }, goodPlaced, "version 0"},
        HostileCase{"VersionEight", [] { return entryWith(4, 8); }, goodPlaced, "version 8"},
        HostileCase{"IdPastTheEntry", [] { return entryWith(8, 255, true); }, goodPlaced,
                    "truncated linked file"},
        HostileCase{"HugeNameLength", [] { return entryWith(11, 0xFFFFFFFF); }, goodPlaced,
                    "a name of 4294967295 characters"},
        HostileCase{"HugeDescriptorCount",
                    [] {
                        // The open descriptor's item count, after its version and class.
                        const LinkedFileEntry e = wellFormed();
                        // For "file.png" this is 66: 11 to the name's length, 4 for it, 18 for
                        // nine UTF-16 units with the NUL, 8 for type and creator, 8 for the data
                        // length, 1 flag, 4 for the version and 12 of the header before its count.
                        const size_t at =
                            11 + 4 + 2 * (e.fileName.size() + 1) + 8 + 8 + 1 + 4 + 4 + 4 + 4;
                        return entryWith(at, 0x7FFFFFFF);
                    },
                    goodPlaced, "2147483647 items"},
        HostileCase{"PlacedNotSoLD", goodList,
                    [] {
                        Bytes placed = placedLayerData("id");
                        placed[0] = 'x';
                        return placed;
                    },
                    "identifier is not 'soLD'"},
        HostileCase{"PlacedHugeDescriptorCount", goodList,
                    [] {
                        Bytes placed = placedLayerData("id");
                        // Offset 24: 8 for the identifier and version, 4 for the descriptor's
                        // version and 12 of its header before the count.
                        setBytes32(placed, 8 + 4 + 4 + 4 + 4, 0xFFFFFFFF);
                        return placed;
                    },
                    "4294967295 items"},
        HostileCase{"PlacedWithoutId", goodList,
                    [] {
                        descriptor_bytes::Bytes d;
                        // The descriptor is well formed but has no items, so parsing succeeds and
                        // the refusal comes from looking for the id.
                        d.tag("soLD").u32(4).u32(16).header("null", 0);
                        return d.data;
                    },
                    "no unique id"}),
    [](const testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

// Cut anywhere before the end of its data, an entry is refused; what comes
// after the data is not needed.
TEST(HostileSmartObjects, EveryCutBeforeTheDataEndsIsRefused) {
    LinkedFileEntry e = wellFormed();
    // Version 4 writes nothing after the data, so the entry ends with its last data byte and every
    // shorter size loses something needed.
    e.version = 4;
    const Bytes entry = linkedFileEntry(e);
    for (size_t size = 0; size < entry.size(); ++size) {
        Bytes block;
        // The length states the cut size, so the entry fits its block exactly and the fault must
        // be found while reading its fields, not by the check on the block.
        put64(block, size);
        block.insert(block.end(), entry.begin(), entry.begin() + std::ptrdiff_t(size));
        Document doc;
        doc.globalBlocks = {{"lnk2", block}};
        const OpenDocument opened = open(doc);
        if (size == 0) {  // an empty length ends the list
            EXPECT_TRUE(psd::linkedFiles(*opened).empty());
            continue;
        }
        EXPECT_THROW(psd::linkedFiles(*opened), psd::Error) << size;
    }
}

// Cut anywhere, a placed-layer block is refused.
TEST(HostileSmartObjects, EveryCutOfAPlacedBlockIsRefused) {
    for (const auto& [key, whole] :
         {std::pair{"SoLd", placedLayerData("id")}, std::pair{"PlLd", placedLayer("id")}}) {
        // 'PlLd' is read as far as its id.
        const size_t needed = std::string(key) == "PlLd" ? 4 + 4 + 1 + 2 : whole.size();
        // The older block needs only 4 + 4 + 1 + 2 = 11 bytes, as nothing after the id is read;
        // longer cuts of it would be accepted. 'SoLd' is tried at every length, so its descriptor
        // must be read to the end even though the id comes first.
        for (size_t size = 0; size < needed; ++size) {
            Document doc;
            doc.layers = {smartLayer(
                "placed", {{key, Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(size))}})};
            // Kept outside the EXPECT_THROW, so an error on opening is not counted as the expected
            // refusal.
            const OpenDocument opened = open(doc);
            EXPECT_THROW(psd::smartObjectOf(*opened, opened.layer("placed")), psd::Error)
                << key << " cut to " << size;
        }
    }
}

}  // namespace
