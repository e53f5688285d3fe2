/*
 * Turns one channel's stored bytes into samples by two routes: decodePlanes fills a whole buffer
 * at once, and ChannelRows::open picks a reader that yields one row per call to next. Both switch
 * on the compression and share the row unpacker, the row-count check and the prediction step, so a
 * change to one of these helpers alters both routes. Compressed sizes are weighed against the
 * stored data first, then output is reserved, then decoding starts.
 */
#include "psd/read/channel.h"

#include "psd/big_endian.h"

#include <libdeflate.h>
#include <sys/mman.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace psd {

// Huge pages of 2 MiB must be aligned, so the start is rounded up and the end down, leaving just
// the whole pages inside the buffer. A 4 MiB buffer at address 3 MiB ends at 7 MiB and gives the
// one page from 4 to 6 MiB.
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
    // nothrow turns a failed allocation into a null that is reported as an Error instead of
    // std::bad_alloc. At least one byte is asked for, so a channel of no bytes still has a buffer
    // and empty() stays false.
    s.owned_.reset(new (std::nothrow) uint8_t[size_t(std::max<uint64_t>(bytes, 1))]);
    if (!s.owned_)
        throw Error("not enough memory for the channel data");
    adviseHugePages(s.owned_.get(), bytes);
    s.data_ = s.owned_.get();
    return s;
}

namespace {

// Expands one PackBits row, which must fill exactly outSize bytes. A header of 0 to 127 copies the
// next header + 1 bytes, -1 to -127 repeats the next byte 1 - header times, and -128 does nothing.
// The bytes FE 07 01 0A 0B give 07 07 07 0A 0B: FE is -2, so three copies, then 01 takes two
// literals.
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
    // The loop also ends when the input runs out, which leaves the row part filled. Input left
    // over once the row is full is ignored, as callers step by the stored count.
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
        // A 300-byte row needs three packets, so a count below 6 is refused.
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
    // The counts have been checked by now, so this is at most 64 times the packed bytes: two of
    // them fill 128 at best.
    Samples out = Samples::owned(g.rowBytes() * rows);
    const uint8_t* row = in.current();
    for (uint64_t r = 0; r < rows; ++r) {
        unpackRow(row, counts[r], out.writable() + r * g.rowBytes(), g.rowBytes());
        // Steps by the stored count, not by what unpackRow used, so spare bytes in one row cannot
        // shift the next.
        row += counts[r];
    }
    return out;
}

Samples inflate(const uint8_t* data, uint64_t size, uint64_t expected) {
    // Deflate cannot expand beyond a fixed ratio, so a size the data could never reach is refused
    // before memory is reserved for it.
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
    // Because `produced` is passed, libdeflate reports a short result as success, so the length
    // has to be compared here.
    if (produced != expected)
        throw Error("ZIP data shorter than the channel size");
    return out;
}

// Prediction stores each sample as the difference to its left neighbour, row by
// row. `planar` holds rowBytes for 32-bit rows.
void undoRowPrediction(uint8_t* row, const ChannelGeometry& g, uint8_t* planar) {
    const uint64_t w = g.width;
    if (g.depth == 8) {
        // Must run left to right, as each sum needs the neighbour already restored. Sums wrap at
        // 256: 10, 5, 255 becomes 10, 15, 14.
        for (uint64_t x = 1; x < w; ++x)
            row[x] = uint8_t(row[x] + row[x - 1]);
    } else if (g.depth == 16) {
        uint16_t previous = loadBigEndian16(row);
        // Whole samples are added, so carries cross the byte border: 00FF followed by a difference
        // of 0001 gives 0100.
        for (uint64_t x = 1; x < w; ++x) {
            uint16_t value = uint16_t(loadBigEndian16(row + 2 * x) + previous);
            storeBigEndian(row + 2 * x, value, 2);
            previous = value;
        }
    } else if (g.depth == 32) {
        // Bytes are split into four planes (all high bytes first) and the whole
        // row is delta coded as one byte sequence.
        const uint64_t n = 4 * w;
        for (uint64_t i = 1; i < n; ++i)
            row[i] = uint8_t(row[i] + row[i - 1]);
        // The copy is needed because interleaving in place would overwrite plane bytes not yet
        // read. With w = 2, byte 2 of sample 1 comes from planar[5] and goes to row[6].
        std::memcpy(planar, row, n);
        for (uint64_t x = 0; x < w; ++x)
            for (int b = 0; b < 4; ++b)
                row[4 * x + b] = planar[b * w + x];
    } else {
        throw Error("ZIP prediction is not defined for depth " + std::to_string(g.depth));
    }
}

