// An inner glow: from the shape's edges within it, beneath the inner shadows
// and faded with the layer's pixels where it blends its interior as one.
#include "psd/render/effects/effect_table.h"
#include "psd/render/effects/inner_shadow.h"

#include <memory>

namespace psd {

void makeInnerGlow(const EffectSettings& s, Effects& out) {
    out.push_back(
        std::make_unique<InnerShade>(EffectStage::Interior, glowFrom(s.record, s.d, "inner glow")));
}

}  // namespace psd
