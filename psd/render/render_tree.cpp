#include "psd/render/render_tree.h"

#include "psd/read/artboard.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace psd {

namespace {

BlendMode modeOf(const LayerNode& layer, const LayerRecord* record) {
    const std::string& key =
        record && !record->sectionBlendKey.empty() ? record->sectionBlendKey : layer.blendKey;
    return blendModeOf(key).value_or(BlendMode::Normal);
}

int32_t clampedEdge(double v) {
    return int32_t(std::clamp(v, double(INT32_MIN / 2), double(INT32_MAX / 2)));
}

// Whether the first mask's pixels are the vector mask's rendering.
bool holdsVectorMask(const LayerRecord& record) {
    return record.mask.present && record.mask.fromVectorMask;
}

Rect layerBounds(const LayerNode& layer) {
    return Rect{layer.top, layer.left, layer.bottom, layer.right};
}

bool holdsAdjustment(const std::vector<RenderNode>& level) {
    return std::any_of(level.begin(), level.end(), [](const RenderNode& node) {
        return node.kind == NodeKind::Adjustment || holdsAdjustment(node.children);
    });
}

// A stroke of `look` round `shapeRect`, its rows opened later: outside
// ones to `outside`, inside ones to `inside`, a centred one half to each.
void addStroke(const Stroke& look, const Rect& shapeRect,
               const std::shared_ptr<const VectorMask>& outline, std::vector<StrokeRows>& outside,
               std::vector<StrokeRows>& inside) {
    auto add = [&](StrokePosition position, double size) {
        const bool in = position == StrokePosition::Inside;
        StrokeRows& stroke = (in ? inside : outside).emplace_back();
        stroke.look = look;
        stroke.look.position = position;
        stroke.look.size = size;
        stroke.shapeRect = shapeRect;
        stroke.outline = outline;
        stroke.reach = in ? shapeRect : GrownShape::reachOf(size, shapeRect);
    };
    if (look.position != StrokePosition::Centre)
        return add(look.position, look.size);
    add(StrokePosition::Outside, 0.5 * look.size);
    add(StrokePosition::Inside, 0.5 * look.size);
}

}  // namespace

// Whether the node takes part: shown, and accepted by the scope (a group when
// anything below it is).
bool accepted(const LayerNode& layer, const RenderScope& scope) {
    if (!layer.isGroup)
        return !scope.includes || scope.includes(layer);
    return std::any_of(layer.children.begin(), layer.children.end(),
                       [&](const LayerNode& child) { return accepted(child, scope); });
}

RenderTreeBuilder::RenderTreeBuilder(const DocumentData& data, bool inks)
    : data_(data), inks_(inks) {}

std::vector<RenderNode> RenderTreeBuilder::buildLevel(const std::vector<LayerNode>& layers,
                                                      const RenderScope& scope) const {
    std::vector<RenderNode> level;
    // Topmost first in the tree; blended bottom first.
    for (auto it = layers.rbegin(); it != layers.rend(); ++it)
        if (accepted(*it, scope))
            level.push_back(build(*it, scope, false));
    for (size_t i = 0; i + 1 < level.size(); ++i)
        if (!level[i].clipped && level[i + 1].clipped && level[i].record)
            openShapeStroke(level[i]);
    return level;
}

