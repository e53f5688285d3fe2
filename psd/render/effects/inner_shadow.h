// A shade within a layer's shape, from what lies beyond it blurred: an
// inner shadow, moved away from the light, over the layer's interior; an
// inner glow, from its edges, within it. Internal to the engine.
#pragma once

#include "psd/read/mask_feather.h"
#include "psd/render/effects/effect.h"
#include "psd/render/effects/effect_settings.h"
#include "psd/render/grown_shape.h"

#include <memory>
#include <vector>

namespace psd {

class InnerShade final : public LayerEffect {
public:
    InnerShade(EffectStage stage, const DropShadow& look) : LayerEffect(stage), look_(look) {}

    bool capture(const EffectSite& site) override;
    void paintRow(EffectCanvas<3>& canvas, float* interior, int32_t y, int32_t left,
                  size_t count) override;
    void paintRow(EffectCanvas<4>& canvas, float* interior, int32_t y, int32_t left,
                  size_t count) override;

private:
    bool open() override;
    void close() override;
    template <size_t kColours>
    void shade(EffectCanvas<kColours>& canvas, float* interior, int32_t y, int32_t left,
               size_t count);

    DropShadow look_;
    const DocumentData* doc_ = nullptr;
    const LayerRecord* record_ = nullptr;
    std::unique_ptr<ShapeRows> shape_;
    std::unique_ptr<GrownShape> grown_;  // choke, before the blur
    std::vector<uint8_t> grownRow_;
    std::unique_ptr<FeatheredRows> drawn_;
};

}  // namespace psd
