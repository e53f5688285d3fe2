// Writes the BMP fuzzer's seed corpus: small bitmaps of every kind the reader
// takes (24/32-bit from our writer; palettes, run lengths, 16-bit, bit-field
// masks, core and V3-V5 headers, top-down rows put together field by field),
// and the awkward ones its edge cases need: runs and jumps past the edges,
// palettes and masks the file doesn't hold.
#include "pictures/bmp_writer.h"

#include <QImage>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A bitmap put together field by field.
struct Bitmap {
    std::uint32_t headerSize = 40;
    std::int32_t width = 3;
    std::int32_t height = 2;  // negative: top-down
    int bitCount = 24;
    std::uint32_t compression = 0;
    std::vector<std::uint32_t> masks = {};    // in the header from size 52 on, else after it
    std::vector<std::uint32_t> palette = {};  // 0xRRGGBB
    std::uint32_t colorsUsed = 0;
    Bytes pixels = {};              // as stored: padded rows or run-length codes
    std::int64_t pixelOffset = -1;  // -1: right after the palette
};

void put16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = std::uint8_t(v);
    b[at + 1] = std::uint8_t(v >> 8);
}

void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

Bytes build(const Bitmap& m) {
    const bool core = m.headerSize == 12;
    const std::size_t masksAfter = m.headerSize == 40 ? m.masks.size() * 4 : 0;
    const std::size_t entry = core ? 3 : 4;
    const std::size_t end = 14 + m.headerSize + masksAfter + m.palette.size() * entry;
    const std::size_t offset = m.pixelOffset < 0 ? end : std::size_t(m.pixelOffset);
    Bytes b(std::max(end, offset), 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, std::uint32_t(b.size() + m.pixels.size()));
    put32(b, 10, std::uint32_t(offset));
    put32(b, 14, m.headerSize);
    if (core) {
        put16(b, 18, std::uint32_t(m.width));
        put16(b, 20, std::uint32_t(m.height));
        put16(b, 22, 1);
        put16(b, 24, std::uint32_t(m.bitCount));
    } else {
        put32(b, 18, std::uint32_t(m.width));
        put32(b, 22, std::uint32_t(m.height));
        put16(b, 26, 1);
        put16(b, 28, std::uint32_t(m.bitCount));
        put32(b, 30, m.compression);
        put32(b, 34, std::uint32_t(m.pixels.size()));
        put32(b, 38, 2835);
        put32(b, 42, 2835);
        put32(b, 46, m.colorsUsed);
        for (std::size_t i = 0; i < m.masks.size(); ++i)
            put32(b, 54 + i * 4, m.masks[i]);
        if (m.headerSize >= 108)
            put32(b, 14 + 56, 0x73524742);  // 'sRGB'
    }
    std::size_t at = 14 + m.headerSize + masksAfter;
    for (std::uint32_t rgb : m.palette) {
        b[at] = std::uint8_t(rgb);
        b[at + 1] = std::uint8_t(rgb >> 8);
        b[at + 2] = std::uint8_t(rgb >> 16);
        at += entry;
    }
    b.insert(b.end(), m.pixels.begin(), m.pixels.end());
    return b;
}

// Patterned padded rows, so every byte of a pixel differs.
Bytes rows(int width, int height, int bitCount) {
    const std::size_t rowBytes = (std::size_t(width) * bitCount + 31) / 32 * 4;
    Bytes b(rowBytes * std::size_t(height < 0 ? -height : height));
    for (std::size_t i = 0; i < b.size(); ++i)
        b[i] = std::uint8_t(i * 37 + 11);
    return b;
}

const std::vector<std::uint32_t> kFourColours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

std::vector<std::uint32_t> grey(int count) {
    std::vector<std::uint32_t> palette;
    for (int i = 0; i < count; ++i) {
        const std::uint32_t v = std::uint32_t(i * 255 / (count - 1));
        palette.push_back(v << 16 | v << 8 | v);
    }
    return palette;
}

struct Seed {
    const char* name;
    Bitmap bitmap;
};

