#include "psd/read/artboard.h"

#include "psd/errors.h"
#include "psd/read/descriptor.h"
#include "psd/read/descriptor_color.h"

#include <cmath>
#include <string>

namespace psd {
namespace {

// The editor's background kinds: white, black, transparent, a colour of the user's.
enum ArtboardBackgroundKind { kWhite = 1, kBlack = 2, kTransparent = 3, kOther = 4 };

int32_t edge(const Descriptor& rect, const char* key) {
    const double v = rect.number(key, 0.0);
    if (!std::isfinite(v) || std::abs(v) > 1e9)
        throw Error(std::string("artboard: edge '") + key + "' out of range");
    return int32_t(std::lround(v));
}

}  // namespace

Artboard parseArtboard(const uint8_t* data, size_t size) {
    Descriptor d = readVersionedDescriptor(data, size);
    const Descriptor& rect = requireObject(d, "artboardRect", "artboard");
    Artboard artboard{edge(rect, "Left"), edge(rect, "Top "), edge(rect, "Rght"),
                      edge(rect, "Btom"), std::nullopt};
    // Older files name no background: the editor shows them over transparency.
    std::array<float, 3> rgb = {1.0f, 1.0f, 1.0f};
    switch (int(d.number("artboardBackgroundType", kTransparent))) {
    case kWhite:
        break;
    case kBlack:
        rgb = {0.0f, 0.0f, 0.0f};
        break;
    case kOther:
        descriptorColor(requireObject(d, "Clr ", "artboard"), rgb.data());
        break;
    default:
        return artboard;
    }
    artboard.background = rgb;
    return artboard;
}

}  // namespace psd
