#include "psd/psd_channel.h"

#include "psd/big_endian.h"

#include <libdeflate.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace psd {

void adviseHugePages(void* buffer, uint64_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
    uintptr_t begin = (reinterpret_cast<uintptr_t>(buffer) + kHugePage - 1) & ~(kHugePage - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(buffer) + bytes) & ~(kHugePage - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);  // a hint only
#else
    (void)buffer;
    (void)bytes;
#endif
}

Samples Samples::owned(uint64_t bytes) {
    if (bytes > SIZE_MAX / 2)
        throw Error("channel data too large for memory");
    Samples s;
    s.owned_.reset(new (std::nothrow) uint8_t[size_t(std::max<uint64_t>(bytes, 1))]);
    if (!s.owned_)
        throw Error("not enough memory for the channel data");
    adviseHugePages(s.owned_.get(), bytes);
    s.data_ = s.owned_.get();
    return s;
}

namespace {

void unpackRow(const uint8_t* in, uint64_t inSize, uint8_t* out, uint64_t outSize) {
    uint64_t i = 0, o = 0;
    while (i < inSize && o < outSize) {
        int8_t header = int8_t(in[i++]);
        if (header >= 0) {
            uint64_t count = uint64_t(header) + 1;
            if (count > inSize - i)
                throw Error("RLE data: literal run past the end of its row");
            if (count > outSize - o)
                throw Error("RLE data: row longer than the layer is wide");
            std::memcpy(out + o, in + i, count);
            i += count;
            o += count;
        } else if (header != -128) {
            uint64_t count = uint64_t(1 - header);
            if (i >= inSize)
                throw Error("RLE data: repeat run past the end of its row");
            if (count > outSize - o)
                throw Error("RLE data: row longer than the layer is wide");
            std::memset(out + o, in[i++], count);
            o += count;
        }
    }
    if (o != outSize)
        throw Error("RLE data: row shorter than the layer is wide");
}

// Reads the per-row byte counts and checks them against the data before any output is
// reserved: every row must hold enough packets to fill its width, and all rows together
// must fit in what follows. This bounds the output by the data actually present.
std::vector<uint64_t> readRowCounts(ByteReader& in, const ChannelGeometry& g, uint64_t rows) {
    int countSize = g.largeDocument ? 4 : 2;
    in.need(rows * countSize);
    ByteReader counts = in.block(rows * countSize, "RLE channel data");
    // Each packet is at least two bytes and fills at most 128.
    uint64_t smallestRow = (g.rowBytes() + kPackBitsMaxRun - 1) / kPackBitsMaxRun * 2;
    std::vector<uint64_t> result(rows);
    uint64_t total = 0;
    for (uint64_t& count : result) {
        count = g.largeDocument ? counts.u32() : counts.u16();
        if (count < smallestRow)
            throw Error("RLE data: row shorter than the layer is wide");
        total += count;
    }
    if (total > in.remaining())
        throw Error("truncated RLE channel data");
    return result;
}

Samples decodeRle(const uint8_t* data, uint64_t size, const ChannelGeometry& g, uint32_t planes) {
    ByteReader in(data, size, "RLE channel data");
    uint64_t rows = uint64_t(g.height) * planes;
    std::vector<uint64_t> counts = readRowCounts(in, g, rows);
    Samples out = Samples::owned(g.rowBytes() * rows);
    const uint8_t* row = in.current();
    for (uint64_t r = 0; r < rows; ++r) {
        unpackRow(row, counts[r], out.writable() + r * g.rowBytes(), g.rowBytes());
        row += counts[r];
    }
    return out;
}

Samples inflate(const uint8_t* data, uint64_t size, uint64_t expected) {
    if (expected > size * kMaxDeflateRatio + kDeflateSlack)
        throw Error("ZIP data too short for the channel size");
    Samples out = Samples::owned(expected);
    std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> inflater(
        libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
    if (!inflater)
        throw Error("not enough memory for the ZIP decoder");
    size_t produced = 0;
    libdeflate_result result = libdeflate_zlib_decompress(
        inflater.get(), data, size_t(size), out.writable(), size_t(expected), &produced);
    if (result == LIBDEFLATE_INSUFFICIENT_SPACE)
        throw Error("ZIP data inflates past the channel size");
    if (result != LIBDEFLATE_SUCCESS)
        throw Error("damaged ZIP data");
    if (produced != expected)
        throw Error("ZIP data shorter than the channel size");
    return out;
}

// Prediction stores each sample as the difference to its left neighbour, row by row.
void undoPrediction(uint8_t* samples, const ChannelGeometry& g, uint32_t planes) {
    uint64_t rows = uint64_t(g.height) * planes;
    uint64_t w = g.width;
    std::vector<uint8_t> planar(g.depth == 32 ? 4 * w : 0);
    for (uint64_t r = 0; r < rows; ++r) {
        uint8_t* row = samples + r * g.rowBytes();
        if (g.depth == 8) {
            for (uint64_t x = 1; x < w; ++x)
                row[x] = uint8_t(row[x] + row[x - 1]);
        } else if (g.depth == 16) {
            uint16_t previous = loadBigEndian16(row);
            for (uint64_t x = 1; x < w; ++x) {
                uint16_t value = uint16_t(loadBigEndian16(row + 2 * x) + previous);
                storeBigEndian(row + 2 * x, value, 2);
                previous = value;
            }
        } else if (g.depth == 32) {
            // Bytes are split into four planes (all high bytes first) and the whole
            // row is delta coded as one byte sequence.
            uint64_t n = 4 * w;
            for (uint64_t i = 1; i < n; ++i)
                row[i] = uint8_t(row[i] + row[i - 1]);
            std::memcpy(planar.data(), row, n);
            for (uint64_t x = 0; x < w; ++x)
                for (int b = 0; b < 4; ++b)
                    row[4 * x + b] = planar[b * w + x];
        } else {
            throw Error("ZIP prediction is not defined for depth " + std::to_string(g.depth));
        }
    }
}

}  // namespace

Samples decodePlanes(const uint8_t* data, uint64_t size, Compression compression,
                     const ChannelGeometry& geometry, uint32_t planes) {
    uint64_t expected = geometry.planeBytes() * planes;
    switch (compression) {
    case Compression::Raw:
        if (size < expected)
            throw Error("truncated raw channel data");
        return Samples::borrowed(data);
    case Compression::Rle:
        return decodeRle(data, size, geometry, planes);
    case Compression::Zip:
        return inflate(data, size, expected);
    case Compression::ZipPrediction: {
        Samples out = inflate(data, size, expected);
        undoPrediction(out.writable(), geometry, planes);
        return out;
    }
    }
    throw Error("unknown compression " + std::to_string(int(compression)));
}

}  // namespace psd
