// The files smart objects place: embedded in the document or linked from
// outside it, listed once for the whole document ('lnk2', 'lnk3', 'lnkD',
// 'lnkE' among its global blocks), each named by a unique id that the
// smart-object layers placing it give ('SoLd', 'SoLE', or 'PlLd' before them).
//
//   for (const psd::LinkedFile& file : psd::linkedFiles(*doc))
//       if (file.embedded())   // its bytes, in place
//           write(doc->data().bytes + file.data.offset, file.data.length);
//   if (auto placed = psd::smartObjectOf(*doc, layer); placed && placed->file) ...
//
// Read on the first ask (from any thread), never copying a file's bytes;
// damaged data throws psd::Error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace psd {

class Document;
struct LayerNode;

enum class LinkedFileKind {
    Embedded,  // 'liFD': the file's bytes are in the document
    External,  // 'liFE': a file outside it, by path
    Alias,     // 'liFA': a file outside it, by an alias the engine does not read
};

// Where some of the document's bytes lie (Document::data().bytes).
struct ByteRange {
    uint64_t offset = 0;
    uint64_t length = 0;
};

struct LinkedFile {
    LinkedFileKind kind = LinkedFileKind::Embedded;
    uint32_t version = 0;  // of the entry's layout, 1..7
    std::string uniqueId;
    std::string fileName;  // UTF-8, as the file was named when placed
    std::string fileType;  // four characters as stored ("png ", "8BPS"), or NULs
    std::string creator;   // four characters as stored, or NULs
    // The file's size: of the bytes the document holds for an embedded one,
    // as last seen for an external one, 0 for an alias.
    uint64_t size = 0;
    // The file's bytes as the document holds them: the whole of an embedded
    // file; empty for the others, unless the editor kept a copy.
    ByteRange data;
    // An external file's place, as stored: a URL ("file:///...") and a path
    // relative to the document; either may be empty.
    std::string fullPath;
    std::string relativePath;
    // The descriptors the entry keeps: how the file is opened, and where an
    // external one lies (readVersionedDescriptor reads them); empty: none.
    ByteRange openDescriptor;
    ByteRange linkDescriptor;

    bool embedded() const { return kind == LinkedFileKind::Embedded; }
};

// Every linked file of the document, in the order stored. Throws psd::Error
// on a damaged entry, naming the file where the entry names one (a file
// whose bytes run past its entry among them). The list lives as long as the
// document.
const std::vector<LinkedFile>& linkedFiles(const Document& doc);

struct SmartObjectRef {
    std::string uniqueId;              // of the file it places
    const LinkedFile* file = nullptr;  // that file in linkedFiles(); null when none has the id
};

// What a smart-object layer places; none for a layer of any other kind.
// Throws psd::Error on a damaged placed-layer block or linked-file list.
std::optional<SmartObjectRef> smartObjectOf(const Document& doc, const LayerNode& layer);

}  // namespace psd
