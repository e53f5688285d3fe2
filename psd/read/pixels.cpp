/*
 * Turns planes of 1, 8, 16 or 32-bit samples into interleaved pixels, and scales masks into a
 * row's alpha. For RGBA, each row is first brought to 8 bits by row8, then RowWriter makes RGB of
 * it by colour mode, through an lcms2 transform where there is one, and alpha is written last.
 * RgbaConverter keeps the transform and scratch rows between calls, so one converter must not run
 * on two threads at once. interleavePlanes leaves colour values unconverted and picks 8 or 16-bit
 * output by its sample type.
 */
#include "psd/read/pixels.h"

#include "psd/big_endian.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace psd {
namespace {

// With linear set the value is scaled straight, as alpha needs; otherwise it is linear light and
// goes through the sRGB curve. So 0.5 becomes 128 as alpha but 188 as colour. Values outside 0 to
// 1 are clamped.
uint8_t floatTo8Bit(float value, bool linear) {
    if (!(value > 0.0f))  // also NaN
        return 0;
    if (value >= 1.0f)
        return 255;
    double v = value;
    if (!linear)
        v = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
    return uint8_t(std::lround(v * 255.0));
}

// The bits are moved with memcpy, since reading an integer through a float pointer is undefined
// behaviour.
float readFloat(const uint8_t* p) {
    uint32_t bits = loadBigEndian32(p);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// Rounds to the nearest 8-bit value; the division by a constant compiles to a multiply.
inline uint8_t scale16(uint32_t value) { return uint8_t((value * 255 + 32767) / 65535); }

// Row y of a plane as 8-bit samples: the stored row itself when it is 8-bit, so it is
// read in place, else converted into scratch (width bytes).
const uint8_t* row8(const uint8_t* plane, uint32_t width, uint64_t y, int depth, bool linear,
                    uint8_t* scratch) {
    const uint8_t* row = plane + y * rowBytes(width, depth);
    switch (depth) {
    // The result points into the plane and scratch stays untouched, so callers must use the
    // returned pointer and not scratch.
    case 8:
        return row;
    case 16:
        // Samples are scaled by 255 / 65535, not cut to their high byte, so 65535 gives 255 and
        // 32768 gives 128.
        for (uint32_t x = 0; x < width; ++x)
            scratch[x] = scale16(loadBigEndian16(row + 2 * x));
        return scratch;
    case 32:
        for (uint32_t x = 0; x < width; ++x)
            scratch[x] = floatTo8Bit(readFloat(row + 4 * x), linear);
        return scratch;
    default:  // 1: a set bit is black (or no coverage)
        // The leftmost pixel is the highest bit: for x = 10 this tests byte 1 with mask 0x20.
        for (uint32_t x = 0; x < width; ++x)
            scratch[x] = (row[x / 8] & (0x80 >> (x % 8))) ? 0 : 255;
        return scratch;
    }
}

using ProfilePtr = std::unique_ptr<void, decltype(&cmsCloseProfile)>;
using TransformPtr = std::unique_ptr<void, decltype(&cmsDeleteTransform)>;

// A transform to sRGB RGBA, made once per layer and applied row by row; null when the
// profile is unusable.
TransformPtr makeTransform(cmsHPROFILE source, cmsUInt32Number inputFormat, cmsUInt32Number flags) {
    // Takes ownership of source, so it is closed on every path, failures included. Both profiles
    // may be closed on return because an lcms2 transform does not need them once it is made.
    ProfilePtr input(source, &cmsCloseProfile);
    ProfilePtr srgb(cmsCreate_sRGBProfile(), &cmsCloseProfile);
    if (!input || !srgb)
        return TransformPtr(nullptr, &cmsDeleteTransform);
    return TransformPtr(cmsCreateTransform(input.get(), inputFormat, srgb.get(), TYPE_RGBA_8,
                                           INTENT_RELATIVE_COLORIMETRIC, flags),
                        &cmsDeleteTransform);
}

TransformPtr colorTransform(ColorMode mode, const ColorContext& context) {
    if (mode == ColorMode::Lab) {
        // A null white point makes lcms2 use D50.
        TransformPtr lab =
            makeTransform(cmsCreateLab4Profile(nullptr), TYPE_Lab_8, cmsFLAGS_NOOPTIMIZE);
        // Lab has no fallback: with a null transform RowWriter would take the CMYK path, which
        // reads a fourth channel that Lab does not have.
        if (!lab)
            throw Error("cannot set up the Lab colour conversion");
        return lab;
    }
    const std::vector<uint8_t>* icc = context.iccProfile;
    // A null result is not an error here. CMYK without a profile is then written by
    // writeCmykWithoutProfile, and the remaining modes need no transform.
    if (mode != ColorMode::CMYK || !icc || icc->empty())
        return TransformPtr(nullptr, &cmsDeleteTransform);
    // The reversed CMYK format matches the stored values, where 0 is full ink. Bytes that lcms2
    // cannot open give a null profile, which makeTransform turns into a null transform.
    return makeTransform(cmsOpenProfileFromMem(icc->data(), cmsUInt32Number(icc->size())),
                         TYPE_CMYK_8_REV, cmsFLAGS_BLACKPOINTCOMPENSATION);
}

void writeCmykWithoutProfile(const uint8_t* const* cmyk, uint8_t* rgba, uint32_t width) {
    // Stored values are 255 - ink, so (255 - ink_c)(255 - ink_k) / 255 is c * k / 255.
    for (uint32_t x = 0; x < width; ++x) {
        // Adding 127 before dividing rounds to the nearest value: 128 and 128 give (16384 + 127) /
        // 255 = 64. A black value of 0, full ink, makes the pixel black.
        uint32_t k = cmyk[3][x];
        rgba[4 * x] = uint8_t((cmyk[0][x] * k + 127) / 255);
        rgba[4 * x + 1] = uint8_t((cmyk[1][x] * k + 127) / 255);
        rgba[4 * x + 2] = uint8_t((cmyk[2][x] * k + 127) / 255);
    }
}

// Writes one row's colour to rgba; alpha is written afterwards.
struct RowWriter {
    ColorMode mode;
    // Held by reference, so the context must outlive the converter.
    const ColorContext& context;
    // Borrowed from State, which owns and deletes it.
    void* transform;              // CMYK with a profile, and Lab
    std::vector<uint8_t> pixels;  // interleaved input of the transform, one row

    void write(const uint8_t* const* color, uint8_t* rgba, uint32_t width) {
        switch (mode) {
        case ColorMode::RGB:
            for (uint32_t x = 0; x < width; ++x) {
                rgba[4 * x] = color[0][x];
                rgba[4 * x + 1] = color[1][x];
                rgba[4 * x + 2] = color[2][x];
            }
            return;
        case ColorMode::Indexed: {
            // The table must have 768 bytes, as parseColorModeData stores it; the highest index,
            // 255, then reads byte 767 at most.
            const uint8_t* table = context.colorTable->data();
            for (uint32_t x = 0; x < width; ++x) {
                uint8_t index = color[0][x];
                rgba[4 * x] = table[index];
                rgba[4 * x + 1] = table[256 + index];
                rgba[4 * x + 2] = table[512 + index];
            }
            return;
        }
        case ColorMode::CMYK:
        case ColorMode::Lab:
            if (transform)
                return transformRow(color, mode == ColorMode::CMYK ? 4 : 3, rgba, width);
            return writeCmykWithoutProfile(color, rgba, width);
        // Only the first channel is shown, as grey; further channels of a Multichannel or Duotone
        // document are not read.
        case ColorMode::Bitmap:
        case ColorMode::Grayscale:
        case ColorMode::Duotone:
        case ColorMode::Multichannel:
            for (uint32_t x = 0; x < width; ++x)
                rgba[4 * x] = rgba[4 * x + 1] = rgba[4 * x + 2] = color[0][x];
            return;
        }
    }

    // lcms2 wants the channels of a pixel side by side, so the row is interleaved first. The count
    // n has to match the input format the transform was made with: 4 for CMYK, 3 for Lab.
    void transformRow(const uint8_t* const* color, int n, uint8_t* rgba, uint32_t width) {
        pixels.resize(size_t(width) * n);
        for (uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < n; ++c)
                pixels[size_t(x) * n + c] = color[c][x];
        // The output format has a fourth byte that lcms2 leaves alone without a copy-alpha flag,
        // which is why convert sets alpha itself.
        cmsDoTransform(transform, pixels.data(), rgba, width);
    }
};

}  // namespace

struct RgbaConverter::State {
    ColorMode mode;
    const ColorContext& context;
    // Must be declared before writer: members are initialised in declaration order, and writer
    // takes its pointer from this one.
    TransformPtr transform;
    RowWriter writer;
    std::vector<uint8_t> scratch;  // rows of samples that are not 8-bit: each colour and alpha
    std::vector<uint8_t> missing;  // a colour channel that is not stored reads as 0

