// The tagged blocks of every layer record of a PSD (not PSB) file, for tests of code that
// reads blocks the engine does not expose. Records come bottom first, as stored, so an
// index is a LayerNode's recordIndex.
#pragma once

#include "psd/big_endian.h"

#include <map>
#include <string>
#include <vector>

namespace layer_blocks {

using Blocks = std::multimap<std::string, std::vector<uint8_t>>;

inline void readBlocks(psd::ByteReader& in, uint64_t alignment, Blocks& out) {
    while (in.remaining() >= 12 && in.startsWith("8BIM")) {
        in.skip(4);
        std::string key = in.tag();
        uint32_t length = in.u32();
        psd::ByteReader data = in.block(length, "tagged block");
        out.emplace(key, std::vector<uint8_t>(data.current(), data.current() + length));
        in.skip(std::min<uint64_t>((alignment - length % alignment) % alignment, in.remaining()));
    }
}

inline std::vector<Blocks> readRecords(psd::ByteReader& in) {
    int16_t count = in.i16();
    std::vector<Blocks> records(size_t(count < 0 ? -count : count));
    for (Blocks& blocks : records) {
        in.skip(16);
        uint16_t channels = in.u16();
        in.skip(uint64_t(channels) * 6 + 12);
        psd::ByteReader extra = in.block(in.u32(), "extra data");
        extra.skip(extra.u32());  // mask
        extra.skip(extra.u32());  // blending ranges
        uint8_t nameLength = extra.u8();
        extra.skip((nameLength + 1 + 3) / 4 * 4 - 1);
        readBlocks(extra, 1, blocks);
    }
    return records;
}

inline std::vector<Blocks> layerBlocks(const std::vector<uint8_t>& file) {
    psd::ByteReader in(file.data(), file.size(), "test file");
    in.skip(26);
    in.skip(in.u32());  // colour mode data
    in.skip(in.u32());  // image resources
    psd::ByteReader section = in.block(in.u32(), "layer and mask information");
    psd::ByteReader info = section.block(section.u32(), "layer info");
    if (info.remaining() >= 2)
        return readRecords(info);
    section.skip(section.u32());  // global mask
    Blocks global;
    readBlocks(section, 4, global);
    for (const char* key : {"Lr16", "Lr32"}) {
        auto it = global.find(key);
        if (it == global.end())
            continue;
        psd::ByteReader records(it->second.data(), it->second.size(), "layer info");
        return readRecords(records);
    }
    return {};
}

}  // namespace layer_blocks
