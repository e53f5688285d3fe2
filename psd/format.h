// What the format fixes for every document, shared by the reader and the writer: colour
// modes and compressions as the file stores them, row sizes, and every limit the engine
// holds documents to.
#pragma once

#include <cstddef>
#include <cstdint>

namespace psd {

// The header's values.
enum class ColorMode {
    Bitmap = 0,
    Grayscale = 1,
    Indexed = 2,
    RGB = 3,
    CMYK = 4,
    Multichannel = 7,
    Duotone = 8,
    Lab = 9,
};

// "Bitmap", "Grayscale", "Indexed", "RGB", "CMYK", "Multichannel", "Duotone", "Lab".
const char* colorModeName(ColorMode mode);

constexpr bool isKnownColorMode(uint32_t value) {
    switch (value) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 7:
    case 8:
    case 9:
        return true;
    default:
        return false;
    }
}

// Number of stored channels that carry colour for the mode.
constexpr int colorChannelCount(ColorMode mode) {
    switch (mode) {
    case ColorMode::RGB:
    case ColorMode::Lab:
        return 3;
    case ColorMode::CMYK:
        return 4;
    default:
        return 1;
    }
}

// The word in front of each channel's data.
enum class Compression : uint16_t { Raw = 0, Rle = 1, Zip = 2, ZipPrediction = 3 };

// "Raw", "RLE", "ZIP", "ZIP with prediction".
const char* compressionName(Compression compression);

constexpr bool isKnownCompression(uint32_t value) {
    return value <= uint16_t(Compression::ZipPrediction);
}

// Bytes of one stored row: rows end on a whole byte, which only 1-bit data notices.
constexpr uint64_t rowBytes(uint64_t width, int depth) { return (width * uint64_t(depth) + 7) / 8; }

// Limits. A document past one is damaged (reading) or cannot be stored (writing).

// Largest side of a canvas, layer or mask: the format's own, so larger claims are damage.
inline constexpr uint32_t kMaxPsdSide = 30000;
inline constexpr uint32_t kMaxPsbSide = 300000;
constexpr uint32_t maxSide(bool largeDocument) { return largeDocument ? kMaxPsbSide : kMaxPsdSide; }

// Most channels of a document or of one layer record: the format's own limit.
inline constexpr int kMaxChannels = 56;

// Most layer records the writer stores: their count is a signed 16-bit field. The reader
// needs no check, as that field cannot claim more than 32768.
inline constexpr size_t kMaxLayerRecords = 32767;

// Fewest bytes a layer record takes (bounds, channel count, blend signature and key,
// flags, extra data length): a layer count is checked against the bytes left with it.
inline constexpr uint64_t kSmallestLayerRecord = 16 + 2 + 12 + 4;

// Deepest group nesting the reader builds: real documents stay far below, and it bounds
// every later walk of the tree.
inline constexpr size_t kMaxGroupNesting = 256;

// Deflate cannot expand data more than about 1032 times; ZIP data claiming more is
// damaged and is refused before the output is reserved. The slack keeps tiny channels
// clear of the bound.
inline constexpr uint64_t kMaxDeflateRatio = 1032;
inline constexpr uint64_t kDeflateSlack = 1024;

// ZIP channels read a band at a time are inflated whole up to this size, as the
// whole-buffer inflater is about twice as fast as a streaming one; larger ones
// stream, so the memory a layer takes stays bounded whatever its size.
inline constexpr uint64_t kInflateWholeChannelBytes = uint64_t(16) << 20;

// The most bytes one PackBits packet stands for, reading and writing alike.
inline constexpr uint64_t kPackBitsMaxRun = 128;

// Masks feathered further than this many pixels, or so wide that the rows
// the blur holds (six times the radius of them) would take more than
// kMaxFeatherRingBytes, are drawn sharp and named as not rendered; shadows
// so blurred are not drawn. The blur costs about twelve times the radius in
// operations per pixel; the editor's widest shadow blurs by about 108.
inline constexpr double kMaxRenderedFeather = 110;
inline constexpr uint64_t kMaxFeatherRingBytes = uint64_t(16) << 20;

// Patterns larger than this many pixels are not drawn: a fill or overlay keeps
// its pattern whole, four bytes a pixel.
inline constexpr uint64_t kMaxPatternPixels = uint64_t(16) << 20;

// Resolution is stored as 16.16 fixed point, so it stays below this many dots per inch.
inline constexpr double kMaxResolutionDpi = 32768;

}  // namespace psd