    // Scratch has one row per colour channel and one more for alpha. They cannot share a row,
    // since the writer reads all colour rows together.
    State(ColorMode m, uint32_t width, const ColorContext& c)
        : mode(m),
          context(c),
          transform(colorTransform(m, c)),
          writer{m, c, transform.get(), {}},
          scratch(size_t(width) * (colorChannelCount(m) + 1)),
          missing(width, 0) {}
};

RgbaConverter::RgbaConverter(ColorMode mode, uint32_t width, const ColorContext& context)
    : state_(std::make_unique<State>(mode, width, context)) {}

// Defined here because unique_ptr can only delete State where the type is complete.
RgbaConverter::~RgbaConverter() = default;

// The planes must have the mode the converter was built with and be no wider than its width, as
// the scratch rows and the transform were set up for those. Calls may pass successive bands of one
// layer; each writes from the start of out.
void RgbaConverter::convert(const PixelPlanes& planes, uint8_t* out) {
    State& s = *state_;
    const uint32_t width = planes.width;
    const int n = colorChannelCount(planes.mode);
    const uint8_t* color[4] = {};
    const bool indexedTransparency =
        planes.mode == ColorMode::Indexed && s.context.transparentIndex >= 0;

    for (uint64_t y = 0; y < planes.height; ++y) {
        for (int c = 0; c < n; ++c) {
            // A channel that is absent or null reads as a row of zeros, so the writer never meets
            // a null pointer among the channels its mode uses.
            const uint8_t* plane = c < int(planes.color.size()) ? planes.color[c] : nullptr;
            color[c] = plane ? row8(plane, width, y, planes.depth, false,
                                    s.scratch.data() + size_t(c) * width)
                             : s.missing.data();
        }
        uint8_t* rgba = out + y * width * 4;
        s.writer.write(color, rgba, width);
        // Alpha is coverage, not light, so it is converted with linear set and skips the sRGB
        // curve.
        if (planes.alpha) {
            const uint8_t* alpha = row8(planes.alpha, width, y, planes.depth, true,
                                        s.scratch.data() + size_t(n) * width);
            for (uint32_t x = 0; x < width; ++x)
                rgba[4 * x + 3] = alpha[x];
        } else {
            for (uint32_t x = 0; x < width; ++x)
                rgba[4 * x + 3] = 255;
        }
        // Runs after alpha is written, so the transparent index wins over both the stored alpha
        // and the opaque default. color[0] still holds the indices, not the colours.
        if (indexedTransparency)
            for (uint32_t x = 0; x < width; ++x)
                if (color[0][x] == s.context.transparentIndex)
                    rgba[4 * x + 3] = 0;
    }
}

// Sets up the transform afresh on each call; for several bands of one layer, a kept RgbaConverter
// avoids that cost.
void convertToRgba(const PixelPlanes& planes, const ColorContext& context, uint8_t* out) {
    RgbaConverter(planes.mode, planes.width, context).convert(planes, out);
}

namespace {

// Row y of a plane as 16-bit samples in `out` (width of them), as row8 gives
// 8-bit ones.
void row16(const uint8_t* row, uint32_t width, int depth, bool linear, uint16_t* out) {
    switch (depth) {
    // 257 maps the full range exactly: 255 becomes 65535 and 128 becomes 32896.
    case 8:
        for (uint32_t x = 0; x < width; ++x)
            out[x] = uint16_t(row[x] * 257);
        return;
    case 16:
        for (uint32_t x = 0; x < width; ++x)
            out[x] = loadBigEndian16(row + 2 * size_t(x));
        return;
    case 32:
        for (uint32_t x = 0; x < width; ++x) {
            float v = readFloat(row + 4 * size_t(x));
            if (!(v > 0.0f))  // also NaN
                v = 0.0f;
            else if (v >= 1.0f)
                v = 1.0f;
            else if (!linear)
                v = v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
            out[x] = uint16_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 65535.0f));
        }
        return;
    default:  // 1: a set bit is black (or no coverage)
        for (uint32_t x = 0; x < width; ++x)
            out[x] = (row[x / 8] & (0x80 >> (x % 8))) ? 0 : 65535;
        return;
    }
}

