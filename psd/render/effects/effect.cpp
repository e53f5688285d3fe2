/*
 * Opens a layer's stored pixels as rows for effects to draw from, gives effects default calls that
 * paint nothing, and keeps a layer's effects sorted by stage and then by stacking. Each insertion
 * refreshes the stage boundaries that at() and within() read.
 */
#include "psd/render/effects/effect.h"

#include "psd/read/layer_rows.h"

#include <algorithm>

namespace psd {

std::unique_ptr<ShapeRows> openLayerShape(const DocumentData& doc, const LayerRecord& record) {
    auto shape = std::make_unique<ShapeRows>();
    shape->rows = openRecordRows(doc, record, kRenderInflateWholeBytes, MaskDensity::Applied);
    if (!shape->rows)
        return nullptr;
    shape->rgba.resize(size_t(shape->rows->width()) * 4);
    shape->coverage.resize(size_t(shape->rows->width()));
    return shape;
}

Rect LayerEffect::reach(const Rect&) const { return {}; }

// An effect paints at one stage only: the calls of the others draw nothing.
void LayerEffect::paintBand(EffectCanvas<3>&, float*, int32_t, int, const LayerStrength&) {}
void LayerEffect::paintBand(EffectCanvas<4>&, float*, int32_t, int, const LayerStrength&) {}
void LayerEffect::paintRow(EffectCanvas<3>&, float*, int32_t, int32_t, size_t) {}
void LayerEffect::paintRow(EffectCanvas<4>&, float*, int32_t, int32_t, size_t) {}

void LayerEffects::add(std::unique_ptr<LayerEffect> effect, int stacks) {
    // Stages far apart, so that any kind's place sorts within its stage.
    constexpr int kStageSpan = 1 << 16;
    const auto stageOrder = [](size_t stage) { return int(stage) * kStageSpan; };
    const int order = stageOrder(size_t(effect->stage())) + stacks;
    // The first place past equal orders, so effects of one kind stay as they were added. Both
    // vectors take the same index and must stay in step.
    const auto at = std::upper_bound(order_.begin(), order_.end(), order);
    effects_.insert(effects_.begin() + (at - order_.begin()), std::move(effect));
    order_.insert(at, order);
    // An insertion shifts the later stages, so each boundary is found again: stage 2 begins at the
    // first order of 131072 or more, and an empty stage gets equal ends.
    for (size_t s = 0; s <= kEffectStages; ++s)
        begins_[s] =
            size_t(std::lower_bound(order_.begin(), order_.end(), stageOrder(s)) - order_.begin());
}

}  // namespace psd
