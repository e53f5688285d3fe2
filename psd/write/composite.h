// The merged image: visible layers blended normally, row by row, so even a
// large canvas needs only a few rows of working memory.
#pragma once

#include "psd/write/writer.h"

#include <cstdint>
#include <vector>

namespace psd::writer_detail {

class Compositor {
public:
    Compositor(const std::vector<WriteLayer>& layers, int32_t canvasWidth,
               const WriteOptions& options);

    // Composite of canvas row y flattened onto the background (white, or no
    // ink in CMYK): `colorChannels` values per pixel, 0..1, ink amounts in CMYK.
    const std::vector<float>& row(int32_t y);
    int colorChannels() const { return colors_; }

private:
    void compositeInto(size_t level, const std::vector<WriteLayer>& layers, int32_t y);
    void blendPixelLayer(float* dest, const WriteLayer& layer, int32_t y);
    template <typename Sample>
    void blendLayerRow(float* dest, const WriteLayer& layer, int32_t y, int64_t begin, int64_t end);
    std::vector<float>& levelBuffer(size_t level);

    const std::vector<WriteLayer>& layers_;
    int32_t width_;
    int colors_;
    int depth_;
    bool cmyk_;
    std::vector<std::vector<float>> levels_;  // one working row per group depth
    std::vector<float> flattened_;
};

}  // namespace psd::writer_detail
