// An artboard ('artb', 'artd' or 'abdd' on a group): the rectangle its layers
// show within, and the colour beneath them there.
//
//   if (std::optional<psd::Artboard> a = psd::artboardOf(*doc, group))
//       ... a->left, a->top, a->right, a->bottom, a->backgroundKind, a->background
#pragma once

#include "psd/read/records.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace psd {

class Document;
struct LayerNode;

// The editor's background kinds, by the numbers it stores.
enum class ArtboardBackground : int32_t { White = 1, Black = 2, Transparent = 3, Colour = 4 };

struct Artboard {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    // Files from before the editor gave artboards a background store none,
    // and show them over transparency; so does a kind it never stores.
    ArtboardBackground backgroundKind = ArtboardBackground::Transparent;
    // RGB in [0,1]; none: transparent, or its own colour in a model not read.
    std::optional<std::array<float, 3>> background;
    // Why its own colour is left out (a colour model not read), else empty.
    std::string backgroundUnread;
};

// Throws psd::Error on damaged data: no rectangle, edges out of range, a
// side longer than a document's.
Artboard parseArtboard(const uint8_t* data, size_t size);

// The block that makes a group an artboard: the first of its artboard
// blocks. Null for a record without one.
const BlockRef* artboardBlock(const LayerRecord& record);

// The artboard a group is; none for a layer or group that is not one.
// Throws psd::Error for a damaged artboard.
std::optional<Artboard> artboardOf(const Document& doc, const LayerNode& layer);

}  // namespace psd
