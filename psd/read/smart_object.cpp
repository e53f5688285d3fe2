/*
 * Parses two kinds of tagged block and joins them by unique id: the document's global blocks give
 * a list of linked files, and a layer's own block gives the id it places. linkedFiles walks the
 * global blocks entry by entry on the first call and keeps the list in the document's cache, under
 * its mutex. smartObjectOf reads the layer's id, then searches that list. Stored file bytes and
 * descriptors are kept as offset and length, not copied, and malformed input throws.
 */
#include "psd/read/smart_object.h"

#include "psd/big_endian.h"
#include "psd/read/descriptor.h"
#include "psd/read/layer_kind.h"
#include "psd/read/records.h"
#include "psd/text_encoding.h"

#include <algorithm>
#include <mutex>

namespace psd {
namespace {

// A Mac Roman string after its length byte, unpadded.
std::string pascalString(ByteReader& in) {
    const uint8_t length = in.u8();
    in.need(length);
    std::string text = macRomanToUtf8(in.current(), length);
    in.skip(length);
    return text;
}

std::string unicodeString(ByteReader& in) {
    const uint32_t units = in.u32();
    // Widened to 64 bits before doubling: a stored count of 0x80000000 would wrap to 0 in 32 bits
    // and pass the check.
    if (uint64_t(units) * 2 > in.remaining())
        in.fail("a name of " + std::to_string(units) + " characters in " +
                std::to_string(in.remaining()) + " bytes");
    std::string text = utf16BigEndianToUtf8(in.current(), units);
    in.skip(uint64_t(units) * 2);
    // Only NULs at the end go; the skip above has already counted them, so the reader stands after
    // the whole stored string.
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

// A versioned descriptor read in place; `range` says where it lay.
Descriptor descriptorAt(ByteReader& in, ByteRange& range) {
    // Taken before the version word, so the range covers it too and can be given to
    // readVersionedDescriptor: 4 bytes of version and 96 of descriptor make a length of 100.
    const uint64_t start = in.filePosition();
    const uint32_t version = in.u32();
    if (version != 16)
        in.fail("descriptor version " + std::to_string(version) + ", expected 16");
    Descriptor d = readDescriptor(in);
    range = {start, in.filePosition() - start};
    return d;
}

std::string named(const LinkedFile& file) {
    return "linked file \"" + (file.fileName.empty() ? file.uniqueId : file.fileName) + "\"";
}

// The file's own bytes, which the entry must hold whole.
ByteRange storedBytes(ByteReader& entry, uint64_t length, const LinkedFile& file) {
    if (length > entry.remaining())
        throw Error(named(file) + ": " + std::to_string(length) + " bytes of data, " +
                    std::to_string(entry.remaining()) + " stored");
    const ByteRange range{entry.filePosition(), length};
    entry.skip(length);
    return range;
}

LinkedFileKind kindNamed(ByteReader& in) {
    const std::string kind = in.tag();
    if (kind == "liFD")
        return LinkedFileKind::Embedded;
    if (kind == "liFE")
        return LinkedFileKind::External;
    if (kind == "liFA")
        return LinkedFileKind::Alias;
    in.fail("unknown kind of linked file");
}

// What follows the stored bytes (a child id, times, a lock) is not read.
LinkedFile readEntry(ByteReader& entry) {
    LinkedFile file;
    file.kind = kindNamed(entry);
    file.version = entry.u32();
    if (file.version < 1 || file.version > 7)
        entry.fail("version " + std::to_string(file.version) + " of a linked file");
    // Id and name are read ahead of the data, because storedBytes puts them in its error message.
    file.uniqueId = pascalString(entry);
    file.fileName = unicodeString(entry);
    file.fileType = entry.tag();
    file.creator = entry.tag();
    // Stored ahead of the open descriptor, but the bytes it counts lie further on, at a place that
    // depends on the kind.
    const uint64_t dataLength = entry.u64();
    if (entry.u8() != 0)
        descriptorAt(entry, file.openDescriptor);
    switch (file.kind) {
    case LinkedFileKind::Embedded:
        file.data = storedBytes(entry, dataLength, file);
        file.size = dataLength;
        break;
    case LinkedFileKind::External: {
        const Descriptor link = descriptorAt(entry, file.linkDescriptor);
        file.fullPath = link.text("fullPath");
        file.relativePath = link.text("relPath");
        // The entry's version decides the fields: version 1 has a size and no bytes, 2 and 3 add
        // the bytes, and 4 up also has 16 bytes ahead of the size.
        if (file.version > 3)
            entry.skip(16);  // when it was last seen
        file.size = entry.u64();
        if (file.version >= 2)
            file.data = storedBytes(entry, dataLength, file);
        break;
    }
    case LinkedFileKind::Alias:
        entry.skip(8);
        break;
    }
    return file;
}

// Entries of an 8-byte length each, padded to 4 bytes.
void readBlock(const DocumentData& doc, const BlockRef& block, std::vector<LinkedFile>& files) {
    ByteReader in(doc.bytes + block.offset, block.length, "linked files", block.offset);
    while (in.remaining() >= 8) {
        const uint64_t length = in.u64();
        if (length == 0)
            break;  // filler after the last entry
        if (length > in.remaining())
            in.fail("an entry of " + std::to_string(length) + " bytes in " +
                    std::to_string(in.remaining()));
        // Each entry gets a reader of its own, so what readEntry leaves unread cannot shift the
        // next one. The length leaves out the padding: 10 gives (4 - 2) % 4 = 2 bytes to skip, 12
        // gives none. The last entry may lack its padding, hence the min.
        ByteReader entry = in.block(length, "linked file");
        in.skip(std::min<uint64_t>((4 - length % 4) % 4, in.remaining()));
        files.push_back(readEntry(entry));
    }
}

// The unique id a placed-layer block names: a descriptor's 'Idnt' after
// 'soLD' and a version, or, in the older form, a Pascal string after 'plcL'
// and a version.
std::string placedId(const DocumentData& doc, const BlockRef& block) {
    ByteReader in(doc.bytes + block.offset, block.length, "placed layer", block.offset);
    const std::string identifier = in.tag();
    in.skip(4);  // version
    if (block.key == "PlLd") {
        if (identifier != "plcL")
            in.fail("identifier is not 'plcL'");
        return pascalString(in);
    }
    if (identifier != "soLD")
        in.fail("identifier is not 'soLD'");
    return readVersionedDescriptor(in.current(), size_t(in.remaining())).text("Idnt");
}

const BlockRef* blockOf(const LayerRecord& record, std::string_view key) {
    for (const BlockRef& block : record.blocks)
        if (block.key == key)
            return &block;
    return nullptr;
}

}  // namespace

const std::vector<LinkedFile>& linkedFiles(const Document& doc) {
    static const std::vector<LinkedFile> kNone;
    const DocumentData& data = doc.data();
    if (!data.linkedFiles)
        return kNone;
    LinkedFileCache& cache = *data.linkedFiles;
    // Held through the parsing, so threads asking at once read the blocks once.
    std::lock_guard lock(cache.mutex);
    if (!cache.files) {
        std::vector<LinkedFile> files;
        for (const BlockRef& block : data.linkedFileBlocks)
            readBlock(data, block, files);
        // Set only when every block has been read: a throw leaves the cache null and the next call
        // parses again. Once set it is not replaced here, so the reference returned stays valid
        // after the lock is released.
        cache.files = std::make_shared<const std::vector<LinkedFile>>(std::move(files));
    }
    return *cache.files;
}

std::optional<SmartObjectRef> smartObjectOf(const Document& doc, const LayerNode& layer) {
    if (kindOf(doc, layer) != LayerKind::SmartObject)
        return std::nullopt;
    const DocumentData& data = doc.data();
    const LayerRecord& record = data.records[size_t(layer.recordIndex)];
    SmartObjectRef placed;
    // The current forms first; the older one where they name no file.
    for (const char* key : {"SoLd", "SoLE", "PlLd"}) {
        if (const BlockRef* block = blockOf(record, key))
            placed.uniqueId = placedId(data, *block);
        // A block that is present but has an empty id lets the next key be tried; a damaged one
        // throws from placedId and ends the search.
        if (!placed.uniqueId.empty())
            break;
    }
    if (placed.uniqueId.empty())
        throw Error("placed layer: no unique id of the file it places");
    // The first match wins when ids repeat. No match is not an error: file stays null. The pointer
    // leads into the cached list, so it lasts as long as that list.
    for (const LinkedFile& file : linkedFiles(doc))
        if (file.uniqueId == placed.uniqueId) {
            placed.file = &file;
            break;
        }
    return placed;
}

}  // namespace psd
