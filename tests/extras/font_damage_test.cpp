// Damaged fonts: a real font cut at every table boundary must end as a read
// that stops at the cut: nothing before a whole "head", then every table of
// the directory up to the first one the cut reaches into, from memory and
// through the component's file alike.
#include "extras/font_tables.h"
#include "extras/windows_locale.h"
#include "tests/extras/font_fixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <set>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Entry {
    std::string tag;
    std::uint32_t offset;
    std::uint32_t length;
};

std::uint32_t be(const Bytes& b, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i)
        value = value << 8 | b.at(at + i);
    return value;
}

std::vector<Entry> directoryOf(const Bytes& font) {
    std::vector<Entry> entries;
    const std::uint32_t count = be(font, 4, 2);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = 12 + 16 * i;
        entries.push_back({std::string(font.begin() + at, font.begin() + at + 4),
                           be(font, at + 8, 4), be(font, at + 12, 4)});
    }
    return entries;
}

// What a read of the font cut at `cut` keeps: the whole file's tables as far as
// the read gets, and whether it got through. Each table is whole or absent at a
// boundary; "head" needs 54 bytes, "OS/2" 86, "name" its whole length.
struct Expected {
    FontTables tables;
    bool complete = false;
};

Expected expectedAtCut(const Bytes& font, const FontTables& whole, std::size_t cut) {
    Expected expected;
    const std::vector<Entry> directory = directoryOf(font);
    if (cut < 12 + 16 * directory.size())
        return expected;
    for (const Entry& entry : directory) {
        if (entry.tag != "head")
            continue;
        if (entry.offset + 54 > cut)
            return expected;
        expected.tables.valid = whole.valid;
        break;
    }
    for (const Entry& entry : directory) {
        if (entry.tag == "name") {
            if (entry.offset + entry.length > cut)
                return expected;
            expected.tables.nameRecords = whole.nameRecords;
            expected.tables.nameStrings = whole.nameStrings;
        } else if (entry.tag == "OS/2") {
            if (entry.offset + OS2Record::kSize > cut)
                return expected;
            expected.tables.os2 = whole.os2;
        }
    }
    expected.complete = true;
    return expected;
}

std::set<std::size_t> boundariesOf(const Bytes& font) {
    const std::vector<Entry> directory = directoryOf(font);
    std::set<std::size_t> cuts{0, 12, 12 + 16 * directory.size()};
    for (const Entry& entry : directory) {
        cuts.insert(entry.offset);
        cuts.insert(entry.offset + entry.length);
    }
    std::erase_if(cuts, [&](std::size_t cut) { return cut >= font.size(); });
    return cuts;
}

Bytes readFile(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray bytes = file.readAll();
    return Bytes(bytes.begin(), bytes.end());
}

TEST(FontDamage, CutAtEveryTableBoundary) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::uint32_t locale = GetSystemDefaultLCID();
    for (const QString& source : {kProbeFont, kDejaVuSans}) {
        const Bytes font = readFile(source);
        FontTables whole;
        {
            ExactBytes exact(font);
            FontMemorySource memory(exact.view());
            ASSERT_TRUE(ReadFontTables(memory, whole));
        }
        const std::set<std::size_t> cuts = boundariesOf(font);
        ASSERT_GT(cuts.size(), 5u);
        for (const std::size_t cut : cuts) {
            SCOPED_TRACE(source.toStdString() + " cut at " + std::to_string(cut));
            const Bytes damaged(font.begin(), font.begin() + std::ptrdiff_t(cut));
            const auto [expected, complete] = expectedAtCut(font, whole, cut);

            FontTables fromMemory;
            ExactBytes exact(damaged);
            FontMemorySource memory(exact.view());
            EXPECT_EQ(ReadFontTables(memory, fromMemory), complete);
            EXPECT_TRUE(fromMemory == expected)
                << "valid " << fromMemory.valid << ", " << fromMemory.nameRecords.size()
                << " records, fsSelection " << fromMemory.os2.fsSelection;

            const QString path = dir.filePath(QStringLiteral("cut-%1.ttf").arg(cut));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(reinterpret_cast<const char*>(damaged.data()), qint64(damaged.size()));
            file.close();
            CFontPreview preview;
            preview.setFontFile(path);
            EXPECT_EQ(preview.ValidTrueTypeFile(), expected.valid);
            const QStringList names = NamesOf(preview);
            for (std::uint16_t id = 0; id < 8; ++id)
                EXPECT_EQ(names[id], GetNameString(expected, id, locale)) << "name " << id;
            EXPECT_EQ(preview.Bold(), IsBitSet(expected.os2.fsSelection, FsSelection::Bold));
            EXPECT_EQ(preview.Italic(), IsBitSet(expected.os2.fsSelection, FsSelection::Italic));
        }
    }
}

}  // namespace
