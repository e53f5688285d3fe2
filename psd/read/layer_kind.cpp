/*
 * Sorts a layer by the tagged blocks its record carries, looking at their keys alone. kindOf finds
 * the record through the layer's index, settles groups itself and hands the rest to kindOfLayer,
 * which runs a fixed series of key tests through holds, the first match winning. One table ties
 * kinds to names and serves the lookup in both directions. Nothing is kept between calls.
 */
#include "psd/read/layer_kind.h"

#include "psd/read/content_keys.h"
#include "psd/read/records.h"

#include <algorithm>
#include <array>
#include <utility>

namespace psd {
namespace {

// A kind added to the enum needs a row here and a larger count: without the row layerKindName
// falls through to "pixel" and parseLayerKind cannot find the name.
constexpr std::array<std::pair<LayerKind, std::string_view>, 8> kNames = {{
    {LayerKind::Pixel, "pixel"},
    {LayerKind::Group, "group"},
    {LayerKind::Artboard, "artboard"},
    {LayerKind::Text, "text"},
    {LayerKind::Shape, "shape"},
    {LayerKind::SmartObject, "smartObject"},
    {LayerKind::Fill, "fill"},
    {LayerKind::Adjustment, "adjustment"},
}};

bool holds(const LayerRecord& record, bool (*matches)(std::string_view)) {
    return std::any_of(record.blocks.begin(), record.blocks.end(),
                       [&](const BlockRef& block) { return matches(block.key); });
}

bool isTypeKey(std::string_view key) { return key == "TySh"; }

// 'PlLd' is the form before 'SoLd'; 'SoLE' places a file kept outside the document.
bool isPlacedLayerKey(std::string_view key) {
    return key == "SoLd" || key == "SoLE" || key == "PlLd";
}

// A fill drawn within a path is a shape: its outline, or its stroke and where
// the stroke came from, are kept beside the fill.
bool isOutlineKey(std::string_view key) {
    return isVectorMaskKey(key) || key == "vscg" || key == "vstk" || key == "vogk";
}

// contentKeyOf gives null for a key it does not know, which then counts as neither fill nor
// adjustment.
bool isContentKey(std::string_view key, ContentKind kind) {
    const ContentKey* known = contentKeyOf(key);
    return known && known->kind == kind;
}

// A shape drawn with a stroke keeps its fill in 'vscg' and has no fill block.
bool isFilling(std::string_view key) {
    return isContentKey(key, ContentKind::Fill) || key == "vscg";
}

// The order decides for a record with several blocks: 'TySh' beside 'vscg' gives Text. An outline
// counts only once a filling is found, so a vector mask alone makes no shape, while 'vscg' passes
// both tests by itself and gives Shape.
LayerKind kindOfLayer(const LayerRecord& record) {
    if (holds(record, isTypeKey))
        return LayerKind::Text;
    if (holds(record, isPlacedLayerKey))
        return LayerKind::SmartObject;
    if (holds(record, isFilling))
        return holds(record, isOutlineKey) ? LayerKind::Shape : LayerKind::Fill;
    if (holds(record,
              [](std::string_view key) { return isContentKey(key, ContentKind::Adjustment); }))
        return LayerKind::Adjustment;
    return LayerKind::Pixel;
}

}  // namespace

std::string_view layerKindName(LayerKind kind) {
    for (const auto& [known, name] : kNames)
        if (known == kind)
            return name;
    return "pixel";
}

std::optional<LayerKind> parseLayerKind(std::string_view name) {
    for (const auto& [kind, known] : kNames)
        if (known == name)
            return kind;
    return std::nullopt;
}

bool isArtboardKey(std::string_view key) { return key == "artb" || key == "artd" || key == "abdd"; }

bool isVectorMaskKey(std::string_view key) { return key == "vmsk" || key == "vsms"; }

LayerKind kindOf(const Document& doc, const LayerNode& layer) {
    const DocumentData& data = doc.data();
    // The merged image's index is accepted only while the document has no records to choose from.
    if (layer.recordIndex == kMergedImageRecord) {
        if (!data.records.empty())
            throw Error("layer does not belong to this document");
        return LayerKind::Pixel;
    }
    if (layer.recordIndex < 0 || size_t(layer.recordIndex) >= data.records.size())
        throw Error("layer does not belong to this document");
    const LayerRecord& record = data.records[size_t(layer.recordIndex)];
    if (layer.isGroup)
        return holds(record, isArtboardKey) ? LayerKind::Artboard : LayerKind::Group;
    return kindOfLayer(record);
}

}  // namespace psd
