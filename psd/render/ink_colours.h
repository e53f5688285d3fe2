// A CMYK document's stored values (1: no ink) for colours a file gives as RGB
// (fill layers, effects, artboards), so that they blend with its layers as the
// editor blends them: through the document's profile, or plainly without one.
//
//   psd::InkColours inks(doc.iccProfile);
//   inks.fromRgba(rgbaRow, cmykaRow, width);   // straight floats, alpha kept
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace psd {

class InkColours {
public:
    explicit InkColours(const std::vector<uint8_t>& iccProfile);
    ~InkColours();
    InkColours(const InkColours&) = delete;
    InkColours& operator=(const InkColours&) = delete;

    // `count` pixels of straight RGBA in [0, 1] to CMYK stored values and alpha.
    void fromRgba(const float* rgba, float* cmyka, size_t count) const;

private:
    void* transform_ = nullptr;  // null: no usable profile
};

}  // namespace psd
