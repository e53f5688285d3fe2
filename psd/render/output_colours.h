// The colours a render blends in, and the ways into and out of them: a
// 32-bit document blends in linear light, a CMYK document in its inks, any
// other in its stored RGB. Layer samples and the colours the file gives as
// RGB come in; blended rows leave as 8-bit RGBA.
#pragma once

#include "psd/read/pixels.h"
#include "psd/read/records.h"
#include "psd/render/fill.h"
#include "psd/render/ink_colours.h"
#include "psd/render/sample_unit.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace psd {

// A 32-bit document blends in linear light, as the editor blends it; its
// pixels reach the renderer sRGB-encoded in 16 bits, and leave it so in 8.
class LinearLight {
public:
    LinearLight();
    float decode(uint16_t v) const { return decoded_[v]; }
    float decode(uint8_t v) const { return decoded_[v * 257u]; }
    float encode(float linear) const {
        return encoded_[size_t(std::clamp(linear, 0.0f, 1.0f) * float(kSteps) + 0.5f)];
    }

private:
    // Fine enough that every 8-bit value comes back as itself.
    static constexpr int kSteps = 65535;
    std::vector<float> decoded_, encoded_;
};

class OutputColours {
public:
    // `inks`: the document blends in CMYK; `width`: the pixels of a row given
    // out.
    OutputColours(const DocumentData& data, uint32_t width, bool inks);
    ~OutputColours();
    OutputColours(const OutputColours&) = delete;  // its converter holds the context
    OutputColours& operator=(const OutputColours&) = delete;

    // A colour channel's stored sample as the renderer blends it.
    template <typename Sample>
    float colour(Sample v) const {
        return linear_ ? linear_->decode(v) : unit(v);
    }
    // The table colour() decodes through in a 32-bit document; null in the
    // others, whose samples are their own value. For loops that decide once.
    const LinearLight* linear() const { return linear_.get(); }

    // A colour the file gives as RGB, as the renderer blends it: its three
    // values, or a CMYK document's four inks.
    void documentColour(const float rgb[3], float* out) const;

    // A fill's row from column `left`, as the renderer blends it, each pixel
    // its colours and then its coverage.
    void fillRow(const Fill& fill, int32_t y, int32_t left, size_t width, float* out);

    // `count` blended pixels (premultiplied, coverage last) to 8-bit straight
    // RGBA, nothing where nothing is covered.
    void toBytes(const float* from, size_t count, uint8_t* to);

private:
    void inksToBytes(const float* from, size_t count, uint8_t* to);
    void rgbToBytes(const float* from, size_t count, uint8_t* to) const;

    ColorMode mode_;
    std::unique_ptr<LinearLight> linear_;  // 32-bit documents only
    // CMYK documents only: colours given as RGB taken to inks, and the
    // blended inks converted for output.
    ColorContext colorContext_;
    std::unique_ptr<InkColours> inks_;
    std::unique_ptr<RgbaConverter> output_;
    std::vector<uint8_t> outputPlanes_;
    std::vector<float> fillRgba_;
};

}  // namespace psd
