// A shape's own stroke ('vstk'): its stored pixels hold it, beneath what is
// clipped to the shape, where the editor draws it over them. Internal to the
// engine.
#pragma once

#include "psd/read/descriptor.h"
#include "psd/render/effects/stroke.h"

#include <optional>

namespace psd {

// The stroke a 'vstk' descriptor sets; none when it is off. Throws
// Unsupported for one drawn otherwise (dashed, in a gradient or pattern,
// measured in other units than pixels, wider than kMaxDrawnStroke),
// psd::Error for damaged data.
std::optional<Stroke> shapeStrokeFrom(const Descriptor& d);

}  // namespace psd
