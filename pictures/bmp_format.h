/*
 * Names the header sizes, compression types and colour masks of a BMP file, and moves its
 * little-endian numbers to and from bytes. Working byte by byte makes the helpers independent of
 * the machine's byte order and of alignment.
 */
#pragma once

// What the BMP reader and writer share: the layout of the file's headers.

#include <bit>
#include <cstdint>

namespace bmp {

inline constexpr std::uint32_t kBiRgb = 0;
inline constexpr std::uint32_t kBiRle8 = 1;
inline constexpr std::uint32_t kBiRle4 = 2;
inline constexpr std::uint32_t kBiBitfields = 3;
inline constexpr std::uint32_t kBiAlphaBitfields = 6;
inline constexpr std::uint32_t kFileHeaderSize = 14;
inline constexpr std::uint32_t kCoreHeaderSize = 12;
inline constexpr std::uint32_t kInfoHeaderSize = 40;
inline constexpr std::uint32_t kV5HeaderSize = 124;
inline constexpr std::uint32_t kRedMask = 0x00FF0000;
inline constexpr std::uint32_t kGreenMask = 0x0000FF00;
inline constexpr std::uint32_t kBlueMask = 0x000000FF;
inline constexpr std::uint32_t kAlphaMask = 0xFF000000;

inline constexpr bool kLittleEndian = std::endian::native == std::endian::little;

// Stores the low 16 bits and drops the rest; put32 relies on this when it passes its whole value.
inline void put16(unsigned char* at, std::uint32_t value) {
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
}

inline void put32(unsigned char* at, std::uint32_t value) {
    put16(at, value);
    put16(at + 2, value >> 16);
}

// The bytes 0x34 0x12 give 0x1234.
inline std::uint32_t get16(const unsigned char* at) {
    return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8;
}

inline std::uint32_t get32(const unsigned char* at) { return get16(at) | get16(at + 2) << 16; }

}  // namespace bmp
