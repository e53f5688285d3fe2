#include "psd/psd_pixels.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace psd {
namespace {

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

float readFloat(const uint8_t* p) {
    uint32_t bits = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

using ProfilePtr = std::unique_ptr<void, decltype(&cmsCloseProfile)>;
using TransformPtr = std::unique_ptr<void, decltype(&cmsDeleteTransform)>;

// Converts count interleaved pixels in one call; null when the profile is unusable.
bool transformPixels(cmsHPROFILE source, cmsUInt32Number inputFormat, cmsUInt32Number flags,
                     const uint8_t* in, uint8_t* rgba, uint64_t count) {
    ProfilePtr input(source, &cmsCloseProfile);
    ProfilePtr srgb(cmsCreate_sRGBProfile(), &cmsCloseProfile);
    if (!input || !srgb)
        return false;
    TransformPtr transform(cmsCreateTransform(input.get(), inputFormat, srgb.get(), TYPE_RGBA_8,
                                              INTENT_RELATIVE_COLORIMETRIC, flags),
                           &cmsDeleteTransform);
    if (!transform)
        return false;
    // cmsDoTransform counts pixels in 32 bits.
    constexpr uint64_t kChunk = 1u << 30;
    for (uint64_t done = 0; done < count; done += kChunk) {
        uint64_t n = std::min(kChunk, count - done);
        cmsDoTransform(transform.get(), in + done * T_CHANNELS(inputFormat), rgba + done * 4,
                       cmsUInt32Number(n));
    }
    return true;
}

void cmykWithoutProfile(const uint8_t* cmyk, uint8_t* rgba, uint64_t count) {
    // Stored values are 255 - ink, so (255 - ink_c)(255 - ink_k) / 255 is c * k / 255.
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* p = cmyk + 4 * i;
        for (int c = 0; c < 3; ++c)
            rgba[4 * i + c] = uint8_t((p[c] * p[3] + 127) / 255);
    }
}

std::vector<uint8_t> interleave(const std::vector<std::vector<uint8_t>>& planes, uint64_t count) {
    size_t n = planes.size();
    std::vector<uint8_t> out(count * n);
    for (size_t c = 0; c < n; ++c)
        for (uint64_t i = 0; i < count; ++i)
            out[i * n + c] = planes[c][i];
    return out;
}

// A set bit is black (or no coverage); rows are padded to whole bytes.
std::vector<uint8_t> unpackBits(const uint8_t* bits, uint32_t width, uint32_t height) {
    uint64_t rowBytes = (uint64_t(width) + 7) / 8;
    std::vector<uint8_t> out(uint64_t(width) * height);
    for (uint64_t y = 0; y < height; ++y)
        for (uint64_t x = 0; x < width; ++x) {
            bool set = bits[y * rowBytes + x / 8] & (0x80 >> (x % 8));
            out[y * width + x] = set ? 0 : 255;
        }
    return out;
}

}  // namespace

int colorChannelCount(ColorMode mode) {
    switch (mode) {
    case ColorMode::RGB:
    case ColorMode::Lab:
        return 3;
    case ColorMode::CMYK:
        return 4;
    default:
        return 1;
    }
}

std::vector<uint8_t> planeTo8Bit(const uint8_t* samples, uint32_t width, uint32_t height, int depth,
                                 bool linear) {
    if (depth == 1)
        return unpackBits(samples, width, height);
    uint64_t count = uint64_t(width) * height;
    std::vector<uint8_t> out(count);
    if (depth == 8) {
        std::memcpy(out.data(), samples, count);
    } else if (depth == 16) {
        for (uint64_t i = 0; i < count; ++i) {
            uint32_t v = uint32_t(samples[2 * i] << 8 | samples[2 * i + 1]);
            out[i] = uint8_t((v * 255 + 32767) / 65535);
        }
    } else if (depth == 32) {
        for (uint64_t i = 0; i < count; ++i)
            out[i] = floatTo8Bit(readFloat(samples + 4 * i), linear);
    }
    return out;
}

