#include "pictures/deflate_strips.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes inflateRaw(const Bytes& stream) {
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    Bytes out(std::size_t(1) << 22);
    z.next_in = const_cast<std::uint8_t*>(stream.data());
    z.avail_in = uInt(stream.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(z.avail_in, 0u) << "bytes after the end of the stream";
    const std::size_t produced = z.total_out;
    inflateEnd(&z);
    return Bytes(out.begin(), out.begin() + std::ptrdiff_t(produced));
}

Bytes noise(std::size_t size, std::uint32_t seed) {
    Bytes bytes(size);
    for (std::uint8_t& b : bytes) {
        seed = seed * 1103515245u + 12345u;
        b = std::uint8_t(seed >> 24);
    }
    return bytes;
}

Bytes text(std::size_t size) {
    const std::string words = "layer group mask canvas band strip picture document ";
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = std::uint8_t(words[(i * 7 + i / 13) % words.size()]);
    return bytes;
}

}  // namespace

// Strips of every kind of block libdeflate makes (stored for noise, fixed
// codes for a few bytes, dynamic codes for the rest), at every level, in
// every order: their join is one stream holding all their bytes.
TEST(DeflateStrips, StripsOfEveryBlockKindJoinIntoOneStream) {
    const std::vector<Bytes> kinds = {noise(300000, 7), Bytes(3, 'x'), text(200000),
                                      Bytes(100000, 0), noise(17, 3),  text(1)};
    for (const int level : {0, 1, 6, 7, 12}) {
        SCOPED_TRACE(level);
        StripCompressor compressor(level);
        for (std::size_t rotation = 0; rotation < kinds.size(); ++rotation) {
            Bytes stream, expected;
            for (std::size_t i = 0; i < kinds.size(); ++i) {
                const Bytes& strip = kinds[(i + rotation) % kinds.size()];
                const Bytes part =
                    compressor.compress(strip.data(), strip.size(), i + 1 == kinds.size());
                stream.insert(stream.end(), part.begin(), part.end());
                expected.insert(expected.end(), strip.begin(), strip.end());
            }
            EXPECT_TRUE(inflateRaw(stream) == expected) << "rotation " << rotation;
        }
    }
}

TEST(DeflateStrips, TheLastBlockIsFoundOnlyInAWholeStream) {
    StripCompressor compressor(6);
    const Bytes data = text(100000);
    const Bytes whole = compressor.compress(data.data(), data.size(), true);
    LastBlock block;
    ASSERT_TRUE(FindLastBlock(whole.data(), whole.size(), block));
    EXPECT_LE(block.headerBit, block.endBit);
    EXPECT_LE(block.endBit, whole.size() * 8);
    EXPECT_GT(block.endBit + 8, whole.size() * 8);  // it ends in the last byte
    const Bytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() / 2));
    EXPECT_FALSE(FindLastBlock(cut.data(), cut.size(), block));
    const Bytes reserved = {0x07, 0x00};  // a final block of the reserved type
    EXPECT_FALSE(FindLastBlock(reserved.data(), reserved.size(), block));
}