RenderNode RenderTreeBuilder::build(const LayerNode& layer, const RenderScope& scope,
                                    bool ignoreVisibility) const {
    RenderNode node;
    node.layer = &layer;
    if (layer.recordIndex >= 0 && size_t(layer.recordIndex) < data_.records.size())
        node.record = &data_.records[size_t(layer.recordIndex)];
    node.mode = modeOf(layer, node.record);
    node.opacity = unit(layer.opacity);
    node.fill = node.record ? unit(node.record->fillOpacity) : 1.0f;
    node.clipped = node.record && node.record->clipped;
    node.knockout = node.record && node.record->knockout != 0;
    if (!layer.visible && !ignoreVisibility)
        return node;  // Nothing: hidden
    if (layer.isGroup) {
        node.kind = NodeKind::Group;
        node.children = buildLevel(layer.children, scope);
        openArtboard(node);
        // A group has no effects of its own: its fill opacity fades its
        // content. A pass-through group's is weighed in twice, on its
        // layers blended into the backdrop and on them composed apart;
        // with an adjustment among them, the editor composes them apart
        // only, the adjustment changing the group's layers alone.
        if (node.fill < 1.0f && node.mode == BlendMode::PassThrough &&
            !holdsAdjustment(node.children)) {
            node.throughFill = node.fill;
            node.isolatedChildren = buildLevel(layer.children, scope);
        } else {
            if (node.fill < 1.0f && node.mode == BlendMode::PassThrough)
                node.mode = BlendMode::Normal;
            node.opacity *= node.fill;
        }
        node.fill = 1.0f;
        if (node.record) {
            openMask(node);
            // A group's channel -3 repeats its rendered vector mask in
            // the files seen (vector-mask3.psd): applied twice it would
            // square the mask's edges.
            node.realMask.reset();
            if (!holdsVectorMask(*node.record))
                openVectorMask(node, contentOf(*node.record), canvas());
        }
        return node;
    }
    if (!node.record) {
        node.kind = NodeKind::Pixels;
        return node;
    }
    const LayerContent content = contentOf(*node.record);
    openEffects(node);
    if (content.hasPixels && content.fill && holdsVectorMask(*node.record) &&
        openFillFromSettings(node, content))
        return node;
    if (content.hasPixels || (!content.fill && !content.adjustment)) {
        node.kind = NodeKind::Pixels;
        // A shape's stored pixels already hold its outline.
        if (vectorMaskDrawnApart(*node.record, content))
            openVectorMask(node, content, layerBounds(layer));
        else
            openShadows(node);
        openStrokes(node);
        openInnerShades(node);
        return node;
    }
    openMask(node);
    if (!holdsVectorMask(*node.record))
        openVectorMask(node, content, canvas());
    try {
        if (content.fill) {
            node.fillColor = fillOf(data_, *node.record, content);
            node.kind = node.fillColor ? NodeKind::Fill : NodeKind::Nothing;
        } else {
            node.adjustment =
                parseAdjustment(content.adjustment->key, blockData(*content.adjustment),
                                size_t(content.adjustment->length),
                                AdjustedDocument{data_.mode, int(data_.depth), &data_.iccProfile});
            // A CMYK document's work on its inks, where they can; the
            // others are named, not drawn.
            const bool drawn = node.adjustment && (!inks_ || node.adjustment->worksOnInks());
            node.kind = drawn ? NodeKind::Adjustment : NodeKind::Nothing;
        }
    } catch (const Unsupported&) {
        node.kind = NodeKind::Nothing;  // named among what is not rendered
    }
    return node;
}

// An artboard shows its layers within its rectangle alone, over its
// background colour there. A colour it cannot read is left out, and named
// among what is not rendered.
void RenderTreeBuilder::openArtboard(RenderNode& group) const {
    const BlockRef* block = group.record ? contentOf(*group.record).artboard : nullptr;
    if (!block)
        return;
    const Artboard artboard = parseArtboard(blockData(*block), size_t(block->length));
    group.clip = Rect{artboard.top, artboard.left, artboard.bottom, artboard.right};
    if (artboard.background)
        group.background = solidFill(artboard.background->data());
}

// Effects it cannot read are named among what is not rendered, and left out.
void RenderTreeBuilder::openEffects(RenderNode& node) const {
    try {
        node.overlays = overlaysOf(data_, *node.record, alignedBox(data_, *node.record),
                                   effectPatternBox(data_, *node.record));
        node.interiorAsGroup = blendsInteriorAsGroup(data_, *node.record);
    } catch (const Error&) {
        node.overlays.clear();
    }
}

// Drop shadows, then outer glows over them.
void RenderTreeBuilder::openShadows(RenderNode& node) const {
    std::vector<DropShadow> looks = drawnDropShadows(data_, *node.record);
    for (const DropShadow& glow : drawnOuterGlows(data_, *node.record))
        looks.push_back(glow);
    for (const DropShadow& look : looks) {
        ShadowRows& shadow = node.shadows.emplace_back();
        shadow.look = look;
        shadow.reach = featheredRect(look.blur, node.record->bounds);
    }
}

// The layer's stored pixels, read apart from the layer itself; null when
// it has none.
std::unique_ptr<ShapeRows> RenderTreeBuilder::openShape(const RenderNode& node) const {
    auto shape = std::make_unique<ShapeRows>();
    shape->rows =
        openRecordRows(data_, *node.record, kRenderInflateWholeBytes, MaskDensity::Applied);
    if (!shape->rows)
        return nullptr;
    shape->rgba.resize(size_t(shape->rows->width()) * 4);
    shape->coverage.resize(size_t(shape->rows->width()));
    return shape;
}