// Row y of a plane in `Sample`s: the stored row itself where it already is.
const uint8_t* rowOf(const uint8_t* plane, uint32_t width, uint64_t y, int depth, bool linear,
                     uint8_t* scratch) {
    return row8(plane, width, y, depth, linear, scratch);
}
// Chosen by the type of scratch. Even 16-bit rows are converted, because they are stored
// big-endian, so unlike the 8-bit overload this one never returns a pointer into the plane.
const uint16_t* rowOf(const uint8_t* plane, uint32_t width, uint64_t y, int depth, bool linear,
                      uint16_t* scratch) {
    row16(plane + y * rowBytes(width, depth), width, depth, linear, scratch);
    return scratch;
}

// Scales a mask's rows onto one row of samples, alpha the last of each pixel.
template <typename Sample>
void maskRow(Sample* row, const Rect& layerBounds, int64_t docY, const uint8_t* maskRow,
             const Rect& maskRect, uint8_t defaultColor, size_t pixelSamples) {
    // From here columns are counted from the layer's left edge. With the layer at 10, 100 wide,
    // and the mask from 5 to 60, the mask covers columns 0 to 50, and column 0 reads the mask's
    // sample 5.
    const int64_t width = layerBounds.width();
    // The mask's columns within the layer, the same on every row it covers.
    const int64_t inside0 =
        std::clamp<int64_t>(int64_t(maskRect.left) - layerBounds.left, 0, width);
    // Using inside0 as the lower bound makes a mask beside the layer, or one with inverted sides,
    // an empty span instead of a negative one.
    const int64_t inside1 =
        std::clamp<int64_t>(int64_t(maskRect.right) - layerBounds.left, inside0, width);
    // Alpha is multiplied in place with rounding: 200 under a mask value of 128 gives (25600 +
    // 127) / 255 = 100.
    auto scale = [](Sample& a, uint32_t m) { a = Sample((uint64_t(a) * m + 127) / 255); };
    Sample* alpha = row + pixelSamples - 1;
    auto fill = [&](int64_t from, int64_t to) {
        if (defaultColor != 255)  // 255 leaves alpha as it is
            for (int64_t x = from; x < to; ++x)
                scale(alpha[pixelSamples * size_t(x)], defaultColor);
    };
    // A missing row or one outside the mask takes the default colour throughout. This has to
    // return before the pointer below is formed from maskRow.
    if (!maskRow || docY < maskRect.top || docY >= maskRect.bottom || inside0 == inside1) {
        fill(0, width);
        return;
    }
    const uint8_t* mask = maskRow + (layerBounds.left + inside0 - maskRect.left);
    // The three spans cover each column exactly once. That matters because a column scaled twice
    // would have the mask applied twice.
    fill(0, inside0);
    for (int64_t x = inside0; x < inside1; ++x)
        scale(alpha[pixelSamples * size_t(x)], mask[x - inside0]);
    fill(inside1, width);
}

}  // namespace

