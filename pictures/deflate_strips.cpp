#include "pictures/deflate_strips.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>

namespace {

// Bits of a deflate stream, low bit of each byte first, read through a
// 64-bit window that is topped up a byte at a time.
class BitReader {
public:
    BitReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint64_t position() const { return consumed_; }
    bool exhausted() const { return consumed_ > std::uint64_t(size_) * 8; }

    // The next `count` bits (at most 32) without taking them; zeros past the end.
    std::uint32_t peek(int count) {
        if (held_ <= 56)
            refill();
        return std::uint32_t(window_) & std::uint32_t((std::uint64_t(1) << count) - 1);
    }
    std::uint32_t take(int count) {
        const std::uint32_t value = peek(count);
        skip(std::uint64_t(count));
        return value;
    }
    void skip(std::uint64_t bits) {
        consumed_ += bits;
        if (bits < std::uint64_t(held_)) {
            window_ >>= bits;
            held_ -= int(bits);
            return;
        }
        // Past what the window holds: start it afresh where the stream now is.
        next_ = std::size_t(consumed_ >> 3);
        window_ = 0;
        held_ = 0;
        const int within = int(consumed_ & 7);
        peek(0);
        window_ >>= within;
        held_ -= within;
    }
    void alignToByte() { skip((8 - (consumed_ & 7)) & 7); }

private:
    // Tops the window up to at least 57 bits: eight bytes at once where the
    // stream has them. The bytes beyond the whole ones counted are put again,
    // at the same place, by the next top-up.
    void refill() {
        if constexpr (std::endian::native == std::endian::little) {
            if (next_ + 8 <= size_) {
                std::uint64_t word;
                std::memcpy(&word, data_ + next_, 8);
                window_ |= word << held_;
                const int bytes = (63 - held_) >> 3;
                next_ += std::size_t(bytes);
                held_ += bytes * 8;
                return;
            }
        }
        while (held_ <= 56) {
            const std::uint64_t byte = next_ < size_ ? data_[next_] : 0;
            window_ |= byte << held_;
            held_ += 8;
            ++next_;
        }
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t next_ = 0;        // the next byte to put in the window
    std::uint64_t window_ = 0;    // bits not yet taken, the next in the low bit
    int held_ = 0;                // how many bits the window holds
    std::uint64_t consumed_ = 0;  // bits taken from the stream's start
};

constexpr int kMaxCodeBits = 15;

// A canonical Huffman code as a table indexed by the next bits of the stream.
class HuffmanTable {
public:
    // False for lengths that do not make a code.
    bool build(const std::uint8_t* lengths, int count) {
        int longest = 0;
        std::array<int, kMaxCodeBits + 1> perLength{};
        for (int s = 0; s < count; ++s) {
            perLength[lengths[s]]++;
            longest = std::max<int>(longest, lengths[s]);
        }
        if (longest == 0)
            return true;  // an empty code: only fine where nothing is decoded with it
        perLength[0] = 0;
        std::array<int, kMaxCodeBits + 2> next{};
        int code = 0;
        for (int bits = 1; bits <= kMaxCodeBits; ++bits) {
            code = (code + perLength[bits - 1]) << 1;
            next[bits] = code;
        }
        bits_ = longest;
        entries_.assign(std::size_t(1) << longest, Entry{});
        for (int s = 0; s < count; ++s) {
            const int length = lengths[s];
            if (length == 0)
                continue;
            const int value = next[length]++;
            if (value >= (1 << length))
                return false;
            int reversed = 0;
            for (int b = 0; b < length; ++b)
                reversed |= ((value >> b) & 1) << (length - 1 - b);
            for (int index = reversed; index < (1 << longest); index += 1 << length)
                entries_[std::size_t(index)] = Entry{std::uint16_t(s), std::uint8_t(length)};
        }
        return true;
    }

