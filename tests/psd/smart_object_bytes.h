// The blocks of smart objects built byte by byte, as the editor stores them:
// a layer's placed-layer blocks ('SoLd' or 'SoLE', and the older 'PlLd') and
// the document's list of linked files ('lnk2', 'lnkE', ...). For the reader's
// tests and the fuzzer's seeds.
#pragma once

#include "tests/psd/descriptor_bytes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace smart_object_bytes {

using descriptor_bytes::Bytes;

// 'SoLd' or 'SoLE': 'soLD', a version, then a descriptor naming the file by
// its unique id ('Idnt', stored with a NUL) and the placement by another.
inline std::vector<uint8_t> placedLayerData(const std::string& uniqueId) {
    const std::u16string id(uniqueId.begin(), uniqueId.end());  // ASCII
    Bytes d;
    d.tag("soLD").u32(4).u32(16).header("null", 3);
    d.key("Idnt").tag("TEXT").unicode(id + u'\0');
    d.key("placed").tag("TEXT").unicode(u"placement-" + id + u'\0');
    d.key("PgNm").tag("long").u32(1);
    return d.data;
}

// 'PlLd': 'plcL', a version, the unique id as a Pascal string, page, pages,
// anti-aliasing, type, the transform's four corners and a warp descriptor.
inline std::vector<uint8_t> placedLayer(const std::string& uniqueId) {
    Bytes d;
    d.tag("plcL").u32(3).u8(uint8_t(uniqueId.size()));
    d.data.insert(d.data.end(), uniqueId.begin(), uniqueId.end());
    d.u32(1).u32(1).u32(16).u32(2);
    for (double v : {0.0, 0.0, 2.0, 0.0, 2.0, 2.0, 0.0, 2.0})
        d.f64(v);
    d.u32(0).u32(16).header("warp", 0);
    return d.data;
}

struct LinkedFileEntry {
    std::string kind = "liFD";  // 'liFD' embedded, 'liFE' external, 'liFA' alias
    uint32_t version = 7;
    std::string uniqueId;
    std::u16string fileName;  // stored with a NUL, as the editor stores it
    std::string fileType = "png ";
    std::string creator = "8BIM";
    std::vector<uint8_t> data;  // an embedded file's bytes
    // The length the entry claims for its data; none: data's own.
    std::optional<uint64_t> claimedLength;
    // An external file's place and size as last seen.
    std::u16string fullPath, relativePath;
    uint64_t externalSize = 0;
};

// One entry, without the length before it; what follows the data (child id,
// modification time, lock) is written as versions 5 to 7 have it.
inline std::vector<uint8_t> linkedFileEntry(const LinkedFileEntry& e) {
    Bytes d;
    d.tag(e.kind.c_str()).u32(e.version).u8(uint8_t(e.uniqueId.size()));
    d.data.insert(d.data.end(), e.uniqueId.begin(), e.uniqueId.end());
    d.unicode(e.fileName + u'\0').tag(e.fileType.c_str()).tag(e.creator.c_str());
    const uint64_t length = e.claimedLength.value_or(e.data.size());
    d.u32(uint32_t(length >> 32)).u32(uint32_t(length));
    d.u8(1).u32(16).header("null", 1).key("compInfo").tag("long").u32(0);  // how it opens
    if (e.kind == "liFE") {
        d.u32(16).header("ExternalFileLink", 4);
        d.key("descVersion").tag("long").u32(2);
        d.key("Nm  ").tag("TEXT").unicode(e.fileName + u'\0');
        d.key("fullPath").tag("TEXT").unicode(e.fullPath + u'\0');
        d.key("relPath").tag("TEXT").unicode(e.relativePath + u'\0');
        if (e.version > 3)
            d.u32(2024).u8(5).u8(17).u8(12).u8(30).f64(15.25);  // when it was last seen
        d.u32(uint32_t(e.externalSize >> 32)).u32(uint32_t(e.externalSize));
    } else if (e.kind == "liFA") {
        d.u32(0).u32(0);
    }
    d.data.insert(d.data.end(), e.data.begin(), e.data.end());
    if (e.version >= 5)
        d.unicode(u"child");
    if (e.version >= 6)
        d.f64(1.5e9);
    if (e.version >= 7)
        d.u8(0);
    return d.data;
}

// A block of entries, each after its 8-byte length and padded to 4 bytes.
inline std::vector<uint8_t> linkedFiles(const std::vector<LinkedFileEntry>& entries) {
    Bytes d;
    for (const LinkedFileEntry& e : entries) {
        const std::vector<uint8_t> entry = linkedFileEntry(e);
        d.u32(0).u32(uint32_t(entry.size()));
        d.data.insert(d.data.end(), entry.begin(), entry.end());
        d.data.insert(d.data.end(), (4 - entry.size() % 4) % 4, 0);
    }
    return d.data;
}

}  // namespace smart_object_bytes