void undoPrediction(uint8_t* samples, const ChannelGeometry& g, uint32_t planes) {
    const uint64_t rows = uint64_t(g.height) * planes;
    std::vector<uint8_t> planar(g.depth == 32 ? g.rowBytes() : 0);
    for (uint64_t r = 0; r < rows; ++r)
        undoRowPrediction(samples + r * g.rowBytes(), g, planar.data());
}

// Hands out pointers into the caller's data and ignores scratch. The constructor checks the whole
// plane, so next does no check and must be called at most height times.
class RawRows final : public ChannelRows {
public:
    RawRows(const uint8_t* data, uint64_t size, const ChannelGeometry& g) : data_(data), g_(g) {
        if (size < g.planeBytes())
            throw Error("truncated raw channel data");
    }
    const uint8_t* next(uint8_t*) override {
        const uint8_t* row = data_ + consumed_;
        consumed_ += g_.rowBytes();
        return row;
    }
    uint64_t consumed() const override { return consumed_; }

private:
    const uint8_t* data_;
    ChannelGeometry g_;
    uint64_t consumed_ = 0;
};

// Unpacks one row per call into scratch. The constructor checks all the counts, and next looks
// them up without a bound of its own, so height calls is the limit here too.
class RleRows final : public ChannelRows {
public:
    RleRows(const uint8_t* data, uint64_t size, const ChannelGeometry& g) : g_(g) {
        ByteReader in(data, size, "RLE channel data");
        counts_ = readRowCounts(in, g, g.height);
        start_ = in.current();
        row_ = start_;
        offset_ = uint64_t(row_ - data);
    }
    const uint8_t* next(uint8_t* scratch) override {
        const uint64_t count = counts_[size_t(index_++)];
        unpackRow(row_, count, scratch, g_.rowBytes());
        row_ += count;
        return scratch;
    }
    uint64_t consumed() const override { return offset_ + uint64_t(row_ - start_); }

private:
    ChannelGeometry g_;
    std::vector<uint64_t> counts_;
    const uint8_t* start_;
    const uint8_t* row_;
    uint64_t offset_;  // of the first row, past the counts
    uint64_t index_ = 0;
};

// Inflates only as much as the next row needs, keeping zlib's state between calls, so rows come
// strictly in order.
class ZipRows final : public ChannelRows {
public:
    ZipRows(const uint8_t* data, uint64_t size, const ChannelGeometry& g, bool prediction)
        : g_(g), prediction_(prediction), planar_(prediction && g.depth == 32 ? g.rowBytes() : 0) {
        if (inflateInit(&stream_) != Z_OK)
            throw Error("not enough memory for the ZIP decoder");
        stream_.next_in = const_cast<uint8_t*>(data);
        stream_.avail_in = 0;
        data_ = data;
        size_ = size;
    }
    ~ZipRows() override { inflateEnd(&stream_); }

    const uint8_t* next(uint8_t* scratch) override {
        inflateInto(scratch, g_.rowBytes());
        if (++rows_ == g_.height)
            expectEnd();
        if (prediction_)
            undoRowPrediction(scratch, g_, planar_.data());
        return scratch;
    }
    uint64_t consumed() const override { return uint64_t(stream_.next_in - data_); }

private:
    // Feeds zlib at most 4 GiB at a time, as its counters are 32-bit.
    void feed() {
        if (stream_.avail_in == 0) {
            // next_in moves on by itself through the contiguous data, so only the count is
            // renewed. At the end `left` is 0 and avail_in stays 0, which the loops below take as
            // input exhausted.
            const uint64_t left = size_ - consumed();
            stream_.avail_in = uInt(std::min<uint64_t>(left, UINT32_MAX));
        }
    }
    void inflateInto(uint8_t* out, uint64_t bytes) {
        stream_.next_out = out;
        stream_.avail_out = uInt(bytes);
        while (stream_.avail_out > 0) {
            feed();
            // Resolves to zlib's function by argument-dependent lookup on z_stream, since the
            // three-argument inflate above hides the global name from ordinary lookup.
            const int status = inflate(&stream_, Z_NO_FLUSH);
            if (status == Z_STREAM_END && stream_.avail_out > 0)
                throw Error("ZIP data shorter than the channel size");
            // The stream can end just as the row fills. zlib reports the end again if called once
            // more, so a further row fails as too short while expectEnd succeeds.
            if (status == Z_STREAM_END)
                break;
            // Z_BUF_ERROR means no progress was possible and is fatal only with no input left;
            // otherwise the loop tries again.
            if (status == Z_BUF_ERROR && stream_.avail_in == 0)
                throw Error("ZIP data shorter than the channel size");
            if (status != Z_OK && status != Z_BUF_ERROR)
                throw Error(status == Z_MEM_ERROR ? "not enough memory for the ZIP decoder"
                                                  : "damaged ZIP data");
        }
    }
    // The stream must end, checked, where the channel does.
    void expectEnd() {
        // When the last row is full, zlib may still have the end-of-block code and the checksum to
        // read. One spare byte of output lets it go on and exposes any surplus.
        uint8_t extra = 0;
        for (;;) {
            stream_.next_out = &extra;
            stream_.avail_out = 1;
            feed();
            const int status = inflate(&stream_, Z_NO_FLUSH);
            // Tested before the end status, since one call can both write the extra byte and reach
            // the end.
            if (stream_.avail_out == 0)
                throw Error("ZIP data inflates past the channel size");
            if (status == Z_STREAM_END)
                return;
            if (status == Z_BUF_ERROR && stream_.avail_in == 0)
                throw Error("damaged ZIP data");
            if (status != Z_OK && status != Z_BUF_ERROR)
                throw Error("damaged ZIP data");
        }
    }

