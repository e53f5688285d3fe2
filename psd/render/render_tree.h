// The tree a render walks: a node for each layer and group of the scope,
// with the readers of what it draws from (its pixels, masks, fill or
// adjustment), opened as the tree is built, and its effects, which open
// their rows when the bands first reach them.
#pragma once

#include "psd/read/mask_feather.h"
#include "psd/read/mask_rows.h"
#include "psd/render/adjustment.h"
#include "psd/render/blend.h"
#include "psd/render/effects/effect.h"
#include "psd/render/effects/effect_table.h"
#include "psd/render/fill.h"
#include "psd/render/layer_content.h"
#include "psd/render/render.h"
#include "psd/render/sample_unit.h"
#include "psd/render/vector_mask.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace psd {

enum class NodeKind { Pixels, Group, Fill, Adjustment, Nothing };

// A layer or group of the scope, as the band loop walks it.
struct RenderNode {
    const LayerNode* layer = nullptr;
    const LayerRecord* record = nullptr;  // null for a document's merged-image stand-in
    NodeKind kind = NodeKind::Nothing;
    BlendMode mode = BlendMode::Normal;
    float opacity = 1.0f;
    float fill = 1.0f;
    bool clipped = false;
    bool knockout = false;             // blends with its group's backdrop, not the layers under it
    std::vector<RenderNode> children;  // bottom first
    // A pass-through group below full fill opacity: its fill, and its layers
    // once more, with their own readers, to be composed apart as well.
    float throughFill = 1.0f;
    std::vector<RenderNode> isolatedChildren;
    int32_t vectorLeft = 0;
    DensityTable vectorDensity{};

    // Pixels: the layer's rows, read as the bands reach them.
    std::unique_ptr<LayerRows> rows;
    bool rowsOpened = false;
    int32_t rowsNext = 0;  // the next document row the reader gives
    // A band of them: 8-bit samples, or 16-bit ones in a deeper document.
    std::vector<uint16_t> pixels;

    // Groups, fills and adjustments: their mask, a pixel layer's own being
    // in its pixels already.
    std::unique_ptr<MaskReader> mask, realMask;
    // The vector mask, where the stored pixels do not already hold it.
    std::unique_ptr<VectorMaskRaster> vector;
    std::unique_ptr<FeatheredRows> vectorFeather;  // its rows feathered, when they are
    int32_t vectorTop = 0, vectorNext = 0;
    std::vector<uint8_t> vectorRow;

    std::unique_ptr<Fill> fillColor;
    // An artboard: what it shows is cut to its rectangle, over its background.
    std::optional<Rect> clip;
    std::unique_ptr<Fill> background;
    std::unique_ptr<Adjustment> adjustment;
    // Its layer effects, lowest first; a clipping base's own stroke among
    // them, over the layers clipped to it.
    LayerEffects effects;
    bool interiorAsGroup = false;  // interior effects faded with the pixels by the fill
};

// Whether the node takes part: shown, and accepted by the scope (a group when
// anything below it is).
bool accepted(const LayerNode& layer, const RenderScope& scope);

class RenderTreeBuilder {
public:
    // `inks`: the document blends in CMYK, where adjustments without an ink
    // form are left out.
    RenderTreeBuilder(const DocumentData& data, bool inks);

    // A level's nodes, bottom first.
    std::vector<RenderNode> buildLevel(const std::vector<LayerNode>& layers,
                                       const RenderScope& scope) const;
    RenderNode build(const LayerNode& layer, const RenderScope& scope, bool ignoreVisibility) const;

private:
    void openArtboard(RenderNode& group) const;
    void openEffects(RenderNode& node) const;
    void openShapeStroke(RenderNode& node) const;
    void addEffects(RenderNode& node, const EffectSite& site, Effects& made, int stacks) const;
    bool openFillFromSettings(RenderNode& node, const LayerContent& content) const;
    void openMask(RenderNode& node) const;
    void openVectorMask(RenderNode& node, const LayerContent& content, const Rect& area) const;
    Rect canvas() const;
    const uint8_t* blockData(const BlockRef& block) const;

    const DocumentData& data_;
    bool inks_;
};

}  // namespace psd
