#pragma once

// Small TrueType files put together table by table, for the font inspector's
// tests and the seeds of its fuzzer. Only what the inspector reads is real:
// the offset table, the directory, "head", "name" and "OS/2".

#include <cstdint>
#include <string>
#include <vector>

namespace sfnt {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint32_t kHeadMagic = 0x5F0F3CF5;

inline void put16(Bytes& out, std::uint32_t value) {
    out.push_back(std::uint8_t(value >> 8));
    out.push_back(std::uint8_t(value));
}

inline void put32(Bytes& out, std::uint32_t value) {
    put16(out, value >> 16);
    put16(out, value & 0xFFFF);
}

inline void set16(Bytes& out, std::size_t at, std::uint32_t value) {
    out[at] = std::uint8_t(value >> 8);
    out[at + 1] = std::uint8_t(value);
}

inline void set32(Bytes& out, std::size_t at, std::uint32_t value) {
    set16(out, at, value >> 16);
    set16(out, at + 2, value & 0xFFFF);
}

// Text as big-endian UTF-16 code units.
inline Bytes utf16be(const std::u16string& text) {
    Bytes out;
    for (char16_t unit : text)
        put16(out, unit);
    return out;
}

inline Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

struct Table {
    std::string tag;  // four characters
    Bytes data;
};

struct Name {
    std::uint16_t platformID;
    std::uint16_t encodingID;
    std::uint16_t languageID;
    std::uint16_t nameID;
    Bytes text;
};

// A Windows-platform (3, 1) name.
inline Name windowsName(std::uint16_t nameID, const std::u16string& text,
                        std::uint16_t language = 0x0409) {
    return {3, 1, language, nameID, utf16be(text)};
}

// A Macintosh-platform (1, 0) name.
inline Name macName(std::uint16_t nameID, const std::string& text) {
    return {1, 0, 0, nameID, bytesOf(text)};
}

inline Table head(std::uint32_t magic = kHeadMagic) {
    Bytes data(54, 0);
    set32(data, 0, 0x00010000);  // version
    set32(data, 12, magic);
    set16(data, 18, 1000);  // units per em
    return {"head", data};
}

// Format 0; the strings follow the records in record order.
inline Table name(const std::vector<Name>& names) {
    Bytes data;
    put16(data, 0);
    put16(data, std::uint32_t(names.size()));
    put16(data, std::uint32_t(6 + 12 * names.size()));
    std::uint32_t offset = 0;
    for (const Name& n : names) {
        put16(data, n.platformID);
        put16(data, n.encodingID);
        put16(data, n.languageID);
        put16(data, n.nameID);
        put16(data, std::uint32_t(n.text.size()));
        put16(data, offset);
        offset += std::uint32_t(n.text.size());
    }
    for (const Name& n : names)
        data.insert(data.end(), n.text.begin(), n.text.end());
    return {"name", data};
}

// Version 4 (96 bytes); fsSelection at 62.
inline Table os2(std::uint16_t fsSelection) {
    Bytes data(96, 0);
    set16(data, 0, 4);
    set16(data, 62, fsSelection);
    return {"OS/2", data};
}

// The file: offset table, directory in the order given, then the tables in
// the same order, each starting on a 4-byte boundary.
inline Bytes build(const std::vector<Table>& tables) {
    Bytes out;
    put32(out, 0x00010000);
    put16(out, std::uint32_t(tables.size()));
    std::uint32_t power = 1, log2 = 0;
    while (power * 2 <= tables.size()) {
        power *= 2;
        ++log2;
    }
    put16(out, power * 16);
    put16(out, log2);
    put16(out, std::uint32_t(tables.size()) * 16 - power * 16);
    std::uint32_t offset = std::uint32_t(12 + 16 * tables.size());
    for (const Table& table : tables) {
        out.insert(out.end(), table.tag.begin(), table.tag.end());
        put32(out, 0);  // checksum, not read
        put32(out, offset);
        put32(out, std::uint32_t(table.data.size()));
        offset += (std::uint32_t(table.data.size()) + 3) & ~3u;
    }
    for (const Table& table : tables) {
        out.insert(out.end(), table.data.begin(), table.data.end());
        out.resize((out.size() + 3) & ~std::size_t(3), 0);
    }
    return out;
}

// A complete small font: head, names 0 to 7 on the Windows platform, OS/2.
inline Bytes basicFont(std::uint16_t fsSelection = 0) {
    std::vector<Name> names;
    const std::u16string texts[] = {u"(c) nobody",    u"Probe",       u"Regular",       u"Probe 1",
                                    u"Probe Regular", u"Version 1.0", u"Probe-Regular", u""};
    for (std::uint16_t id = 0; id < 8; ++id)
        names.push_back(windowsName(id, texts[id]));
    return build({os2(fsSelection), head(), name(names)});
}

}  // namespace sfnt