    ChannelGeometry g_;
    bool prediction_;
    std::vector<uint8_t> planar_;
    z_stream stream_{};
    const uint8_t* data_ = nullptr;
    uint64_t size_ = 0;
    uint64_t rows_ = 0;
};

// ZIP data inflated whole at the first row, then handed out a row at a time.
class InflatedRows final : public ChannelRows {
public:
    InflatedRows(const uint8_t* data, uint64_t size, const ChannelGeometry& g, bool prediction)
        : data_(data),
          size_(size),
          g_(g),
          prediction_(prediction),
          planar_(prediction && g.depth == 32 ? g.rowBytes() : 0) {}

    // Rows point into samples_, so they stay valid as long as the reader does. Prediction is
    // undone in place, which is right just once per row; rows_ never goes back.
    const uint8_t* next(uint8_t*) override {
        if (samples_.empty())
            samples_ = inflate(data_, size_, g_.planeBytes());
        uint8_t* row = samples_.writable() + rows_++ * g_.rowBytes();
        if (prediction_)
            undoRowPrediction(row, g_, planar_.data());
        return row;
    }
    uint64_t consumed() const override { return samples_.empty() ? 0 : size_; }

private:
    const uint8_t* data_;
    uint64_t size_;
    ChannelGeometry g_;
    bool prediction_;
    Samples samples_;
    std::vector<uint8_t> planar_;
    uint64_t rows_ = 0;
};

std::unique_ptr<ChannelRows> openZip(const uint8_t* data, uint64_t size,
                                     const ChannelGeometry& geometry, bool prediction,
                                     uint64_t inflateWholeBytes) {
    // inflate makes the same test, but ZipRows never calls it and InflatedRows does so only at the
    // first row; here both fail at opening.
    if (geometry.planeBytes() > size * kMaxDeflateRatio + kDeflateSlack)
        throw Error("ZIP data too short for the channel size");
    if (prediction && geometry.depth != 8 && geometry.depth != 16 && geometry.depth != 32)
        throw Error("ZIP prediction is not defined for depth " + std::to_string(geometry.depth));
    if (geometry.planeBytes() <= inflateWholeBytes)
        return std::make_unique<InflatedRows>(data, size, geometry, prediction);
    return std::make_unique<ZipRows>(data, size, geometry, prediction);
}

}  // namespace

std::unique_ptr<ChannelRows> ChannelRows::open(const uint8_t* data, uint64_t size,
                                               Compression compression,
                                               const ChannelGeometry& geometry,
                                               uint64_t inflateWholeBytes) {
    switch (compression) {
    case Compression::Raw:
        return std::make_unique<RawRows>(data, size, geometry);
    case Compression::Rle:
        return std::make_unique<RleRows>(data, size, geometry);
    case Compression::Zip:
        return openZip(data, size, geometry, false, inflateWholeBytes);
    case Compression::ZipPrediction:
        return openZip(data, size, geometry, true, inflateWholeBytes);
    }
    // The switch has no default, so a value outside the four cases arrives here.
    throw Error("unknown compression " + std::to_string(int(compression)));
}

Samples decodePlanes(const uint8_t* data, uint64_t size, Compression compression,
                     const ChannelGeometry& geometry, uint32_t planes) {
    uint64_t expected = geometry.planeBytes() * planes;
    switch (compression) {
    case Compression::Raw:
        if (size < expected)
            throw Error("truncated raw channel data");
        // A borrowed result has no buffer of its own, so its writable() returns null.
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
