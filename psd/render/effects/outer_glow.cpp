// An outer glow: a shadow cast where the layer lies, its blurred shape
// brightened by its range.
#include "psd/render/effects/drop_shadow.h"
#include "psd/render/effects/effect_table.h"

#include <memory>

namespace psd {

void makeOuterGlow(const EffectSettings& s, Effects& out) {
    out.push_back(std::make_unique<CastShadow>(glowFrom(s.record, s.d, "outer glow")));
}

}  // namespace psd
