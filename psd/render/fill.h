// Fill layers as colour functions ('SoCo' solid colour, 'GdFl' gradient), and the
// gradients a gradient overlay shares with them. Parsing takes a tagged block's data
// (without its 8BIM/key/length header) and throws psd::Error on damaged data,
// psd::Unsupported on settings not drawn.
#pragma once

#include "psd/errors.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace psd {

struct Descriptor;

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

// One colour everywhere, RGB in [0,1].
std::unique_ptr<Fill> solidFill(const float rgb[3]);

}  // namespace psd
