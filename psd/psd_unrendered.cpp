#include "psd/psd_unrendered.h"

#include <algorithm>
#include <utility>

namespace psd {
namespace {

// Tagged blocks whose content changes the picture beyond the stored pixels.
const char* featureOf(const std::string& key) {
    static const std::pair<const char*, const char*> kFeatures[] = {
        {"lrFX", "layer effects"},
        {"lfx2", "layer effects"},
        {"lmfx", "layer effects"},
        {"SoCo", "solid colour fill"},
        {"GdFl", "gradient fill"},
        {"PtFl", "pattern fill"},
        {"levl", "levels"},
        {"curv", "curves"},
        {"hue ", "hue/saturation"},
        {"hue2", "hue/saturation"},
        {"brit", "brightness/contrast"},
        {"CgEd", "brightness/contrast"},
        {"nvrt", "invert"},
        {"blnc", "colour balance"},
        {"blwh", "black & white"},
        {"grdm", "gradient map"},
        {"expA", "exposure"},
        {"vibA", "vibrance"},
        {"mixr", "channel mixer"},
        {"thrs", "threshold"},
        {"post", "posterize"},
        {"phfl", "photo filter"},
        {"selc", "selective colour"},
        {"clrL", "colour lookup"},
    };
    for (const auto& [block, feature] : kFeatures)
        if (key == block)
            return feature;
    return nullptr;
}

bool hasColorPixels(const LayerRecord& record) {
    if (record.bounds.isEmpty())
        return false;
    return std::any_of(record.channels.begin(), record.channels.end(),
                       [](const ChannelRef& c) { return c.id >= 0 && c.length > 2; });
}

}  // namespace

std::vector<std::string> unrenderedFeatures(const DocumentData&, const LayerRecord& record) {
    std::vector<std::string> found;
    auto add = [&](std::string what) {
        if (std::find(found.begin(), found.end(), what) == found.end())
            found.push_back(std::move(what));
    };
    for (const BlockRef& block : record.blocks) {
        const char* feature = featureOf(block.key);
        if (!feature)
            continue;
        // A fill stored with its pixels is drawn from them.
        const bool fill = block.key == "SoCo" || block.key == "GdFl" || block.key == "PtFl";
        if (fill && hasColorPixels(record))
            continue;
        add(feature);
    }
    return found;
}

}  // namespace psd
