// Decompresses one channel's samples. Output buffers have exactly the size the
// geometry asks for; data that would overrun them is an error, never a write.
#pragma once

#include "psd/psd_records.h"

#include <cstdint>
#include <vector>

namespace psd {

struct ChannelGeometry {
    uint32_t width = 0;
    uint32_t height = 0;
    int depth = 8;  // bits per sample
    bool largeDocument = false;

    uint64_t rowBytes() const { return (uint64_t(width) * depth + 7) / 8; }
    uint64_t planeBytes() const { return rowBytes() * height; }
};

// Decodes `planes` planes compressed together (the merged image keeps all channels in
// one stream; a layer channel is one plane). data starts after the compression word.
std::vector<uint8_t> decodePlanes(const uint8_t* data, uint64_t size, Compression compression,
                                  const ChannelGeometry& geometry, uint32_t planes);

}  // namespace psd
