#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QtEndian>

#include <array>
#include <cstdint>
#include <vector>

// What the font inspector reads of a TrueType file: the table directory, the
// "head" magic number, the "name" table and the OS/2 style bits. All numbers
// in the file are big-endian.

// Big-endian to host order.
inline std::uint16_t FromBigEndian16(std::uint16_t value) { return qFromBigEndian(value); }
inline std::uint32_t FromBigEndian32(std::uint32_t value) { return qFromBigEndian(value); }

// False for a bit number outside 0..15; otherwise whether that bit of value is set.
inline bool IsBitSet(std::uint16_t value, int bit) {
    return bit >= 0 && bit <= 15 && (value >> bit & 1) != 0;
}

// One entry of the "name" table, in the file's field order.
struct NameRecord {
    std::uint16_t platformID = 0;
    std::uint16_t encodingID = 0;
    std::uint16_t languageID = 0;
    std::uint16_t nameID = 0;
    std::uint16_t length = 0;
    std::uint16_t offset = 0;

    bool operator==(const NameRecord&) const = default;
};

// The first 86 bytes of the "OS/2" table as stored; only the style bits are used.
struct OS2Record {
    static constexpr int kSize = 86;
    static constexpr int kFsSelectionOffset = 62;
    std::array<std::uint8_t, kSize> bytes{};
    std::uint16_t fsSelection = 0;  // converted

    bool operator==(const OS2Record&) const = default;
};

// fsSelection bits.
namespace FsSelection {
inline constexpr int Italic = 0;
inline constexpr int Underscore = 1;
inline constexpr int Strikeout = 4;
inline constexpr int Bold = 5;
}  // namespace FsSelection

// Name IDs of the "name" table.
namespace NameId {
inline constexpr std::uint16_t Copyright = 0;
inline constexpr std::uint16_t Family = 1;
inline constexpr std::uint16_t SubFamily = 2;
inline constexpr std::uint16_t UniqueIdentifier = 3;
inline constexpr std::uint16_t FullName = 4;
inline constexpr std::uint16_t Version = 5;
inline constexpr std::uint16_t PostscriptName = 6;
inline constexpr std::uint16_t Trademark = 7;
}  // namespace NameId

// What a read keeps. A read replaces each part only when the file holds the
// table it comes from, so a read that stops early leaves the rest as it was.
struct FontTables {
    bool valid = false;  // "head" carries the magic number
    std::vector<NameRecord> nameRecords;
    OS2Record os2;
    QStringList nameStrings;  // parallel to nameRecords

    bool operator==(const FontTables&) const = default;
};

// Bytes at an offset, all or nothing, so no read reaches past the data.
class FontSource {
public:
    virtual ~FontSource() = default;
    // False, with out untouched or partly filled, when fewer than length bytes
    // lie at offset.
    virtual bool readAt(std::uint64_t offset, void* out, std::uint32_t length) = 0;
};

// A font file, opened for reading only.
class FontFileSource final : public FontSource {
public:
    explicit FontFileSource(const QString& path);
    bool isOpen() const { return file_.isOpen(); }
    bool readAt(std::uint64_t offset, void* out, std::uint32_t length) override;

private:
    QFile file_;
};

// A font held in memory.
class FontMemorySource final : public FontSource {
public:
    explicit FontMemorySource(QByteArrayView bytes) : bytes_(bytes) {}
    bool readAt(std::uint64_t offset, void* out, std::uint32_t length) override;

private:
    QByteArrayView bytes_;
};

// Name text past this many bytes in one table ends the read as a failed read
// would: records may point any number of times at the same bytes, and no real
// font holds more than a small part of it.
inline constexpr std::uint64_t kMaxNameTextBytes = 4 << 20;

// Reads the table directory, the "head" magic number and, when it is right,
// every "name" and "OS/2" table in directory order into tables. True when the
// file is valid and every table was read; a read that fails stops there and
// keeps what was read before it.
bool ReadFontTables(FontSource& source, FontTables& tables);

// The text of a name record's bytes: UTF-16BE on the Unicode and Windows
// platforms; on the others Windows-1252 byte by byte, or UTF-16BE when the
// first byte is 0.
QString DecodeNameString(std::uint16_t platformID, QByteArrayView bytes);

// The string for nameID: the Windows-platform string in language localeId;
// failing that, the last Windows-platform string; failing that, the first
// non-empty string of another platform; failing that, empty.
QString GetNameString(const FontTables& tables, std::uint16_t nameID, std::uint32_t localeId);
