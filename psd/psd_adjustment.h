// Adjustment layers and fill layers as colour functions, for a compositor that renders a
// document as the editor shows it. Parsing takes a tagged block's data (without its
// 8BIM/key/length header) and throws psd::Error on damaged data.
//
//   auto curves = psd::parseAdjustment("curv", data, size, {});  // null: not rendered
//   curves->apply(rgb, pixelCount);                            // in place, unpremultiplied
//
// Colours stored in descriptors as RGB, HSB, greyscale or Lab are converted plainly
// (Lab through D50 sRGB, without the document's profile); CMYK colours and the other
// models throw UnsupportedColor, which callers may treat as "render nothing".
#pragma once

#include "psd/psd_document.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace psd {

struct Descriptor;

// Data that is well formed but asks for something not rendered (a colour model, a
// noise gradient); distinct from damage so that callers can skip the layer quietly.
class Unsupported : public Error {
public:
    using Error::Error;
};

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

// A fill layer's colour at each pixel ('SoCo' solid colour; 'GdFl' gradient).
class Fill {
public:
    virtual ~Fill() = default;
    // Writes RGBA (unpremultiplied floats in [0,1]) of document row `y` for columns
    // [left, left+width).
    virtual void row(int32_t y, int32_t left, int32_t width, float* rgba) const = 0;
    // Whether every pixel it gives is opaque.
    virtual bool opaque() const = 0;
};

// A rectangle of the document a fill's geometry refers to.
struct FillBox {
    int32_t left = 0, top = 0, width = 0, height = 0;
};

// Null when the key is not a fill rendered. A gradient aligned with its layer (the
// default) spans `layer`, what the layer shows; otherwise, or when `layer` is empty,
// `canvas`. Colours come as the document keeps them: linear light in a 32-bit document.
std::unique_ptr<Fill> parseFill(const std::string& key, const uint8_t* data, size_t size,
                                const FillBox& layer, const FillBox& canvas);

// A gradient's colour at each pixel, from the settings a gradient fill layer and a
// gradient overlay share ('Grad', 'Type', 'Angl', 'Scl ', 'Rvrs', 'Algn', 'Ofst'), laid
// over the boxes as parseFill lays them. Throws Unsupported for a noise gradient or an
// unknown shape.
std::unique_ptr<Fill> gradientFill(const Descriptor& settings, const FillBox& layer,
                                   const FillBox& canvas);

// An artboard ('artb', 'artd', 'abdd'): the rectangle its layers show within, and the
// colour beneath them there (null: transparent).
struct Artboard {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    std::unique_ptr<Fill> background;
};
Artboard parseArtboard(const uint8_t* data, size_t size);

// A colour descriptor ('RGBC', 'HSBC', 'Grsc', 'LbCl') as RGB in [0,1]; throws Unsupported
// for other models.
void descriptorColor(const Descriptor& color, float rgb[3]);

}  // namespace psd
