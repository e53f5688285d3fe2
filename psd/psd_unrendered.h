// What in a layer record the renderer does not draw, named for the user.
// Internal to the engine.
#pragma once

#include "psd/psd_records.h"

#include <string>
#include <vector>

namespace psd {

// "layer effects", "curves", ...: each thing once, in the order stored.
std::vector<std::string> unrenderedFeatures(const DocumentData& doc, const LayerRecord& record);

}  // namespace psd
