// A stored sample, 8 or 16 bits, as the renderer weighs it: a value in [0, 1].
#pragma once

#include <cstdint>

namespace psd {

inline float unit(uint8_t v) { return float(v) * (1.0f / 255.0f); }
inline float unit(uint16_t v) { return float(v) * (1.0f / 65535.0f); }

}  // namespace psd
