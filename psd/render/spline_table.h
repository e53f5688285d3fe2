// A curve through points as the editor draws its curves: a 256-entry
// table. Internal to the engine.
#pragma once

#include <array>
#include <utility>
#include <vector>

namespace psd {

// The natural cubic spline through `points` (input, output in 0..255, at
// least one), flat beyond the ends, each entry clamped to 0..255.
std::array<float, 256> splineTable(std::vector<std::pair<float, float>> points);

}  // namespace psd