template <typename Sample>
bool interleavePlanes(const PixelPlanes& planes, bool storedCmyk, Sample* out) {
    // In these modes channel 0 is repeated as red, green and blue.
    const bool oneChannel = planes.mode == ColorMode::Grayscale ||
                            planes.mode == ColorMode::Duotone ||
                            planes.mode == ColorMode::Multichannel;
    const bool cmyk = storedCmyk && planes.mode == ColorMode::CMYK;
    // Returns before anything is written, so out is unchanged when the mode, such as Lab or
    // Indexed, cannot be passed on as stored.
    if (planes.mode != ColorMode::RGB && !oneChannel && !cmyk)
        return false;
    constexpr Sample kFull = std::numeric_limits<Sample>::max();
    // Each pixel takes one sample more than this for alpha: 5 for CMYK, 4 otherwise. out must have
    // room for that.
    const size_t colours = cmyk ? 4 : 3;
    // One row is enough here, because each channel is copied to its place in out before the next
    // is read.
    std::vector<Sample> scratch(planes.width);
    for (uint64_t y = 0; y < planes.height; ++y) {
        Sample* target = out + y * planes.width * (colours + 1);
        for (size_t c = 0; c <= colours; ++c) {
            const size_t source = oneChannel && c < colours ? 0 : c;
            const uint8_t* plane = c == colours                   ? planes.alpha
                                   : source < planes.color.size() ? planes.color[source]
                                                                  : nullptr;
            const Sample* row =
                plane ? rowOf(plane, planes.width, y, planes.depth, c == colours, scratch.data())
                      : nullptr;
            // A plane that is not there reads as opaque for alpha and as 0 for a colour.
            for (uint32_t x = 0; x < planes.width; ++x)
                target[x * (colours + 1) + c] = row ? row[x] : c == colours ? kFull : Sample(0);
        }
    }
    return true;
}

