/*
 * Looks up a layer block's four-character key in a fixed table and tells whether it makes a fill
 * or an adjustment, and under which name.
 */
#include "psd/read/content_keys.h"

namespace psd {
namespace {

// Keys are compared whole, so the trailing space in "hue " is part of the key. Keys may share a
// name: hue2 and "hue " both give hue/saturation.
constexpr ContentKey kContentKeys[] = {
    {"nvrt", "invert", ContentKind::Adjustment},
    {"levl", "levels", ContentKind::Adjustment},
    {"curv", "curves", ContentKind::Adjustment},
    {"brit", "brightness/contrast", ContentKind::Adjustment},
    {"CgEd", "brightness/contrast", ContentKind::Adjustment},
    {"hue2", "hue/saturation", ContentKind::Adjustment},
    {"hue ", "hue/saturation", ContentKind::Adjustment},
    {"blnc", "color balance", ContentKind::Adjustment},
    {"blwh", "black & white", ContentKind::Adjustment},
    {"expA", "exposure", ContentKind::Adjustment},
    {"vibA", "vibrance", ContentKind::Adjustment},
    {"mixr", "channel mixer", ContentKind::Adjustment},
    {"phfl", "photo filter", ContentKind::Adjustment},
    {"selc", "selective color", ContentKind::Adjustment},
    {"grdm", "gradient map", ContentKind::Adjustment},
    {"thrs", "threshold", ContentKind::Adjustment},
    {"post", "posterize", ContentKind::Adjustment},
    {"clrL", "color lookup", ContentKind::Adjustment},
    {"SoCo", "solid color fill", ContentKind::Fill},
    {"GdFl", "gradient fill", ContentKind::Fill},
    {"PtFl", "pattern fill", ContentKind::Fill},
};

}  // namespace

// The result points into the static table, so it stays valid for the whole run and must not be
// freed.
const ContentKey* contentKeyOf(std::string_view key) {
    for (const ContentKey& known : kContentKeys)
        if (key == known.key)
            return &known;
    return nullptr;
}

}  // namespace psd
