// Decompresses one channel's samples. Output buffers have exactly the size the
// geometry asks for; data that would overrun them is an error, never a write.
#pragma once

#include "psd/read/records.h"

#include <cstdint>
#include <memory>

namespace psd {

struct ChannelGeometry {
    uint32_t width = 0;
    uint32_t height = 0;
    int depth = 8;  // bits per sample
    bool largeDocument = false;

    uint64_t rowBytes() const { return psd::rowBytes(width, depth); }
    uint64_t planeBytes() const { return rowBytes() * height; }
};

// Decoded samples, planes one after another. Raw data is used where it lies in the
// file, so it is never copied; anything else is decoded into a buffer of its own.
class Samples {
public:
    Samples() = default;
    static Samples borrowed(const uint8_t* data) {
        Samples s;
        s.data_ = data;
        return s;
    }
    // Uninitialised: every byte is written by the decoder before use.
    static Samples owned(uint64_t bytes);

    const uint8_t* data() const { return data_; }
    uint8_t* writable() { return owned_.get(); }
    bool empty() const { return data_ == nullptr; }

private:
    std::unique_ptr<uint8_t[]> owned_;
    const uint8_t* data_ = nullptr;
};

// Asks the kernel to back a large buffer with huge pages where it can: a 4000x4000
// layer otherwise costs tens of thousands of page faults, more than decoding it.
void adviseHugePages(void* buffer, uint64_t bytes);

// Decodes `planes` planes compressed together (the merged image keeps all channels in
// one stream; a layer channel is one plane). data starts after the compression word
// and must outlive the result.
Samples decodePlanes(const uint8_t* data, uint64_t size, Compression compression,
                     const ChannelGeometry& geometry, uint32_t planes);

// One channel of a layer read a row at a time, top to bottom, holding no more
// than a row: raw rows where they lie in the file, RLE rows unpacked one by
// one, ZIP data inflated as it goes (or whole at the first row, for channels
// of at most `inflateWholeBytes`). The same samples decodePlanes gives,
// with the same checks: sizes are checked against the data before anything
// is reserved, and data that would overrun a row is an error, never a write.
class ChannelRows {
public:
    virtual ~ChannelRows() = default;

    // data starts after the compression word and must outlive the reader.
    static std::unique_ptr<ChannelRows> open(const uint8_t* data, uint64_t size,
                                             Compression compression,
                                             const ChannelGeometry& geometry,
                                             uint64_t inflateWholeBytes);

    // The next row's rowBytes() samples: where they lie, or in `scratch`,
    // which holds rowBytes() bytes.
    virtual const uint8_t* next(uint8_t* scratch) = 0;
    // How far into its data the reader has come, in bytes; what lies before
    // is not read again.
    virtual uint64_t consumed() const = 0;
};

}  // namespace psd
