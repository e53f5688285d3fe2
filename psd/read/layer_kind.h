// What a layer is, from the tagged blocks of its record: one kind each.
//
//   switch (psd::kindOf(*doc, layer)) { case psd::LayerKind::Text: ... }
//   std::optional<psd::LayerKind> only = psd::parseLayerKind("smartObject");
#pragma once

#include <optional>
#include <string_view>

namespace psd {

class Document;
struct LayerNode;

enum class LayerKind { Pixel, Group, Artboard, Text, Shape, SmartObject, Fill, Adjustment };

// The kind's name in the manifest: "pixel", "group", "artboard", "text",
// "shape", "smartObject", "fill", "adjustment".
std::string_view layerKindName(LayerKind kind);
// The kind of that name, exactly as layerKindName gives it; none otherwise.
std::optional<LayerKind> parseLayerKind(std::string_view name);

// A group is an artboard when it holds an artboard block, else a group; of
// the others, in this order: a type block makes text, a placed-layer block a
// smart object, a fill block (or the stroked shape's 'vscg', which holds its
// fill) a shape when it has a vector outline or stroke and a fill when not,
// an adjustment block an adjustment; the rest are pixels, as is the merged
// image that stands in for a document without layers. Reads no block's
// contents. Throws psd::Error for a layer of another document.
LayerKind kindOf(const Document& doc, const LayerNode& layer);

// The keys that make a group an artboard ('artb', 'artd', 'abdd'), and those
// of a vector mask ('vmsk', 'vsms').
bool isArtboardKey(std::string_view key);
bool isVectorMaskKey(std::string_view key);

}  // namespace psd
