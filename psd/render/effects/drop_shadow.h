// A shadow cast beneath a layer: its shape blurred, in a colour, moved away
// from the light (a drop shadow) or where the layer lies (an outer glow).
// Internal to the engine.
#pragma once

#include "psd/read/mask_feather.h"
#include "psd/render/effects/effect.h"
#include "psd/render/effects/effect_settings.h"
#include "psd/render/grown_shape.h"

#include <memory>
#include <vector>

namespace psd {

class CastShadow final : public LayerEffect {
public:
    explicit CastShadow(const DropShadow& look) : LayerEffect(EffectStage::Beneath), look_(look) {}

    Rect reach(const Rect& layer) const override;
    bool capture(const EffectSite& site) override;
    void paintBand(EffectCanvas<3>& canvas, float* band, int32_t y, int count,
                   const LayerStrength& layer) override;
    void paintBand(EffectCanvas<4>& canvas, float* band, int32_t y, int count,
                   const LayerStrength& layer) override;

private:
    bool open() override;
    void close() override;
    template <size_t kColours>
    void cast(EffectCanvas<kColours>& canvas, float* band, int32_t y, int count,
              const LayerStrength& layer);

    DropShadow look_;
    const DocumentData* doc_ = nullptr;
    const LayerRecord* record_ = nullptr;
    Rect blurred_;  // where its blurred shape lies, before it moves
    std::unique_ptr<ShapeRows> shape_;
    std::unique_ptr<GrownShape> grown_;  // spread, before the blur
    std::vector<uint8_t> grownRow_;
    std::unique_ptr<FeatheredRows> drawn_;
};

}  // namespace psd
