// The font inspector's table reader and name choice on small fonts put
// together table by table, read from memory as the fuzzer reads them.
#include "extras/font_tables.h"
#include "tests/extras/font_fixture.h"
#include "tests/support/sfnt_builder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using sfnt::Bytes;

bool read(const Bytes& bytes, FontTables& tables) {
    ExactBytes exact(bytes);
    FontMemorySource source(exact.view());
    return ReadFontTables(source, tables);
}

FontTables readFresh(const Bytes& bytes) {
    FontTables tables;
    (void)read(bytes, tables);
    return tables;
}

TEST(FontTables, BigEndianConversionsAndBits) {
    const std::uint8_t raw16[] = {0x12, 0x34};
    const std::uint8_t raw32[] = {0x5F, 0x0F, 0x3C, 0xF5};
    std::uint16_t value16;
    std::uint32_t value32;
    std::memcpy(&value16, raw16, 2);
    std::memcpy(&value32, raw32, 4);
    EXPECT_EQ(FromBigEndian16(value16), 0x1234);
    EXPECT_EQ(FromBigEndian32(value32), 0x5F0F3CF5u);

    struct Case {
        std::uint16_t value;
        int bit;
        bool set;
    };
    const Case cases[] = {
        {0xFFFF, -1, false}, {0xFFFF, 16, false}, {0x0001, 0, true}, {0x0001, 1, false},
        {0x8000, 15, true},  {0x7FFF, 15, false}, {0x0020, 5, true}, {0x0021, 4, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsBitSet(c.value, c.bit), c.set) << c.value << " bit " << c.bit;
}

// Only "head" with the magic number makes a file valid; the tables behind a
// wrong one are not read, and the tag comparison is exact.
TEST(FontTables, ValidityAndTags) {
    struct Case {
        const char* what;
        std::vector<sfnt::Table> tables;
        bool valid;
        bool namesRead;
        bool os2Read;
    };
    const auto names = sfnt::name({sfnt::windowsName(1, u"Probe")});
    auto upperHead = sfnt::head();
    upperHead.tag = "HEAD";
    auto capitalName = names;
    capitalName.tag = "Name";
    auto lowerOs2 = sfnt::os2(0x0021);
    lowerOs2.tag = "os/2";
    const Case cases[] = {
        {"good", {sfnt::head(), names, sfnt::os2(0x21)}, true, true, true},
        {"magic byte-swapped",
         {sfnt::head(0xF53C0F5F), names, sfnt::os2(0x21)},
         false,
         false,
         false},
        {"magic zero", {sfnt::head(0), names, sfnt::os2(0x21)}, false, false, false},
        {"no head", {names, sfnt::os2(0x21)}, false, false, false},
        {"HEAD", {upperHead, names, sfnt::os2(0x21)}, false, false, false},
        {"Name", {sfnt::head(), capitalName, sfnt::os2(0x21)}, true, false, true},
        {"os/2", {sfnt::head(), names, lowerOs2}, true, true, false},
        // The first "head" decides.
        {"second head good", {sfnt::head(1), sfnt::head(), names}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FontTables tables;
        EXPECT_EQ(read(sfnt::build(c.tables), tables), c.valid);
        EXPECT_EQ(tables.valid, c.valid);
        EXPECT_EQ(GetNameString(tables, 1, 0x0409), c.namesRead ? "Probe" : "");
        EXPECT_EQ(tables.os2.fsSelection, c.os2Read ? 0x21 : 0);
    }
}

// A wrong magic number clears the flag a previous file set, and nothing
// else of the new file is read.
TEST(FontTables, WrongMagicAfterAGoodFile) {
    FontTables tables;
    ASSERT_TRUE(read(sfnt::basicFont(0x21), tables));
    EXPECT_FALSE(read(sfnt::build({sfnt::head(7), sfnt::os2(0), sfnt::name({})}), tables));
    EXPECT_FALSE(tables.valid);
    EXPECT_EQ(tables.os2.fsSelection, 0x21);
    EXPECT_EQ(GetNameString(tables, 1, 0x0409), "Probe");
}

TEST(FontTables, NameChoice) {
    using sfnt::macName;
    using sfnt::windowsName;
    struct Case {
        const char* what;
        std::vector<sfnt::Name> names;
        std::uint32_t locale;
        QString family;
    };
    const Case cases[] = {
        {"the system's language wins though another comes later",
         {windowsName(1, u"Deutsch", 0x0407), windowsName(1, u"English", 0x0409),
          windowsName(1, u"Francais", 0x040C)},
         0x0409,
         "English"},
        {"no language matches: the later one",
         {windowsName(1, u"Deutsch", 0x0407), windowsName(1, u"Francais", 0x040C)},
         0x0409,
         "Francais"},
        {"only Macintosh records: the first non-empty",
         {macName(1, ""), macName(1, "First"), macName(1, "Second")},
         0x0409,
         "First"},
        {"Macintosh before Windows: the Windows one",
         {macName(1, "Mac"), windowsName(1, u"Windows", 0x0407)},
         0x0409,
         "Windows"},
        {"other name IDs are skipped",
         {windowsName(2, u"Bold"), windowsName(4, u"Full")},
         0x0409,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FontTables tables = readFresh(sfnt::build({sfnt::head(), sfnt::name(c.names)}));
        EXPECT_EQ(GetNameString(tables, 1, c.locale), c.family);
    }
    // Without any name table there is nothing to choose from.
    EXPECT_EQ(GetNameString(readFresh(sfnt::build({sfnt::head()})), 1, 0x0409), "");
}

// Unicode and Windows strings are UTF-16BE whatever their first byte; the
// others are Windows-1252, or UTF-16BE when the first byte is 0.
TEST(FontTables, NameStringDecoding) {
    struct Case {
        const char* what;
        sfnt::Name name;
        QString text;
    };
    const Case cases[] = {
        {"Chinese", sfnt::windowsName(1, u"\u6587\u6CC9\u9A7F", 0x0804),
         QString::fromUtf16(u"\u6587\u6CC9\u9A7F")},
        {"Greek", sfnt::windowsName(1, u"\u0391\u03B8\u03AE\u03BD\u03B1"),
         QString::fromUtf16(u"\u0391\u03B8\u03AE\u03BD\u03B1")},
        {"Cyrillic", sfnt::windowsName(1, u"\u041C\u043E\u0441\u043A\u0432\u0430"),
         QString::fromUtf16(u"\u041C\u043E\u0441\u043A\u0432\u0430")},
        {"outside the BMP", sfnt::windowsName(1, u"\U0001F3A8 Art"),
         QString::fromUtf16(u"\U0001F3A8 Art")},
        {"Unicode platform", {0, 3, 0, 1, sfnt::utf16be(u"\u00C9t\u00E9")}, "\u00C9t\u00E9"},
        {"Macintosh, Windows-1252",
         {1, 0, 0, 1, {'C', 'a', 'f', 0xE9, ' ', 0x80, 0x99, 0x81}},
         QString::fromUtf16(u"Caf\u00E9 \u20AC\u2122\u0081")},
        {"Macintosh, first byte 0",
         {1, 0, 0, 1, sfnt::utf16be(u"\u00E9\u4E2D")},
         QString::fromUtf16(u"\u00E9\u4E2D")},
        {"ISO platform, first byte 0", {2, 1, 0, 1, sfnt::utf16be(u"Iso")}, "Iso"},
        {"odd length drops the last byte", {3, 1, 0x0409, 1, {0x00, 'A', 0x00}}, "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FontTables tables = readFresh(sfnt::build({sfnt::head(), sfnt::name({c.name})}));
        EXPECT_EQ(GetNameString(tables, 1, 0x0409), c.text);
    }
}

TEST(FontTables, StyleBits) {
    const FontTables tables = readFresh(sfnt::basicFont(0x0021));
    EXPECT_TRUE(IsBitSet(tables.os2.fsSelection, FsSelection::Bold));
    EXPECT_TRUE(IsBitSet(tables.os2.fsSelection, FsSelection::Italic));
    EXPECT_FALSE(IsBitSet(tables.os2.fsSelection, FsSelection::Underscore));
    EXPECT_FALSE(IsBitSet(tables.os2.fsSelection, FsSelection::Strikeout));
    const FontTables noOs2 = readFresh(sfnt::build({sfnt::head()}));
    EXPECT_EQ(noOs2.os2.fsSelection, 0);
}

// A name record pointing past the end stops the read there: the strings
// before it stay, records and strings stay parallel, the file stays valid.
TEST(FontTables, NameStringPastTheEnd) {
    sfnt::Table names = sfnt::name({sfnt::windowsName(1, u"Kept"), sfnt::windowsName(2, u"Lost"),
                                    sfnt::windowsName(4, u"Never")});
    const std::size_t secondOffset = 6 + 12 + 10;
    sfnt::set16(names.data, secondOffset, 0xFFF0);
    FontTables tables;
    EXPECT_FALSE(read(sfnt::build({sfnt::head(), names, sfnt::os2(0x21)}), tables));
    EXPECT_TRUE(tables.valid);
    ASSERT_EQ(tables.nameRecords.size(), 3u);
    ASSERT_EQ(tables.nameStrings.size(), 3);
    EXPECT_EQ(GetNameString(tables, 1, 0x0409), "Kept");
    EXPECT_EQ(GetNameString(tables, 2, 0x0409), "");
    EXPECT_EQ(GetNameString(tables, 4, 0x0409), "");
    EXPECT_EQ(tables.os2.fsSelection, 0) << "OS/2 comes after name in this directory";

    // A string-storage offset past the end does the same from the first string on.
    sfnt::Table farStorage = sfnt::name({sfnt::windowsName(1, u"Lost")});
    sfnt::set16(farStorage.data, 4, 0xFFFF);
    FontTables far;
    EXPECT_FALSE(read(sfnt::build({sfnt::head(), farStorage}), far));
    EXPECT_TRUE(far.valid);
    EXPECT_EQ(far.nameRecords.size(), 1u);
    EXPECT_EQ(GetNameString(far, 1, 0x0409), "");

    // More records than the file holds: those read stay, each with an empty string.
    sfnt::Table tooMany = sfnt::name({sfnt::windowsName(1, u"A")});
    sfnt::set16(tooMany.data, 2, 5000);
    FontTables many;
    EXPECT_FALSE(read(sfnt::build({sfnt::head(), tooMany}), many));
    EXPECT_EQ(many.nameRecords.size(), 1u);
    EXPECT_EQ(qsizetype(many.nameRecords.size()), many.nameStrings.size());
}

// Records may point at the same bytes any number of times; past a fixed
// amount of text the read stops instead of growing without bound.
TEST(FontTables, NameTextIsBounded) {
    sfnt::Name big{3, 1, 0x0409, 1, Bytes(0xFFFE, 'a')};
    const std::uint16_t count = 200;
    Bytes data;
    sfnt::put16(data, 0);
    sfnt::put16(data, count);
    sfnt::put16(data, 6 + 12 * count);
    for (std::uint16_t i = 0; i < count; ++i) {
        for (std::uint32_t field : {3u, 1u, 0x0409u, 1u, 0xFFFEu, 0u})
            sfnt::put16(data, field);
    }
    data.insert(data.end(), big.text.begin(), big.text.end());
    FontTables tables;
    EXPECT_FALSE(read(sfnt::build({sfnt::head(), {"name", data}}), tables));
    const std::size_t fitting = kMaxNameTextBytes / 0xFFFE;
    ASSERT_EQ(tables.nameStrings.size(), count);
    EXPECT_EQ(tables.nameStrings[qsizetype(fitting - 1)].size(), 0x7FFF);
    EXPECT_TRUE(tables.nameStrings[qsizetype(fitting)].isEmpty());
}

}  // namespace
