#include "psd/render/render_tree.h"

#include "psd/read/artboard.h"
#include "psd/render/effects/effect_settings.h"
#include "psd/render/effects/effect_table.h"

#include <algorithm>

namespace psd {

namespace {

BlendMode modeOf(const LayerNode& layer, const LayerRecord* record) {
    const std::string& key =
        record && !record->sectionBlendKey.empty() ? record->sectionBlendKey : layer.blendKey;
    return blendModeOf(key).value_or(BlendMode::Normal);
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

// Effects it cannot draw are named among what is not rendered, and left out.
void RenderTreeBuilder::openEffects(RenderNode& node) const {
    static constexpr DrawnOn kDrawn[] = {DrawnOn::AnyLayer, DrawnOn::StoredShape};
    DrawnEffects drawn = drawnEffects(data_, *node.record, kDrawn);
    const EffectSite site(data_, *node.record);
    const std::span<const EffectKind> kinds = effectKinds();
    for (size_t k = 0; k < kinds.size(); ++k)
        addEffects(node, site, drawn.byKind[k], kinds[k].stacks);
    // A layer whose overlays cannot be read does not blend its interior as one.
    node.interiorAsGroup = drawn.anyLayerRead && blendsInteriorAsGroup(data_, *node.record);
}

// A shape clipping layers to it has its own stroke drawn again over them.
void RenderTreeBuilder::openShapeStroke(RenderNode& node) const {
    if (node.kind != NodeKind::Pixels || !contentOf(*node.record).vectorMask)
        return;
    const EffectSite site(data_, *node.record);
    for (const EffectKind& kind : effectKinds()) {
        if (kind.drawn != DrawnOn::ClippingBase)
            continue;
        Effects made;
        try {
            made = effectsOverClipped(data_, *node.record, kind);
        } catch (const Unsupported&) {
            continue;  // named among what is not rendered
        }
        addEffects(node, site, made, kind.stacks);
    }
}

// Each keeps what it opens its rows from later; one with nothing to draw
// is left out.
void RenderTreeBuilder::addEffects(RenderNode& node, const EffectSite& site, Effects& made,
                                   int stacks) const {
    for (std::unique_ptr<LayerEffect>& effect : made)
        if (effect->capture(site))
            node.effects.add(std::move(effect), stacks);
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