// The template's body is visible only in this source file, so these two instantiations are what
// other files can link to.
template bool interleavePlanes(const PixelPlanes&, bool, uint8_t*);
template bool interleavePlanes(const PixelPlanes&, bool, uint16_t*);

// The mask stays 8-bit; only the samples it scales are wider. Calling this once per mask
// multiplies their effects.
void applyMaskRow16(uint16_t* row, const Rect& layerBounds, int64_t docY, const uint8_t* mask,
                    const Rect& maskRect, uint8_t defaultColor, size_t pixelSamples) {
    maskRow(row, layerBounds, docY, mask, maskRect, defaultColor, pixelSamples);
}

// Samples are single bytes here, so pixelBytes is also the number of samples per pixel.
void applyMaskRow(uint8_t* row, const Rect& layerBounds, int64_t docY, const uint8_t* mask,
                  const Rect& maskRect, uint8_t defaultColor, size_t pixelBytes) {
    maskRow(row, layerBounds, docY, mask, maskRect, defaultColor, pixelBytes);
}

// Passes the row as a plane of which row 0 is wanted. For 8-bit input the result is row itself,
// valid only as long as that memory is.
const uint8_t* rowTo8Bit(const uint8_t* row, uint32_t width, int depth, bool linear,
                         uint8_t* scratch) {
    return row8(row, width, 0, depth, linear, scratch);
}

}  // namespace psd
