// Tagged blocks added to the layer records of a document the engine's writer
// made: the writer stores names and groups alone, the benchmark's effects
// document also needs fill settings, vector masks and layer effects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct TaggedBlock {
    std::string key;            // four characters
    std::vector<uint8_t> data;  // padded to four bytes when written
};

// Copies the PSD at `from` to `to` with `blocks[i]` appended to the extra
// data of the i-th layer record as the file stores them (bottom-most first,
// a group's end marker before its layers). Everything else is copied as it
// is, a piece at a time. Throws psd::WriteError on a file it cannot read or
// write, or whose layers do not match `blocks`.
void addTaggedBlocks(const std::string& from, const std::string& to,
                     const std::vector<std::vector<TaggedBlock>>& blocks);

}  // namespace bench
