#pragma once

// What a layer holds beyond its pixels, for the manifest: a text layer's
// text and how it is set, a smart object's file. Read from the document's
// headers when the manifest is asked for; a damaged record fails itself
// alone, with its reason, and the layer is written all the same.

#include "psd/read/text_layer.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace psd {
class Document;
struct LayerNode;
}  // namespace psd

// The file a smart object places, embedded in the document or linked.
struct SmartObjectFacts {
    QString uniqueId;
    bool found = false;  // the document lists a file of that id
    QString fileName;    // as the file was named when placed
    QString fileType;    // four characters, as stored ("png ", "8BPS"); "" when none
    uint64_t size = 0;
    bool embedded = false;
    QString linkedPath;  // a linked file's path (or URL), as stored
    // Where an embedded file's bytes lie in the document.
    uint64_t offset = 0, length = 0;
};

struct LayerContents {
    std::optional<psd::TextLayer> text;
    std::optional<SmartObjectFacts> smartObject;
    // Why a record could not be read, as "text: reason"; each fails the layer's entry alone.
    QStringList problems;

    bool empty() const { return !text && !smartObject && problems.isEmpty(); }
};

// The contents of a text or smart-object layer; empty for any other.
LayerContents ContentsOf(const psd::Document& doc, const psd::LayerNode& node);
