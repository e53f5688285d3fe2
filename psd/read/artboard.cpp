#include "psd/read/artboard.h"

#include "psd/errors.h"
#include "psd/format.h"
#include "psd/read/descriptor.h"
#include "psd/read/descriptor_color.h"
#include "psd/read/document.h"
#include "psd/read/layer_kind.h"

#include <cmath>
#include <string>

namespace psd {
namespace {

int32_t edge(const Descriptor& rect, const char* key) {
    const double v = rect.number(key, 0.0);
    if (!std::isfinite(v) || std::abs(v) > 1e9)
        throw Error(std::string("artboard: edge '") + key + "' out of range");
    return int32_t(std::lround(v));
}

// Compared as stored, a number of any type: a hostile one may not fit an integer.
ArtboardBackground kindOf(double stored) {
    for (const ArtboardBackground kind :
         {ArtboardBackground::White, ArtboardBackground::Black, ArtboardBackground::Colour})
        if (stored == double(kind))
            return kind;
    return ArtboardBackground::Transparent;
}

}  // namespace

Artboard parseArtboard(const uint8_t* data, size_t size) {
    Descriptor d = readVersionedDescriptor(data, size);
    const Descriptor& rect = requireObject(d, "artboardRect", "artboard");
    Artboard artboard;
    artboard.left = edge(rect, "Left");
    artboard.top = edge(rect, "Top ");
    artboard.right = edge(rect, "Rght");
    artboard.bottom = edge(rect, "Btom");
    // What the artboard's picture is rendered over: no larger than a document.
    if (int64_t(artboard.right) - artboard.left > kMaxPsbSide ||
        int64_t(artboard.bottom) - artboard.top > kMaxPsbSide)
        throw Error("artboard: a rectangle larger than a document can be");
    // The older record holds guides and a preset's name but no background;
    // the later one its kind and, for the editor's own colour, 'Clr '.
    if (!d.find("artboardBackgroundType"))
        return artboard;
    artboard.backgroundKind = kindOf(d.number("artboardBackgroundType", 0));
    switch (artboard.backgroundKind) {
    case ArtboardBackground::White:
        artboard.background = {1.0f, 1.0f, 1.0f};
        break;
    case ArtboardBackground::Black:
        artboard.background = {0.0f, 0.0f, 0.0f};
        break;
    case ArtboardBackground::Colour: {
        std::array<float, 3> rgb{};
        try {
            descriptorColor(requireObject(d, "Clr ", "artboard"), rgb.data());
            artboard.background = rgb;
        } catch (const Unsupported& e) {
            artboard.backgroundUnread = e.what();
        }
        break;
    }
    case ArtboardBackground::Transparent:
        break;
    }
    return artboard;
}

const BlockRef* artboardBlock(const LayerRecord& record) {
    for (const BlockRef& block : record.blocks)
        if (isArtboardKey(block.key))
            return &block;
    return nullptr;
}

std::optional<Artboard> artboardOf(const Document& doc, const LayerNode& layer) {
    const DocumentData& data = doc.data();
    if (!layer.isGroup || layer.recordIndex < 0 || size_t(layer.recordIndex) >= data.records.size())
        return std::nullopt;
    const BlockRef* block = artboardBlock(data.records[size_t(layer.recordIndex)]);
    if (!block)
        return std::nullopt;
    return parseArtboard(data.bytes + block->offset, size_t(block->length));
}

}  // namespace psd
