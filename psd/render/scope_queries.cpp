// What a render of a scope leaves out, and the rectangle its shown layers
// cover: both read from the layer tree and records alone, drawing nothing.
#include "psd/render/render.h"

#include "psd/errors.h"
#include "psd/read/artboard.h"
#include "psd/read/records.h"
#include "psd/render/blend_ranges.h"
#include "psd/render/effects/effect_table.h"
#include "psd/render/grown_shape.h"
#include "psd/render/layer_content.h"
#include "psd/render/render_tree.h"
#include "psd/render/unrendered.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace psd {
namespace {

const LayerRecord* recordOf(const DocumentData& data, const LayerNode& layer) {
    if (layer.recordIndex < 0 || size_t(layer.recordIndex) >= data.records.size())
        return nullptr;
    return &data.records[size_t(layer.recordIndex)];
}

void collectLevel(const DocumentData& data, const std::vector<LayerNode>& level,
                  const RenderScope& scope, std::vector<Unrendered>& found);

void collectUnrendered(const DocumentData& data, const LayerNode& layer, const RenderScope& scope,
                       std::vector<Unrendered>& found) {
    if (!layer.visible && &layer != scope.group)
        return;
    // The group rendered alone is drawn with nothing in it too (an
    // artboard's background).
    if (&layer != scope.group && !accepted(layer, scope))
        return;
    if (const LayerRecord* record = recordOf(data, layer))
        for (std::string& what : unrenderedFeatures(data, *record))
            found.push_back({std::move(what), layer.name});
    collectLevel(data, layer.children, scope, found);
}

// A shape's own stroke lies over the layers clipped to it: named where it
// cannot be drawn there, its stored pixels holding it beneath them.
void collectShapeStroke(const DocumentData& data, const LayerNode& base, const RenderScope& scope,
                        std::vector<Unrendered>& found) {
    const LayerRecord* record = recordOf(data, base);
    if (!record || !base.visible || !accepted(base, scope))
        return;
    for (const EffectKind& kind : effectKinds()) {
        if (kind.drawn != DrawnOn::ClippingBase)
            continue;
        try {
            effectsOverClipped(data, *record, kind);
        } catch (const Error&) {
            found.push_back({kind.name, base.name});
        }
    }
}

// A clipping base is drawn alone before it is laid on what lies beneath, so
// its ranges on the underlying composite see nothing there; an adjustment
// or a pass-through group as base works on the composite itself.
void collectBaseRanges(const DocumentData& data, const LayerNode& base, const RenderScope& scope,
                       std::vector<Unrendered>& found) {
    const LayerRecord* record = recordOf(data, base);
    if (!record || !base.visible || !accepted(base, scope))
        return;
    const LayerContent content = contentOf(*record);
    const std::string& key =
        record->sectionBlendKey.empty() ? record->blendKey : record->sectionBlendKey;
    if ((content.adjustment && !content.fill) || (base.isGroup && key == "pass"))
        return;
    const std::optional<BlendRanges> ranges = blendRangesOf(data, *record);
    if (ranges && ranges->destination)
        found.push_back({"blend if on what lies under a clipping base", base.name});
}

// A level's layers, topmost first: those clipped to a layer come just above it.
void collectLevel(const DocumentData& data, const std::vector<LayerNode>& level,
                  const RenderScope& scope, std::vector<Unrendered>& found) {
    for (size_t i = 0; i < level.size(); ++i) {
        collectUnrendered(data, level[i], scope, found);
        const LayerRecord* above = i > 0 ? recordOf(data, level[i - 1]) : nullptr;
        const LayerRecord* record = recordOf(data, level[i]);
        if (above && above->clipped && record && !record->clipped) {
            collectShapeStroke(data, level[i], scope, found);
            collectBaseRanges(data, level[i], scope, found);
        }
    }
}

void growBounds(RenderBounds& bounds, const Rect& by) {
    if (by.isEmpty())
        return;
    if (bounds.empty()) {
        bounds = {by.left, by.top, int32_t(by.width()), int32_t(by.height())};
        return;
    }
    const int64_t left = std::min<int64_t>(bounds.left, by.left);
    const int64_t top = std::min<int64_t>(bounds.top, by.top);
    const int64_t right = std::max<int64_t>(int64_t(bounds.left) + bounds.width, by.right);
    const int64_t bottom = std::max<int64_t>(int64_t(bounds.top) + bounds.height, by.bottom);
    bounds = {int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top)};
}

// An artboard shows its whole rectangle once it shows anything, its
// background included.
std::optional<Rect> artboardShown(const DocumentData& data, const LayerNode& group,
                                  const RenderBounds& content) {
    if (group.recordIndex < 0 || size_t(group.recordIndex) >= data.records.size())
        return std::nullopt;
    const BlockRef* block = contentOf(data.records[size_t(group.recordIndex)]).artboard;
    if (!block)
        return std::nullopt;
    const Artboard artboard = parseArtboard(data.bytes + block->offset, size_t(block->length));
    if (content.empty() && !artboard.background)
        return Rect{};
    return Rect{artboard.top, artboard.left, artboard.bottom, artboard.right};
}

// What a layer's drawn shadows, glows and outside strokes reach beyond its
// pixels, as far as the canvas.
void growByEffects(const DocumentData& data, const LayerRecord& record, RenderBounds& bounds) {
    const Rect canvas{0, 0, int32_t(data.height), int32_t(data.width)};
    auto grow = [&](const Rect& r) {
        growBounds(bounds,
                   Rect{std::max(r.top, canvas.top), std::max(r.left, canvas.left),
                        std::min(r.bottom, canvas.bottom), std::min(r.right, canvas.right)});
    };
    // What is drawn on any layer lies within its shape.
    static constexpr DrawnOn kReaching[] = {DrawnOn::StoredShape};
    for (const Effects& kind : drawnEffects(data, record, kReaching).byKind)
        for (const std::unique_ptr<LayerEffect>& effect : kind)
            grow(effect->reach(record.bounds));
}

void growBounds(const DocumentData& data, const LayerNode& layer, const RenderScope& scope,
                RenderBounds& bounds, bool ignoreVisibility) {
    if ((!layer.visible && !ignoreVisibility) || !accepted(layer, scope))
        return;
    if (!layer.isGroup) {
        growBounds(bounds, Rect{layer.top, layer.left, layer.bottom, layer.right});
        if (const LayerRecord* record = recordOf(data, layer))
            growByEffects(data, *record, bounds);
        return;
    }
    RenderBounds content;
    for (const LayerNode& child : layer.children)
        growBounds(data, child, scope, content, false);
    if (const std::optional<Rect> artboard = artboardShown(data, layer, content))
        return growBounds(bounds, *artboard);
    if (!content.empty())
        growBounds(bounds, Rect{content.top, content.left, int32_t(content.top + content.height),
                                int32_t(content.left + content.width)});
}

}  // namespace

std::vector<Unrendered> unrenderedIn(const Document& doc, const RenderScope& scope) {
    std::vector<Unrendered> found;
    if (scope.group) {
        collectUnrendered(doc.data(), *scope.group, scope, found);
        return found;
    }
    collectLevel(doc.data(), doc.layers(), scope, found);
    return found;
}

RenderBounds shownBounds(const Document& doc, const RenderScope& scope) {
    RenderBounds bounds;
    if (scope.group) {
        growBounds(doc.data(), *scope.group, scope, bounds, true);
        return bounds;
    }
    for (const LayerNode& layer : doc.layers())
        growBounds(doc.data(), layer, scope, bounds, false);
    return bounds;
}

}  // namespace psd
