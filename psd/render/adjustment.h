// Adjustment layers as colour functions, for a compositor that renders a document as the
// editor shows it. Parsing takes a tagged block's data (without its 8BIM/key/length
// header) and throws psd::Error on damaged data, psd::Unsupported on settings not drawn.
//
//   auto curves = psd::parseAdjustment("curv", data, size, {});  // null: not rendered
//   curves->apply(rgb, pixelCount);                            // in place, unpremultiplied
#pragma once

#include "psd/errors.h"
#include "psd/format.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace psd {

// A colour function of an adjustment layer, applied to the composite below it.
class Adjustment {
public:
    virtual ~Adjustment() = default;
    // Applies the function in place to `count` pixels of unpremultiplied RGB, 3 floats each
    // in [0,1].
    virtual void apply(float* rgb, size_t count) const = 0;
    // Whether it also works on a CMYK document's inks, as applyInks does: `count`
    // pixels of four stored values each (1: no ink).
    virtual bool worksOnInks() const { return false; }
    virtual void applyInks(float* /*cmyk*/, size_t /*count*/) const {}
};

// What an adjustment reads of the document it adjusts.
struct AdjustedDocument {
    ColorMode mode = ColorMode::RGB;  // which of its per-channel records is which
    int depth = 8;                    // bits per channel: the integer steps posterize divides
    // The embedded colour profile, if any: a grey document's tone curve is how exposure
    // reaches linear light.
    const std::vector<uint8_t>* iccProfile = nullptr;
};

// The adjustment a tagged block holds ('nvrt', 'levl', 'curv', 'brit', 'CgEd', 'hue2',
// 'expA', 'thrs', 'post'); null when the key is not one rendered.
std::unique_ptr<Adjustment> parseAdjustment(const std::string& key, const uint8_t* data,
                                            size_t size, const AdjustedDocument& document);

// The user-facing name of an adjustment or fill key ("levels", "gradient fill" ...), empty if
// none.
std::string adjustmentName(const std::string& key);

}  // namespace psd
