#pragma once

// Small PSD and PSB documents put together field by field, for the reader's and the
// renderer's tests and the fuzzer's seeds: what the engine's writer never makes (other
// colour modes and depths, section dividers of every kind, 'Lr16' blocks, damaged
// lengths, any blend mode or tagged block). `build` remembers where each section
// starts, so a test can cut or damage exactly one.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace psd_builder {

using Bytes = std::vector<std::uint8_t>;

// Big-endian fields, appended.
void put16(Bytes& out, std::uint32_t value);
void put32(Bytes& out, std::uint32_t value);
void put64(Bytes& out, std::uint64_t value);
void putText(Bytes& out, const std::string& text);
void append(Bytes& out, const Bytes& more);
// Overwrites a 32-bit field of built bytes, to damage it.
void setBytes32(Bytes& bytes, std::size_t offset, std::uint32_t value);

Bytes zlibCompress(const Bytes& data);

// A channel's stored bytes: the compression word, then the data.
Bytes channel(std::uint16_t compression, const Bytes& data);
Bytes rawChannel(const Bytes& samples);
// Samples cut into rows of `rowBytes`, each PackBits-coded (runs of two or more
// repeated), after the rows' byte counts: two bytes each, four in a PSB.
Bytes rleChannel(const Bytes& samples, std::size_t rowBytes, bool psb);
Bytes packBits(const Bytes& row);

// A layer record's flag: the layer is hidden.
inline constexpr std::uint8_t kHidden = 0x02;

struct Layer {
    std::string name = "Layer";
    std::int32_t top = 0, left = 0, bottom = 2, right = 2;
    std::vector<std::pair<std::int16_t, Bytes>> channels;  // id, stored bytes
    Bytes maskRecord;               // the layer mask data block, without its length
    int section = -1;               // 'lsct' type, -1: none
    std::string unicodeName;        // 'luni' (ASCII here), empty: none
    std::string blendKey = "norm";  // four characters
    std::uint8_t opacity = 255;
    std::uint8_t clipping = 0;  // 1: clipped to the layer below
    std::uint8_t flags = 0;     // kHidden, ...
    // The blend key the 'lsct' block carries after its type; empty: none. A
    // group's own mode is the one stored here.
    std::string sectionBlendKey;
    // The blending ranges' bytes, without their length: the grey pair, then a
    // pair a channel, each range four bytes; empty: none stored.
    Bytes blendingRanges;
    // Further tagged blocks, after the others: key, data.
    std::vector<std::pair<std::string, Bytes>> blocks;
};

struct Document {
    bool psb = false;
    std::uint16_t channels = 3;
    std::uint32_t width = 2, height = 2;
    std::uint16_t depth = 8;
    std::uint16_t mode = 3;  // RGB
    Bytes colorModeData;
    std::uint16_t transparentIndex = 0xFFFF;  // no palette entry has this index
    std::vector<Layer> layers;                // bottom first
    // The layers in an 'Lr16' block after an empty layer info, as Photoshop stores
    // 16-bit documents. PSD only.
    bool layersInLr16 = false;
    // Tagged blocks after the global layer mask info (and after 'Lr16'): key,
    // data, each padded to 4 bytes. In a PSB the keys the format widens there
    // ('lnk2', 'lnk3', 'lnkE', ...) have 8-byte lengths.
    std::vector<std::pair<std::string, Bytes>> globalBlocks;
    // Image resources after the transparent index's: id, data (padded to
    // an even length).
    std::vector<std::pair<std::uint16_t, Bytes>> resources;
    Bytes merged;  // compression word and data; empty: raw, all zero
};

// The document's bytes and where its parts start.
struct Built {
    Bytes bytes;
    std::size_t colorModeData = 0;  // its length field
    std::size_t resources = 0;      // its length field
    std::size_t layerInfo = 0;      // the layer info's length field, after the section's
    std::size_t layerRecords = 0;   // the first record, after the layer count
    std::size_t channelData = 0;
    std::size_t mergedImage = 0;
};

Built build(const Document& doc);

// The layer mask data block of a rectangle, its colour outside and its flags.
Bytes maskRecord(std::int32_t top, std::int32_t left, std::int32_t bottom, std::int32_t right,
                 std::uint8_t defaultColor, std::uint8_t flags);

// A 2x2 RGB layer with raw channels: red, green, blue and transparency.
Layer rgbLayer(const std::string& name, std::uint8_t red = 200, std::uint8_t alpha = 255);
// A layer of one colour (red, green, blue, alpha) over its rectangle, in raw channels.
Layer solidLayer(const std::string& name, std::int32_t left, std::int32_t top, std::int32_t width,
                 std::int32_t height, std::array<std::uint8_t, 4> rgba);

// A record without pixels carrying a section type: 1 or 2 names a group above its
// layers, 3 is the divider below them.
Layer groupRecord(const std::string& name, int type = 1);
Layer divider();

}  // namespace psd_builder