void convertToRgba(const PixelPlanes& planes, const ColorContext& context, uint8_t* out) {
    uint64_t count = uint64_t(planes.width) * planes.height;
    int n = colorChannelCount(planes.mode);
    std::vector<std::vector<uint8_t>> color(n);
    for (int c = 0; c < n; ++c) {
        const uint8_t* samples = c < int(planes.color.size()) ? planes.color[c] : nullptr;
        if (!samples)
            color[c].assign(count, 0);
        else
            color[c] = planeTo8Bit(samples, planes.width, planes.height, planes.depth, false);
    }

    switch (planes.mode) {
    case ColorMode::RGB:
        for (uint64_t i = 0; i < count; ++i)
            for (int c = 0; c < 3; ++c)
                out[4 * i + c] = color[c][i];
        break;
    case ColorMode::Indexed: {
        const std::vector<uint8_t>& table = *context.colorTable;
        for (uint64_t i = 0; i < count; ++i) {
            uint8_t index = color[0][i];
            for (int c = 0; c < 3; ++c)
                out[4 * i + c] = table[c * 256 + index];
        }
        break;
    }
    case ColorMode::CMYK: {
        std::vector<uint8_t> cmyk = interleave(color, count);
        const std::vector<uint8_t>* icc = context.iccProfile;
        bool converted = icc && !icc->empty() &&
                         transformPixels(cmsOpenProfileFromMem(icc->data(), cmsUInt32Number(icc->size())),
                                         TYPE_CMYK_8_REV, cmsFLAGS_BLACKPOINTCOMPENSATION,
                                         cmyk.data(), out, count);
        if (!converted)
            cmykWithoutProfile(cmyk.data(), out, count);
        break;
    }
    case ColorMode::Lab: {
        std::vector<uint8_t> lab = interleave(color, count);
        if (!transformPixels(cmsCreateLab4Profile(nullptr), TYPE_Lab_8, cmsFLAGS_NOOPTIMIZE, lab.data(), out, count))
            throw Error("cannot set up the Lab colour conversion");
        break;
    }
    case ColorMode::Bitmap:
    case ColorMode::Grayscale:
    case ColorMode::Duotone:
    case ColorMode::Multichannel:
        for (uint64_t i = 0; i < count; ++i)
            out[4 * i] = out[4 * i + 1] = out[4 * i + 2] = color[0][i];
        break;
    }

    std::vector<uint8_t> alpha;
    if (planes.alpha)
        alpha = planeTo8Bit(planes.alpha, planes.width, planes.height, planes.depth, true);
    for (uint64_t i = 0; i < count; ++i)
        out[4 * i + 3] = planes.alpha ? alpha[i] : 255;
    if (planes.mode == ColorMode::Indexed && context.transparentIndex >= 0)
        for (uint64_t i = 0; i < count; ++i)
            if (color[0][i] == context.transparentIndex)
                out[4 * i + 3] = 0;
}

void applyMask(uint8_t* rgba, const Rect& layerBounds, const std::vector<uint8_t>& mask8,
               const Rect& maskRect, uint8_t defaultColor) {
    int64_t width = layerBounds.width();
    int64_t maskWidth = maskRect.width();
    for (int64_t y = 0; y < layerBounds.height(); ++y) {
        int64_t docY = layerBounds.top + y;
        bool rowInside = docY >= maskRect.top && docY < maskRect.bottom;
        for (int64_t x = 0; x < width; ++x) {
            int64_t docX = layerBounds.left + x;
            uint8_t m = defaultColor;
            if (rowInside && docX >= maskRect.left && docX < maskRect.right)
                m = mask8[(docY - maskRect.top) * maskWidth + (docX - maskRect.left)];
            uint8_t& a = rgba[4 * (y * width + x) + 3];
            a = uint8_t((a * m + 127) / 255);
        }
    }
}

}  // namespace psd
