// An artboard ('artb', 'artd' or 'abdd' on a group): the rectangle its layers
// show within, and the colour beneath them there. Throws psd::Error on damaged
// data, psd::Unsupported for a colour model not read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace psd {

struct Artboard {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    std::optional<std::array<float, 3>> background;  // RGB in [0,1]; none: transparent
};
Artboard parseArtboard(const uint8_t* data, size_t size);

}  // namespace psd