void RenderTreeBuilder::openInnerShades(RenderNode& node) const {
    for (const DropShadow& look : drawnInnerGlows(data_, *node.record))
        node.innerGlows.emplace_back().look = look;
    for (const DropShadow& look : drawnInnerShadows(data_, *node.record))
        node.innerShadows.emplace_back().look = look;
    for (auto* shades : {&node.innerGlows, &node.innerShadows})
        for (ShadowRows& shade : *shades)
            shade.reach = node.record->bounds;
}

// What lies beyond the layer's shape, blurred; beyond the rows it
// reaches, all of it.
void RenderTreeBuilder::startInnerShade(const RenderNode& node, ShadowRows& shade) const {
    shade.shape = openShape(node);
    if (!shade.shape)
        return shade.finish();
    shade.shape->inverted = true;
    shade.drawn = std::make_unique<FeatheredRows>(
        shade.look.blur, node.record->bounds, 255,
        [shape = shade.shape.get()](int64_t) { return shape->next(); });
}

void RenderTreeBuilder::startShadow(const RenderNode& node, ShadowRows& shadow) const {
    shadow.shape = openShape(node);
    if (!shadow.shape)
        return shadow.finish();
    shadow.drawn = std::make_unique<FeatheredRows>(
        shadow.look.blur, node.record->bounds, 0,
        [shape = shadow.shape.get()](int64_t) { return shape->next(); });
}

void RenderTreeBuilder::startStroke(const RenderNode& node, StrokeRows& stroke) const {
    if (stroke.outline) {
        const Rect& r = stroke.shapeRect;
        stroke.shape = std::make_unique<ShapeRows>();
        stroke.shape->outline = std::make_unique<VectorMaskRaster>(
            *stroke.outline, r.left, r.top, int32_t(r.width()), int32_t(r.height()));
        stroke.shape->coverage.resize(size_t(r.width()));
    } else {
        stroke.shape = openShape(node);
    }
    if (!stroke.shape)
        return stroke.finish();
    const auto direction = stroke.look.position == StrokePosition::Inside
                               ? GrownShape::Direction::Inward
                               : GrownShape::Direction::Outward;
    stroke.drawn = std::make_unique<GrownShape>(
        stroke.look.size, stroke.shapeRect,
        [shape = stroke.shape.get()](int64_t) { return shape->next(); }, direction);
}

// Strokes outside are drawn beneath the layer, as far as they reach;
// strokes inside over its interior, within its bounds.
void RenderTreeBuilder::openStrokes(RenderNode& node) const {
    const std::vector<Stroke> looks = drawnStrokes(data_, *node.record);
    if (looks.empty())
        return;
    std::shared_ptr<const VectorMask> outline = outlineOf(*node.record);
    const Rect shapeRect = outline ? outlineRect(*outline) : node.record->bounds;
    if (shapeRect.isEmpty())
        return;
    for (const Stroke& look : looks)
        addStroke(look, shapeRect, outline, node.strokes, node.innerStrokes);
}

// A shape clipping layers to it has its own stroke drawn again over them.
void RenderTreeBuilder::openShapeStroke(RenderNode& node) const {
    const LayerContent content = contentOf(*node.record);
    if (node.kind != NodeKind::Pixels || !content.vectorMask)
        return;
    std::optional<Stroke> look;
    try {
        look = shapeStrokeOf(data_, *node.record);
    } catch (const Unsupported&) {
        return;  // named among what is not rendered
    }
    if (!look)
        return;
    const std::shared_ptr<const VectorMask> outline = enabledOutline(content);
    if (!outline)
        return;
    const Rect shapeRect = outlineRect(*outline);
    if (!shapeRect.isEmpty())
        addStroke(*look, shapeRect, outline, node.shapeStrokes, node.shapeStrokes);
}

// What an outline covers, as far beyond the canvas as a stroke reaches: a
// hostile one may run far beyond it, where it changes nothing on it.
Rect RenderTreeBuilder::outlineRect(const VectorMask& outline) const {
    const PathExtent e = outlineExtent(outline);
    const int32_t margin = int32_t(kMaxDrawnStroke) + 2;
    return Rect{std::max(clampedEdge(std::floor(e.top)), -margin),
                std::max(clampedEdge(std::floor(e.left)), -margin),
                std::min(clampedEdge(std::ceil(e.bottom)), int32_t(data_.height) + margin),
                std::min(clampedEdge(std::ceil(e.right)), int32_t(data_.width) + margin)};
}

