#pragma once

// Bitmap files put together field by field, for the BMP reader's tests and the
// seeds of its fuzzer: core and V3-V5 headers, palettes, run lengths, 16-bit and
// bit-field masks, top-down rows, and files whose fields lie about the rest.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bmp_builder {

using Bytes = std::vector<std::uint8_t>;

struct Bitmap {
    std::uint32_t headerSize = 40;
    std::int32_t width = 2;
    std::int32_t height = 2;  // negative: top-down
    int bitCount = 24;
    std::uint32_t compression = 0;
    std::vector<std::uint32_t> masks = {};    // in the header from size 52 on, else after it
    std::vector<std::uint32_t> palette = {};  // 0xRRGGBB
    std::uint32_t colorsUsed = 0;
    Bytes pixels = {};              // as stored: padded rows or run-length codes
    std::int64_t pixelOffset = -1;  // -1: right after the palette
};

Bytes build(const Bitmap& bitmap);

// Little-endian fields overwritten in place, to damage a file.
void set16(Bytes& bytes, std::size_t at, std::uint32_t value);
void set32(Bytes& bytes, std::size_t at, std::uint32_t value);

// Padded rows of `bitCount` bits a pixel whose every byte differs from its neighbours.
Bytes patternedRows(int width, int height, int bitCount);

}  // namespace bmp_builder
