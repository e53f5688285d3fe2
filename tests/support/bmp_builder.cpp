#include "tests/support/bmp_builder.h"

#include <algorithm>

namespace bmp_builder {

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kV4HeaderSize = 108;
constexpr std::uint32_t kDotsPerMetre = 2835;     // 72 dots per inch
constexpr std::uint32_t kSrgbSpace = 0x73524742;  // 'sRGB'

void putCoreHeader(Bytes& b, const Bitmap& m) {
    set16(b, 18, std::uint32_t(m.width));
    set16(b, 20, std::uint32_t(m.height));
    set16(b, 22, 1);
    set16(b, 24, std::uint32_t(m.bitCount));
}

void putInfoHeader(Bytes& b, const Bitmap& m) {
    set32(b, 18, std::uint32_t(m.width));
    set32(b, 22, std::uint32_t(m.height));
    set16(b, 26, 1);
    set16(b, 28, std::uint32_t(m.bitCount));
    set32(b, 30, m.compression);
    set32(b, 34, std::uint32_t(m.pixels.size()));
    set32(b, 38, kDotsPerMetre);
    set32(b, 42, kDotsPerMetre);
    set32(b, 46, m.colorsUsed);
    for (std::size_t i = 0; i < m.masks.size(); ++i)
        set32(b, 54 + i * 4, m.masks[i]);
    if (m.headerSize >= kV4HeaderSize)
        set32(b, kFileHeaderSize + 56, kSrgbSpace);
}

// Blue, green, red: three bytes an entry after a core header, four after the others.
void putPalette(Bytes& b, std::size_t at, const Bitmap& m) {
    const std::size_t entry = m.headerSize == kCoreHeaderSize ? 3 : 4;
    for (std::uint32_t rgb : m.palette) {
        b[at] = std::uint8_t(rgb);
        b[at + 1] = std::uint8_t(rgb >> 8);
        b[at + 2] = std::uint8_t(rgb >> 16);
        at += entry;
    }
}

}  // namespace

void set16(Bytes& bytes, std::size_t at, std::uint32_t value) {
    bytes[at] = std::uint8_t(value);
    bytes[at + 1] = std::uint8_t(value >> 8);
}

void set32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    set16(bytes, at, value & 0xFFFF);
    set16(bytes, at + 2, value >> 16);
}

Bytes build(const Bitmap& m) {
    const bool core = m.headerSize == kCoreHeaderSize;
    const std::size_t masksAfter = m.headerSize == kInfoHeaderSize ? m.masks.size() * 4 : 0;
    const std::size_t paletteAt = kFileHeaderSize + m.headerSize + masksAfter;
    const std::size_t end = paletteAt + m.palette.size() * (core ? 3 : 4);
    const std::size_t offset = m.pixelOffset < 0 ? end : std::size_t(m.pixelOffset);
    Bytes b(std::max(end, offset), 0);
    b[0] = 'B';
    b[1] = 'M';
    set32(b, 2, std::uint32_t(b.size() + m.pixels.size()));
    set32(b, 10, std::uint32_t(offset));
    set32(b, 14, m.headerSize);
    core ? putCoreHeader(b, m) : putInfoHeader(b, m);
    putPalette(b, paletteAt, m);
    b.insert(b.end(), m.pixels.begin(), m.pixels.end());
    return b;
}

Bytes patternedRows(int width, int height, int bitCount) {
    const std::size_t rowBytes = (std::size_t(width) * bitCount + 31) / 32 * 4;
    Bytes b(rowBytes * std::size_t(height < 0 ? -height : height));
    for (std::size_t i = 0; i < b.size(); ++i)
        b[i] = std::uint8_t(i * 37 + 11);
    return b;
}

}  // namespace bmp_builder
