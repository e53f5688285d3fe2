#include "extras/font_tables.h"

#include <cstring>

namespace {

constexpr std::uint32_t kHeadMagic = 0x5F0F3CF5;
constexpr std::uint32_t kOffsetTableSize = 12;
constexpr std::uint32_t kDirectoryEntrySize = 16;
constexpr std::uint32_t kHeadSize = 54;
constexpr std::uint32_t kHeadMagicOffset = 12;
constexpr std::uint32_t kNameHeaderSize = 6;
constexpr std::uint32_t kNameRecordSize = 12;

std::uint16_t load16(const std::uint8_t* p) {
    std::uint16_t raw;
    std::memcpy(&raw, p, sizeof raw);
    return FromBigEndian16(raw);
}

std::uint32_t load32(const std::uint8_t* p) {
    std::uint32_t raw;
    std::memcpy(&raw, p, sizeof raw);
    return FromBigEndian32(raw);
}

struct DirectoryEntry {
    std::array<char, 4> tag;
    std::uint32_t offset;

    bool is(const char (&name)[5]) const { return std::memcmp(tag.data(), name, 4) == 0; }
};

// Windows-1252 at 0x80..0x9F; the five unassigned bytes keep their own code
// point, as Windows maps them.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString fromUtf16BigEndian(QByteArrayView bytes) {
    QString text(bytes.size() / 2, Qt::Uninitialized);
    QChar* out = text.data();
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = QChar(char16_t(p[2 * i] << 8 | p[2 * i + 1]));
    return text;
}

QString fromWindows1252(QByteArrayView bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = std::uint8_t(bytes[i]);
        out[i] = QChar(byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : byte);
    }
    return text;
}

// Replaces the name records and strings with the table's. A read that fails
// keeps the records read before it, each with an empty string, or the strings
// read before it: records and strings stay parallel.
bool readNameTable(FontSource& source, std::uint32_t tableOffset, FontTables& tables) {
    std::uint8_t header[kNameHeaderSize];
    if (!source.readAt(tableOffset, header, sizeof header))
        return false;
    const std::uint16_t count = load16(header + 2);
    const std::uint16_t storage = load16(header + 4);

    std::vector<NameRecord> records;
    records.reserve(count);
    bool complete = true;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t raw[kNameRecordSize];
        if (!source.readAt(std::uint64_t(tableOffset) + kNameHeaderSize + i * kNameRecordSize, raw,
                           sizeof raw)) {
            complete = false;
            break;
        }
        records.push_back({load16(raw), load16(raw + 2), load16(raw + 4), load16(raw + 6),
                           load16(raw + 8), load16(raw + 10)});
    }
    tables.nameRecords = std::move(records);
    tables.nameStrings = QStringList(tables.nameRecords.size());
    if (!complete)
        return false;

    std::uint64_t textBytes = 0;
    QByteArray bytes;
    for (size_t i = 0; i < tables.nameRecords.size(); ++i) {
        const NameRecord& record = tables.nameRecords[i];
        if (record.length == 0)
            continue;
        textBytes += record.length;
        if (textBytes > kMaxNameTextBytes)
            return false;
        bytes.resize(record.length);
        if (!source.readAt(std::uint64_t(tableOffset) + storage + record.offset, bytes.data(),
                           record.length))
            return false;
        tables.nameStrings[qsizetype(i)] = DecodeNameString(record.platformID, bytes);
    }
    return true;
}

bool readOS2Table(FontSource& source, std::uint32_t tableOffset, FontTables& tables) {
    OS2Record record;
    if (!source.readAt(tableOffset, record.bytes.data(), OS2Record::kSize))
        return false;
    record.fsSelection = load16(record.bytes.data() + OS2Record::kFsSelectionOffset);
    tables.os2 = record;
    return true;
}

}  // namespace

FontFileSource::FontFileSource(const QString& path) : file_(path) {
    (void)file_.open(QIODevice::ReadOnly);
}

bool FontFileSource::readAt(std::uint64_t offset, void* out, std::uint32_t length) {
    if (!file_.isOpen())
        return false;
    const qint64 size = file_.size();
    if (offset > std::uint64_t(size) || length > std::uint64_t(size) - offset)
        return false;
    if (!file_.seek(qint64(offset)))
        return false;
    return file_.read(static_cast<char*>(out), length) == qint64(length);
}

bool FontMemorySource::readAt(std::uint64_t offset, void* out, std::uint32_t length) {
    const auto size = std::uint64_t(bytes_.size());
    if (offset > size || length > size - offset)
        return false;
    if (length > 0)
        std::memcpy(out, bytes_.data() + offset, length);
    return true;
}

bool ReadFontTables(FontSource& source, FontTables& tables) {
    std::uint8_t offsetTable[kOffsetTableSize];
    if (!source.readAt(0, offsetTable, sizeof offsetTable))
        return false;
    const std::uint16_t tableCount = load16(offsetTable + 4);

    std::vector<std::uint8_t> rawDirectory(std::size_t(tableCount) * kDirectoryEntrySize);
    if (!source.readAt(kOffsetTableSize, rawDirectory.data(), std::uint32_t(rawDirectory.size())))
        return false;
    std::vector<DirectoryEntry> directory(tableCount);
    for (std::size_t i = 0; i < directory.size(); ++i) {
        const std::uint8_t* raw = rawDirectory.data() + i * kDirectoryEntrySize;
        std::memcpy(directory[i].tag.data(), raw, 4);
        directory[i].offset = load32(raw + 8);
    }

    for (const DirectoryEntry& entry : directory) {
        if (!entry.is("head"))
            continue;
        std::uint8_t head[kHeadSize];
        if (!source.readAt(entry.offset, head, sizeof head))
            return false;
        tables.valid = load32(head + kHeadMagicOffset) == kHeadMagic;
        break;
    }
    if (!tables.valid)
        return false;

    for (const DirectoryEntry& entry : directory) {
        if (entry.is("name") && !readNameTable(source, entry.offset, tables))
            return false;
        if (entry.is("OS/2") && !readOS2Table(source, entry.offset, tables))
            return false;
    }
    return true;
}

QString DecodeNameString(std::uint16_t platformID, QByteArrayView bytes) {
    constexpr std::uint16_t kUnicode = 0, kWindows = 3;
    if (platformID == kUnicode || platformID == kWindows || (!bytes.empty() && bytes[0] == 0))
        return fromUtf16BigEndian(bytes);
    return fromWindows1252(bytes);
}

QString GetNameString(const FontTables& tables, std::uint16_t nameID, std::uint32_t localeId) {
    constexpr std::uint16_t kWindows = 3;
    QString result;
    for (std::size_t i = 0; i < tables.nameRecords.size(); ++i) {
        const NameRecord& record = tables.nameRecords[i];
        if (record.nameID != nameID)
            continue;
        const QString& text = tables.nameStrings.at(qsizetype(i));
        if (record.platformID == kWindows) {
            result = text;
            if (record.languageID == localeId)
                break;
        } else if (result.isEmpty()) {
            result = text;
        }
    }
    return result;
}
