// Row access to a WriteLayer's pixels, whether held in a vector or produced
// by a RowSource, for the writer and the compositor alike.
#pragma once

#include "psd/write/writer.h"

#include <cstddef>
#include <span>
#include <type_traits>
#include <vector>

namespace psd::writer_detail {

// Colour and transparency: RGB or CMYK, the modes the writer takes.
inline int samplesPerPixel(ColorMode mode) { return colorChannelCount(mode) + 1; }

inline bool hasPixels(const WriteLayer& layer) {
    return !layer.isGroup && layer.width > 0 && layer.height > 0;
}

inline bool hasMaskPixels(const WriteLayer& layer) {
    return layer.hasMask && layer.mask.width > 0 && layer.mask.height > 0;
}

template <typename Sample>
class LayerRowReader {
    static_assert(std::is_same_v<Sample, uint8_t> || std::is_same_v<Sample, uint16_t>);

public:
    LayerRowReader(const WriteLayer& layer, int samplesPerPixel)
        : layer_(layer), rowLength_(static_cast<size_t>(layer.width) * samplesPerPixel) {}

    // Interleaved samples of row y; valid until the next call.
    std::span<const Sample> row(int32_t y) {
        const std::vector<Sample>& held = heldPixels();
        if (!held.empty())
            return {held.data() + static_cast<size_t>(y) * rowLength_, rowLength_};
        scratch_.resize(rowLength_);
        RowBuffer buffer;
        if constexpr (std::is_same_v<Sample, uint8_t>)
            buffer.samples8 = scratch_;
        else
            buffer.samples16 = scratch_;
        layer_.rows(y, buffer);
        return scratch_;
    }

private:
    const std::vector<Sample>& heldPixels() const {
        if constexpr (std::is_same_v<Sample, uint8_t>)
            return layer_.pixels;
        else
            return layer_.pixels16;
    }

    const WriteLayer& layer_;
    size_t rowLength_;
    std::vector<Sample> scratch_;
};

}  // namespace psd::writer_detail
