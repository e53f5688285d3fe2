// Channel encoding for the PSD writer: raw, PackBits (RLE) and zlib (ZIP).
#pragma once

#include "psd/write/writer.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct libdeflate_compressor;

namespace psd::writer_detail {

// Appends the PackBits encoding of one row to `out`; returns its size.
size_t packBitsRow(std::span<const uint8_t> row, std::vector<uint8_t>& out);

// Owns a libdeflate compressor, shared by every channel of one document.
class ZlibCompressor {
public:
    ZlibCompressor();
    ~ZlibCompressor();
    ZlibCompressor(const ZlibCompressor&) = delete;
    ZlibCompressor& operator=(const ZlibCompressor&) = delete;
    std::vector<uint8_t> compress(std::span<const uint8_t> data);

private:
    libdeflate_compressor* compressor_ = nullptr;
};

// Collects the rows of one channel, already encoded, until they are written.
// Holding the encoded form keeps memory near the compressed size of a layer.
class ChannelEncoder {
public:
    ChannelEncoder(Compression compression, bool psb, ZlibCompressor* zlib);

    // Sizes the buffers once for the worst case: pages never touched cost nothing.
    void reserve(size_t rows, size_t rowBytes);
    void addRow(std::span<const uint8_t> row);
    // Turns the collected rows into their final form; call once, after the last row.
    void finish();

    uint16_t compressionCode() const;
    // Per-row byte counts (RLE only, big-endian, 2 or 4 bytes each).
    const std::vector<uint8_t>& rowCounts() const { return counts_; }
    const std::vector<uint8_t>& data() const { return data_; }
    uint64_t encodedSize() const { return counts_.size() + data_.size(); }

private:
    Compression compression_;
    bool psb_;
    ZlibCompressor* zlib_;
    std::vector<uint8_t> counts_;
    std::vector<uint8_t> data_;
};

class OutFile;

// Writes the rows of one channel straight into the file as they come, raw or
// RLE: for layers too large to hold encoded. With RLE the row counts go to
// a table reserved earlier (reserveRowCounts), filled in at the end; the
// merged image's channels share one table, one stretch each.
class ChannelStream {
public:
    ChannelStream(OutFile& file, Compression compression, bool psb, uint64_t countsAt);

    void addRow(std::span<const uint8_t> row);
    // Fills in this channel's row counts.
    void finish();

    // Writes zeros for the row counts of `rows` rows (RLE only); where they begin.
    static uint64_t reserveRowCounts(OutFile& file, Compression compression, bool psb,
                                     uint64_t rows);

private:
    OutFile& file_;
    Compression compression_;
    bool psb_;
    uint64_t countsAt_;
    std::vector<uint8_t> counts_;
    std::vector<uint8_t> packed_;
};

}  // namespace psd::writer_detail
