// Writes the BMP fuzzer's seed corpus: small bitmaps of every kind the reader
// takes (24/32-bit from our writer; palettes, run lengths, 16-bit, bit-field
// masks, core and V3-V5 headers, top-down rows put together field by field),
// and the awkward ones its edge cases need: runs and jumps past the edges,
// palettes and masks the file doesn't hold.
#include "pictures/bmp_writer.h"
#include "tests/support/bmp_builder.h"

#include <QImage>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using bmp_builder::Bitmap;
using bmp_builder::Bytes;
using bmp_builder::patternedRows;

// Only indices 0 to 3 have an entry. Seeds that need an index outside the palette use values such
// as 200 or 250 with it.
const std::vector<std::uint32_t> kFourColours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

// An even ramp from 0 to 255 with equal channels, so the order of the channels does not matter.
// The count must be at least 2, because the step divides by count - 1.
std::vector<std::uint32_t> grey(int count) {
    std::vector<std::uint32_t> palette;
    for (int i = 0; i < count; ++i) {
        // With 16 entries the step is 17, so entry 1 is 0x111111 and entry 15 is 0xFFFFFF; with
        // 256 entries each value equals its index.
        const std::uint32_t v = std::uint32_t(i * 255 / (count - 1));
        palette.push_back(v << 16 | v << 8 | v);
    }
    return palette;
}

// The name becomes the file name, with ".bmp" added by main. It must be unique, since a second
// seed of the same name would overwrite the first.
struct Seed {
    const char* name;
    Bitmap bitmap;
};

// Fields a seed leaves out keep the defaults of Bitmap, and those it gives must stand in the order
// Bitmap declares them. The pixels are raw file bytes, so uncompressed rows carry their own
// padding to a multiple of four: "pal8-top-down" is 3 wide and has three indices and one zero for
// each row. A negative height means that the top row comes first. Some seeds break these rules on
// purpose: "rows-cut-off" claims 4 rows but holds 3, which is 36 bytes where 48 are due.
std::vector<Seed> handmade() {
    // In run-length data a nonzero count repeats the next byte; after a zero, 0 ends the row, 1
    // ends the picture, 2 jumps, and a larger number starts a literal padded to an even length. In
    // "rle4-runs-literal" the literal of 3 gives indices 2, 1, 0 and the run of 5 with 0x13 gives
    // 1, 3, 1, 3, 1, together the 8 pixels of the row. "rle8-run-past-row-end" has a run of 200 in
    // a row of 4, then a literal of 7 with one byte of padding. "rle8-literal-cut-off" announces 9
    // bytes and holds 3.
    return {
        // Every kind the reader takes.
        {"pal1-width9",
         {.width = 9,
          .bitCount = 1,
          .palette = {0x0000FF, 0xFFFFFF},
          .pixels = patternedRows(9, 2, 1)}},
        {"pal4-three-colours",
         {.width = 5,
          .bitCount = 4,
          .palette = {0, 0xFFFFFF, 0x00FF00},
          .colorsUsed = 3,
          .pixels = {0x12, 0x01, 0x20, 0, 0x21, 0x10, 0x02, 0}}},
        {"pal8-top-down",
         {.width = 3,
          .height = -2,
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
         {.width = 3,
          .height = -2,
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
          .pixels = patternedRows(2, 2, 32)}},
        {"rgb32-ten-bit-masks",
         {.width = 2,
          .bitCount = 32,
          .compression = 3,
          .masks = {0x3FF00000, 0x000FFC00, 0x000003FF},
          .pixels = patternedRows(2, 2, 32)}},
        {"argb32-v4-header",
         {.headerSize = 108,
          .width = 2,
          .bitCount = 32,
          .compression = 3,
          .masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
          .pixels = patternedRows(2, 2, 32)}},
        {"rgb32-v5-header-no-alpha",
         {.headerSize = 124,
          .width = 2,
          .height = -1,
          .bitCount = 32,
          .compression = 3,
          .masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0},
          .pixels = {1, 2, 3, 0, 4, 5, 6, 77}}},
        {"rgb32-plain", {.width = 2, .bitCount = 32, .pixels = patternedRows(2, 2, 32)}},
        {"rgb24-top-down", {.width = 3, .height = -3, .pixels = patternedRows(3, 3, 24)}},
        // A core header has no count of colours: the palette is always full.
        {"core-pal4",
         {.headerSize = 12,
          .width = 3,
          .bitCount = 4,
          .palette = grey(16),
          .pixels = {0x01, 0x20, 0, 0, 0xFE, 0xD0, 0, 0}}},
        {"core-rgb24", {.headerSize = 12, .width = 2, .pixels = patternedRows(2, 2, 24)}},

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
        {"rows-cut-off", {.width = 3, .height = 4, .pixels = patternedRows(3, 3, 24)}},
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

// Replaces an existing file. A failed open leaves the stream in a failed state, the write then
// does nothing, and the result is false, so one test covers both steps.
bool write(const std::string& path, const Bytes& bytes) {
    // Binary mode matters on Windows, where text mode would put a carriage return before each byte
    // of value 10 and shift all that follows.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

// A picture whose neighbouring pixels differ in every channel.
QImage pattern(int width, int height, bool alpha) {
    // The format has an alpha channel in both cases; without alpha, each pixel is set to 255,
    // fully opaque. At 3 by 2 with alpha the values are 0, 53, 106 in the first row and 97, 150,
    // 203 in the second, so clear and partly clear pixels both occur. qRgba keeps the low byte of
    // each channel, which matters from x = 7 on, where 200 - x * 30 turns negative.
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(
                x, y,
                qRgba(x * 40 + y, y * 60 + x, 200 - x * 30, alpha ? (x * 53 + y * 97) % 256 : 255));
    return image;
}

}  // namespace

// Takes the target folder, which must exist, since opening a file for writing does not create
// folders. Returns 2 for a wrong call, 1 when a file cannot be written and 0 when all are there.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-bmp-seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    // WriteBmp reports failure by throwing, unlike write below, which returns false; hence the two
    // ways of handling errors.
    try {
        WriteBmp(pattern(5, 3, false), QString::fromStdString(dir + "/written-rgb24.bmp"));
        WriteBmp(pattern(3, 2, true), QString::fromStdString(dir + "/written-argb32-v5.bmp"));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make-bmp-seeds: %s\n", e.what());
        return 1;
    }
    // Stops at the first file that fails and leaves those already written in place.
    for (const Seed& seed : handmade())
        if (!write(dir + "/" + seed.name + ".bmp", bmp_builder::build(seed.bitmap))) {
            std::fprintf(stderr, "make-bmp-seeds: can't write %s/%s.bmp\n", dir.c_str(), seed.name);
            return 1;
        }
    return 0;
}
