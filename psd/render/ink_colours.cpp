#include "psd/render/ink_colours.h"

#include <lcms2.h>

#include <algorithm>

namespace psd {
namespace {

constexpr cmsUInt32Number kCmykaFloat =
    FLOAT_SH(1) | COLORSPACE_SH(PT_CMYK) | EXTRA_SH(1) | CHANNELS_SH(4) | BYTES_SH(4);

// The plain reading the engine's conversion inverts without a profile: each
// colour is its ink's stored value times black's.
void plainInks(const float* rgba, float* cmyka) {
    const float black = std::max({rgba[0], rgba[1], rgba[2]});
    for (int c = 0; c < 3; ++c)
        cmyka[c] = black > 0.0f ? std::clamp(rgba[c] / black, 0.0f, 1.0f) : 1.0f;
    cmyka[3] = std::clamp(black, 0.0f, 1.0f);
    cmyka[4] = rgba[3];
}

}  // namespace

InkColours::InkColours(const std::vector<uint8_t>& iccProfile) {
    if (iccProfile.empty())
        return;
    cmsHPROFILE cmyk = cmsOpenProfileFromMem(iccProfile.data(), cmsUInt32Number(iccProfile.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    if (cmyk && srgb && cmsGetColorSpace(cmyk) == cmsSigCmykData)
        transform_ =
            cmsCreateTransform(srgb, TYPE_RGBA_FLT, cmyk, kCmykaFloat, INTENT_RELATIVE_COLORIMETRIC,
                               cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_COPY_ALPHA);
    if (cmyk)
        cmsCloseProfile(cmyk);
    if (srgb)
        cmsCloseProfile(srgb);
}

InkColours::~InkColours() {
    if (transform_)
        cmsDeleteTransform(transform_);
}

void InkColours::fromRgba(const float* rgba, float* cmyka, size_t count) const {
    if (!transform_) {
        for (size_t i = 0; i < count; ++i)
            plainInks(rgba + i * 4, cmyka + i * 5);
        return;
    }
    cmsDoTransform(transform_, rgba, cmyka, cmsUInt32Number(count));
    // The profile counts ink in percent; the file stores what is left of white.
    for (size_t i = 0; i < count; ++i)
        for (size_t c = 0; c < 4; ++c)
            cmyka[i * 5 + c] = std::clamp(1.0f - cmyka[i * 5 + c] / 100.0f, 0.0f, 1.0f);
}

}  // namespace psd