std::vector<Seed> handmade() {
    return {
        // Every kind the reader takes.
        {"pal1-width9",
         {.width = 9, .bitCount = 1, .palette = {0x0000FF, 0xFFFFFF}, .pixels = rows(9, 2, 1)}},
        {"pal4-three-colours",
         {.width = 5,
          .bitCount = 4,
          .palette = {0, 0xFFFFFF, 0x00FF00},
          .colorsUsed = 3,
          .pixels = {0x12, 0x01, 0x20, 0, 0x21, 0x10, 0x02, 0}}},
        {"pal8-top-down",
         {.height = -2,
          .bitCount = 8,
          .palette = kFourColours,
          .colorsUsed = 4,
          .pixels = {0, 1, 2, 0, 3, 2, 1, 0}}},
        {"pal8-full-palette",
         {.width = 4,
          .bitCount = 8,
          .palette = grey(256),
          .pixels = {0, 85, 170, 255, 255, 170, 85, 0}}},
        {"rle8-runs-literal-jump",
         {.width = 6,
          .height = 4,
          .bitCount = 8,
          .compression = 1,
          .palette = kFourColours,
          .colorsUsed = 4,
          .pixels = {3, 1, 0, 3, 2, 3, 0, 0, 0, 0,  // run, odd literal padded, end of row
                     0, 2, 2, 1,                    // jump right 2, up 1
                     4, 2, 0, 0,                    // run, end of row
                     0, 4, 1, 2, 3, 0, 0, 1}}},     // literal, end of picture
        {"rle4-runs-literal",
         {.width = 8,
          .height = 2,
          .bitCount = 4,
          .compression = 2,
          .palette = kFourColours,
          .colorsUsed = 4,
          .pixels = {0, 3, 0x21, 0x00, 5, 0x13, 0, 0,  // literal of 3, alternating run
                     8, 0x20, 0, 1}}},
        {"rgb16-555",
         {.height = -2,
          .bitCount = 16,
          .pixels = {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0, 0, 0x10, 0x42, 0xFF, 0x7F, 0x00, 0x00,
                     0, 0}}},
        {"rgb16-565-masks-after-header",
         {.width = 2,
          .bitCount = 16,
          .compression = 3,
          .masks = {0xF800, 0x07E0, 0x001F},
          .pixels = {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF}}},
        {"argb16-4444-v3-header",
         {.headerSize = 56,
          .width = 2,
          .bitCount = 16,
          .compression = 3,
          .masks = {0x0F00, 0x00F0, 0x000F, 0xF000},
          .pixels = {0x0F, 0xF0, 0xF0, 0x80, 0x34, 0x12, 0x00, 0x0F}}},
        {"argb32-alpha-bitfields-after-header",
         {.width = 2,
          .height = -1,
          .bitCount = 32,
          .compression = 6,
          .masks = {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000},
          .pixels = {255, 0, 0, 128, 1, 2, 3, 0}}},
        {"rgb32-masks-in-52-byte-header",
         {.headerSize = 52,
          .width = 2,
          .bitCount = 32,
          .compression = 3,
          .masks = {0xFF000000, 0x00FF0000, 0x0000FF00},
          .pixels = rows(2, 2, 32)}},
        {"rgb32-ten-bit-masks",
         {.width = 2,
          .bitCount = 32,
          .compression = 3,
          .masks = {0x3FF00000, 0x000FFC00, 0x000003FF},
          .pixels = rows(2, 2, 32)}},
        {"argb32-v4-header",
         {.headerSize = 108,
          .width = 2,
          .bitCount = 32,
          .compression = 3,
          .masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
          .pixels = rows(2, 2, 32)}},
        {"rgb32-v5-header-no-alpha",
         {.headerSize = 124,
          .width = 2,
          .height = -1,
          .bitCount = 32,
          .compression = 3,
          .masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0},
          .pixels = {1, 2, 3, 0, 4, 5, 6, 77}}},
        {"rgb32-plain", {.width = 2, .bitCount = 32, .pixels = rows(2, 2, 32)}},
        {"rgb24-top-down", {.width = 3, .height = -3, .pixels = rows(3, 3, 24)}},
        // A core header has no count of colours: the palette is always full.
        {"core-pal4",
         {.headerSize = 12,
          .width = 3,
          .bitCount = 4,
          .palette = grey(16),
          .pixels = {0x01, 0x20, 0, 0, 0xFE, 0xD0, 0, 0}}},
        {"core-rgb24", {.headerSize = 12, .width = 2, .pixels = rows(2, 2, 24)}},

        // Edge cases: each reader path that must stop at an edge, fill in or fail.
        {"rle8-run-past-row-end",
         {.width = 4,
          .height = 2,
          .bitCount = 8,
          .compression = 1,
          .palette = kFourColours,
          .colorsUsed = 4,
          .pixels = {200, 1, 0, 0, 0, 7, 1, 2, 3, 1, 2, 3, 1, 0, 0, 1}}},
        {"rle4-literal-past-row-end",
         {.width = 3,
          .height = 1,
          .bitCount = 4,
          .compression = 2,
          .palette = kFourColours,
          .colorsUsed = 4,
          .pixels = {0, 9, 0x12, 0x30, 0x12, 0x30, 0x10, 0, 0, 1}}},
        {"rle8-jump-past-the-top",
         {.width = 4,
          .height = 2,
          .bitCount = 8,
          .compression = 1,
          .palette = kFourColours,
          .colorsUsed = 4,
          .pixels = {2, 3, 0, 2, 255, 255, 2, 1}}},
        {"rle8-without-end",
         {.width = 4,
          .height = 3,
          .bitCount = 8,
          .compression = 1,
          .palette = kFourColours,
          .colorsUsed = 4,
          .pixels = {4, 1, 0, 0, 3}}},
        {"rle8-literal-cut-off",
         {.width = 8,
          .height = 1,
          .bitCount = 8,
          .compression = 1,
          .palette = kFourColours,
          .colorsUsed = 4,
          .pixels = {0, 9, 1, 2, 3}}},
        {"rle8-indices-past-the-palette",
         {.width = 4,
          .height = 1,
          .bitCount = 8,
          .compression = 1,
          .palette = kFourColours,
          .colorsUsed = 4,
          .pixels = {2, 200, 0, 2, 250, 251, 0, 1}}},
        {"pal8-colours-used-beyond-the-file",
         {.width = 2,
          .height = 1,
          .bitCount = 8,
          .palette = {0xFF0000, 0x00FF00},
          .colorsUsed = 256,
          .pixels = {0, 1, 0, 0}}},
        {"pal4-colours-used-beyond-the-depth",
         {.width = 2,
          .height = 1,
          .bitCount = 4,
          .palette = kFourColours,
          .colorsUsed = 17,
          .pixels = {0x01, 0, 0, 0}}},
        {"pal8-indices-past-colours-used",
         {.width = 4,
          .height = 1,
          .bitCount = 8,
          .palette = {0xFF0000, 0x00FF00},
          .colorsUsed = 2,
          .pixels = {0, 1, 2, 255}}},
        {"masks-after-header-beyond-the-file",
         {.width = 1,
          .height = 1,
          .bitCount = 32,
          .compression = 6,
          .pixels = {1, 2, 3, 4},
          .pixelOffset = 54}},
        {"masks-overlapping",
         {.width = 1,
          .height = 1,
          .bitCount = 16,
          .compression = 3,
          .masks = {0xFF00, 0x0FF0, 0x000F},
          .pixels = {0, 0, 0, 0}}},
        {"masks-with-a-gap",
         {.width = 1,
          .height = 1,
          .bitCount = 16,
          .compression = 3,
          .masks = {0xF0F0, 0x0F00, 0x000F},
          .pixels = {0, 0, 0, 0}}},
        {"rle8-row-wider-than-a-picture",
         {.width = 1 << 27,
          .height = 1,
          .bitCount = 8,
          .compression = 1,
          .palette = {0},
          .colorsUsed = 1,
          .pixels = {0, 1}}},
        {"rows-cut-off", {.width = 3, .height = 4, .pixels = rows(3, 3, 24)}},
        {"rle8-top-down",
         {.width = 2,
          .height = -1,
          .bitCount = 8,
          .compression = 1,
          .palette = {0},
          .colorsUsed = 1,
          .pixels = {2, 0, 0, 1}}},
    };
}

bool write(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

// A picture whose neighbouring pixels differ in every channel.
QImage pattern(int width, int height, bool alpha) {
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(
                x, y,
                qRgba(x * 40 + y, y * 60 + x, 200 - x * 30, alpha ? (x * 53 + y * 97) % 256 : 255));
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-bmp-seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    try {
        WriteBmp(pattern(5, 3, false), QString::fromStdString(dir + "/written-rgb24.bmp"));
        WriteBmp(pattern(3, 2, true), QString::fromStdString(dir + "/written-argb32-v5.bmp"));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make-bmp-seeds: %s\n", e.what());
        return 1;
    }
    for (const Seed& seed : handmade())
        if (!write(dir + "/" + seed.name + ".bmp", build(seed.bitmap))) {
            std::fprintf(stderr, "make-bmp-seeds: can't write %s/%s.bmp\n", dir.c_str(), seed.name);
            return 1;
        }
    return 0;
}
