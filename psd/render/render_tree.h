// The tree a render walks: a node for each layer and group of the scope,
// with the readers of what it draws from (its pixels, masks, fill or
// adjustment, and its effects), opened as the tree is built; an effect's
// rows open when the bands first reach it.
#pragma once

#include "psd/read/mask_feather.h"
#include "psd/read/mask_rows.h"
#include "psd/render/adjustment.h"
#include "psd/render/fill.h"
#include "psd/render/grown_shape.h"
#include "psd/render/layer_content.h"
#include "psd/render/layer_effects.h"
#include "psd/render/render.h"
#include "psd/render/sample_unit.h"
#include "psd/render/vector_mask.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace psd {

// Every layer of the scope is open at once, so none inflates its ZIP channels
// whole: each holds a row of them.
constexpr uint64_t kRenderInflateWholeBytes = 0;

enum class NodeKind { Pixels, Group, Fill, Adjustment, Nothing };

// The coverage an effect is drawn from, a row at a time, top to bottom: a
// layer's own pixels read once more, apart from the layer itself, or a
// shape's outline.
struct ShapeRows {
    std::unique_ptr<LayerRows> rows;
    std::unique_ptr<VectorMaskRaster> outline;
    bool inverted = false;  // what lies beyond the shape, for effects inside it
    std::vector<uint8_t> rgba, coverage;

    const uint8_t* next() {
        if (outline) {
            outline->read(1, coverage.data(), coverage.size());
            return coverage.data();
        }
        rows->read(1, rgba.data(), rgba.size());
        for (size_t x = 0; x < coverage.size(); ++x)
            coverage[x] = inverted ? uint8_t(255 - rgba[x * 4 + 3]) : rgba[x * 4 + 3];
        return coverage.data();
    }
};

// A drop shadow or a stroke as the bands reach it: its reader and rows are
// made when the bands reach `reach` and let go after its last row.
template <typename Look, typename Drawn>
struct EffectRows {
    Look look;
    Rect reach;  // where it draws, before a shadow moves
    std::unique_ptr<ShapeRows> shape;
    std::unique_ptr<Drawn> drawn;  // the shape blurred or grown
    bool done = false;

    void finish() {
        drawn.reset();
        shape.reset();
        done = true;
    }
};
using ShadowRows = EffectRows<DropShadow, FeatheredRows>;
// A stroke follows a shape's outline where it has one (its stored pixels
// may show something else), else the layer's pixels.
struct StrokeRows : EffectRows<Stroke, GrownShape> {
    Rect shapeRect;                             // what it grows from
    std::shared_ptr<const VectorMask> outline;  // a shape's, or null
};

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
    std::vector<Overlay> overlays;         // over its pixels or fill, lowest first
    std::vector<ShadowRows> shadows;       // beneath it, lowest first
    std::vector<StrokeRows> strokes;       // outside: beneath it, over its shadows, lowest first
    std::vector<StrokeRows> innerStrokes;  // inside: over its interior, lowest first
    // A clipping base's own stroke, over the layers clipped to it.
    std::vector<StrokeRows> shapeStrokes;
    // Over its interior, from what lies beyond its shape: glows beneath
    // shadows, each kind lowest first.
    std::vector<ShadowRows> innerGlows, innerShadows;
    bool interiorAsGroup = false;  // overlays faded with the pixels by the fill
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

    // An effect's rows, opened when the bands first reach it; finished at
    // once where the layer has nothing to draw it from.
    void startShadow(const RenderNode& node, ShadowRows& shadow) const;
    void startInnerShade(const RenderNode& node, ShadowRows& shade) const;
    void startStroke(const RenderNode& node, StrokeRows& stroke) const;

private:
    void openArtboard(RenderNode& group) const;
    void openEffects(RenderNode& node) const;
    void openShadows(RenderNode& node) const;
    void openInnerShades(RenderNode& node) const;
    void openStrokes(RenderNode& node) const;
    void openShapeStroke(RenderNode& node) const;
    Rect outlineRect(const VectorMask& outline) const;
    bool openFillFromSettings(RenderNode& node, const LayerContent& content) const;
    void openMask(RenderNode& node) const;
    void openVectorMask(RenderNode& node, const LayerContent& content, const Rect& area) const;
    std::unique_ptr<ShapeRows> openShape(const RenderNode& node) const;
    std::shared_ptr<const VectorMask> outlineOf(const LayerRecord& record) const;
    // The layer's vector mask, parsed; null when it has none or it is off.
    std::shared_ptr<const VectorMask> enabledOutline(const LayerContent& content) const;
    Rect canvas() const;
    const uint8_t* blockData(const BlockRef& block) const;

    const DocumentData& data_;
    bool inks_;
};

}  // namespace psd
