// Layer records of the PSD writer: the layer tree flattened into the file's
// order, and each record's extra data (mask, names, section divider).
#pragma once

#include "psd/write/writer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace psd::writer_detail {

struct Record {
    enum class Kind { Pixels, Group, GroupEnd };
    Kind kind;
    const WriteLayer* layer;  // the group itself for GroupEnd
};

// Bottom-most first, as the file stores them: a group becomes its end marker,
// then its children, then the group's own record above them.
std::vector<Record> flattenLayers(const std::vector<WriteLayer>& layersTopFirst);

constexpr int16_t kTransparencyChannel = -1;
constexpr int16_t kMaskChannel = -2;

// Channel ids in the order their data follows: transparency, colours, mask.
std::vector<int16_t> channelIds(const Record& record, int colorChannels);

// Everything of a record after its fixed fields, without the length before it.
std::vector<uint8_t> recordExtraData(const Record& record);

// The ASCII name older readers show: other characters become '_'.
std::string pascalName(const std::string& utf8);

}  // namespace psd::writer_detail