    // The next symbol, or -1 for bits that are no code.
    int decode(BitReader& bits) const {
        if (bits_ == 0)
            return -1;
        const Entry entry = entries_[bits.peek(bits_)];
        if (entry.length == 0)
            return -1;
        bits.skip(entry.length);
        return entry.symbol;
    }

private:
    struct Entry {
        std::uint16_t symbol = 0;
        std::uint8_t length = 0;
    };
    int bits_ = 0;
    std::vector<Entry> entries_;
};

constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr int kEndOfBlock = 256;

// Decodes a compressed block's codes up to its end, taking none of the bytes out.
bool skipCodes(BitReader& bits, const HuffmanTable& literals, const HuffmanTable& distances) {
    for (;;) {
        const int symbol = literals.decode(bits);
        if (symbol < 0 || symbol > 285 || bits.exhausted())
            return false;
        if (symbol == kEndOfBlock)
            return true;
        if (symbol < kEndOfBlock)
            continue;
        bits.skip(kLengthExtra[symbol - 257]);
        const int distance = distances.decode(bits);
        if (distance < 0 || distance > 29)
            return false;
        bits.skip(kDistanceExtra[distance]);
    }
}

bool fixedTables(HuffmanTable& literals, HuffmanTable& distances) {
    std::array<std::uint8_t, 288> lengths{};
    std::fill(lengths.begin(), lengths.begin() + 144, 8);
    std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
    std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
    std::fill(lengths.begin() + 280, lengths.end(), 8);
    std::array<std::uint8_t, 30> distanceLengths{};
    distanceLengths.fill(5);
    return literals.build(lengths.data(), 288) && distances.build(distanceLengths.data(), 30);
}

bool dynamicTables(BitReader& bits, HuffmanTable& literals, HuffmanTable& distances) {
    static constexpr int kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                       11, 4,  12, 3, 13, 2, 14, 1, 15};
    const int literalCount = int(bits.take(5)) + 257;
    const int distanceCount = int(bits.take(5)) + 1;
    const int lengthCodes = int(bits.take(4)) + 4;
    std::array<std::uint8_t, 19> codeLengths{};
    for (int i = 0; i < lengthCodes; ++i)
        codeLengths[std::size_t(kOrder[i])] = std::uint8_t(bits.take(3));
    HuffmanTable lengthTable;
    if (!lengthTable.build(codeLengths.data(), 19))
        return false;
    std::array<std::uint8_t, 288 + 32> lengths{};
    for (int i = 0; i < literalCount + distanceCount;) {
        const int symbol = lengthTable.decode(bits);
        if (symbol < 0 || bits.exhausted())
            return false;
        int repeat = 1;
        std::uint8_t value = std::uint8_t(symbol);
        if (symbol == 16) {
            if (i == 0)
                return false;
            value = lengths[std::size_t(i - 1)];
            repeat = 3 + int(bits.take(2));
        } else if (symbol == 17) {
            value = 0;
            repeat = 3 + int(bits.take(3));
        } else if (symbol == 18) {
            value = 0;
            repeat = 11 + int(bits.take(7));
        }
        if (i + repeat > literalCount + distanceCount)
            return false;
        std::fill_n(lengths.begin() + i, repeat, value);
        i += repeat;
    }
    return literals.build(lengths.data(), literalCount) &&
           distances.build(lengths.data() + literalCount, distanceCount);
}

}  // namespace

bool FindLastBlock(const std::uint8_t* data, std::size_t size, LastBlock& found) {
    BitReader bits(data, size);
    HuffmanTable literals, distances;
    for (;;) {
        const std::uint64_t header = bits.position();
        const bool final = bits.take(1) != 0;
        const std::uint32_t type = bits.take(2);
        if (type == 0) {
            bits.alignToByte();
            const std::uint32_t length = bits.take(16);
            if ((bits.take(16) ^ 0xFFFFu) != length)
                return false;
            bits.skip(std::uint64_t(length) * 8);
        } else if (type == 1 || type == 2) {
            const bool tables = type == 1 ? fixedTables(literals, distances)
                                          : dynamicTables(bits, literals, distances);
            if (!tables || !skipCodes(bits, literals, distances))
                return false;
        } else {
            return false;
        }
        if (bits.exhausted())
            return false;
        if (final) {
            found = LastBlock{header, bits.position()};
            return true;
        }
    }
}

StripCompressor::StripCompressor(int level)
    : compressor_(libdeflate_alloc_compressor(level)), level_(level) {
    if (!compressor_)
        throw std::bad_alloc();
}

StripCompressor::~StripCompressor() { libdeflate_free_compressor(compressor_); }

std::size_t StripCompressor::deflatedSize(const std::uint8_t* data, std::size_t size) {
    scratch_.resize(libdeflate_deflate_compress_bound(compressor_, size));
    const std::size_t written =
        libdeflate_deflate_compress(compressor_, data, size, scratch_.data(), scratch_.size());
    if (written == 0)
        throw std::bad_alloc();  // the bound leaves room for any input
    return written;
}

std::vector<std::uint8_t> StripCompressor::compress(const std::uint8_t* data, std::size_t size,
                                                    bool last) {
    // Room for the empty stored block that keeps a strip's stream open.
    constexpr std::size_t kBridge = 5;
    std::vector<std::uint8_t> out(libdeflate_deflate_compress_bound(compressor_, size) + kBridge);
    const std::size_t written =
        libdeflate_deflate_compress(compressor_, data, size, out.data(), out.size() - kBridge);
    if (written == 0)
        throw std::bad_alloc();  // the bound leaves room for any input
    out.resize(written);
    if (last)
        return out;
    LastBlock block;
    if (!FindLastBlock(out.data(), out.size(), block))
        throw std::bad_alloc();  // libdeflate's own stream always walks
    // The last block is one of several now; an empty stored block after it
    // (its three header bits, up to the next byte, then LEN 0 and NLEN) ends
    // the strip at a byte boundary. The bits after the end of block are
    // zeros, and so is the stored block's header.
    out[std::size_t(block.headerBit >> 3)] &= std::uint8_t(~(1u << (block.headerBit & 7)));
    const std::uint64_t headerEnd = block.endBit + 3;
    out.resize(std::size_t((headerEnd + 7) >> 3), 0);
    const std::uint8_t emptyStored[4] = {0x00, 0x00, 0xFF, 0xFF};
    out.insert(out.end(), emptyStored, emptyStored + 4);
    return out;
}
