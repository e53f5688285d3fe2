// What of a layer record the renderer cannot draw, named for the user.
// Internal to the engine.
#pragma once

#include "psd/read/records.h"

#include <string>
#include <vector>

namespace psd {

// "drop shadow", "curves", ...: each thing once, in the order stored. Reads
// the blocks it needs; damaged ones are named as not rendered here, and the
// render itself fails on them.
std::vector<std::string> unrenderedFeatures(const DocumentData& doc, const LayerRecord& record);

}  // namespace psd