// A shape's outline, where its strokes follow it: where its fill is
// transparent in places, so that its stored pixels do not show the
// shape. Null for other layers, whose strokes follow their pixels.
std::shared_ptr<const VectorMask> RenderTreeBuilder::outlineOf(const LayerRecord& record) const {
    const LayerContent content = contentOf(record);
    if (!content.fill || !content.vectorMask)
        return nullptr;
    try {
        const std::unique_ptr<Fill> fill = fillOf(data_, record, content);
        if (!fill || fill->opaque())
            return nullptr;
    } catch (const Unsupported&) {
        return nullptr;
    }
    return enabledOutline(content);
}

std::shared_ptr<const VectorMask> RenderTreeBuilder::enabledOutline(
    const LayerContent& content) const {
    if (!content.vectorMask)
        return nullptr;
    auto mask = std::make_shared<VectorMask>(vectorMaskOf(data_, content));
    return mask->disabled ? nullptr : mask;
}

Rect RenderTreeBuilder::canvas() const {
    return Rect{0, 0, int32_t(data_.height), int32_t(data_.width)};
}

// A fill layer whose first mask is its vector mask's rendering is drawn
// as the editor draws it: the fill over the whole canvas through that
// mask. Its stored pixels are the fill cut by the mask at full density;
// below full, the fill shows in part beyond them. False, and the stored
// pixels are drawn, where the fill's settings cannot be read.
bool RenderTreeBuilder::openFillFromSettings(RenderNode& node, const LayerContent& content) const {
    try {
        node.fillColor = fillOf(data_, *node.record, content);
    } catch (const Unsupported&) {
        return false;
    }
    if (!node.fillColor)
        return false;
    node.kind = NodeKind::Fill;
    openShadows(node);
    openStrokes(node);
    openInnerShades(node);
    openMask(node);
    // Each mask is drawn apart, with its own density.
    if (firstMaskHoldsUserMask(*node.record)) {
        node.mask.reset();
        openVectorMask(node, content, canvas());
    }
    return true;
}

const uint8_t* RenderTreeBuilder::blockData(const BlockRef& block) const {
    return data_.bytes + block.offset;
}

void RenderTreeBuilder::openMask(RenderNode& node) const {
    auto open = [&](MaskChannel which) -> std::unique_ptr<MaskReader> {
        auto mask = std::make_unique<MaskReader>(data_, *node.record, kRenderInflateWholeBytes,
                                                 MaskDensity::Applied, which);
        return mask->applies() ? std::move(mask) : nullptr;
    };
    node.mask = open(MaskChannel::Primary);
    if (node.record->realMask.present)
        node.realMask = open(MaskChannel::Real);
}

// The vector mask's coverage over `area`, rows read as the bands reach them.
void RenderTreeBuilder::openVectorMask(RenderNode& node, const LayerContent& content,
                                       const Rect& area) const {
    if (!content.vectorMask || area.isEmpty())
        return;
    const VectorMask mask = vectorMaskOf(data_, content);
    if (mask.disabled)
        return;
    node.vector = std::make_unique<VectorMaskRaster>(mask, area.left, area.top,
                                                     int32_t(area.width()), int32_t(area.height()));
    node.vectorTop = node.vectorNext = area.top;
    node.vectorLeft = area.left;
    node.vectorRow.resize(size_t(area.width()));
    node.vectorDensity = densityTable(node.record->mask.vectorDensity);
    const double feather = node.record->mask.vectorFeather;
    if (!drawsFeather(feather, area.width()))
        return;
    node.vectorFeather = std::make_unique<FeatheredRows>(
        feather, area, node.vectorDensity[0],
        [raster = node.vector.get(), density = node.vectorDensity,
         row = std::vector<uint8_t>(size_t(area.width()))](int64_t) mutable {
            raster->read(1, row.data(), row.size());
            for (uint8_t& v : row)
                v = density[v];
            return static_cast<const uint8_t*>(row.data());
        });
    node.vectorLeft = node.vectorFeather->rect().left;
    node.vectorRow.resize(size_t(node.vectorFeather->rect().width()));
}

}  // namespace psd
