/*
 * Encodes channel rows by two routes that share packBitsRow. ChannelEncoder gathers a channel in
 * memory, and its data is final only after finish(). ChannelStream writes each row to the file at
 * once; with RLE the table of row counts must be reserved before the rows, and finish() fills it
 * in. Row counts take 4 bytes in PSB and 2 otherwise.
 */
#include "psd/write/encode.h"

#include "psd/big_endian.h"
#include "psd/write/file.h"

#include <libdeflate.h>

#include <new>

namespace psd::writer_detail {

namespace {

// Shorter runs cost as much as they save; they stay inside literals.
constexpr size_t kMinRun = 3;

size_t runLengthAt(const uint8_t* p, size_t i, size_t n) {
    size_t run = 1;
    while (i + run < n && run < kPackBitsMaxRun && p[i + run] == p[i])
        ++run;
    return run;
}

// Looks for three equal bytes and so must agree with kMinRun. If that were 4, a run of three would
// give an empty literal and packBitsRow would never advance.
bool runStartsAt(const uint8_t* p, size_t i, size_t n) {
    return i + 2 < n && p[i] == p[i + 1] && p[i] == p[i + 2];
}

}  // namespace

// AA AA AA 01 02 becomes FE AA 01 01 02: 257 - 3 is FE for the run, then length less one for the
// literal. An empty row adds nothing. The row must not lie inside `out`, which may reallocate as
// it grows.
size_t packBitsRow(std::span<const uint8_t> row, std::vector<uint8_t>& out) {
    const size_t start = out.size();
    const uint8_t* p = row.data();
    const size_t n = row.size();
    size_t i = 0;
    while (i < n) {
        const size_t run = runLengthAt(p, i, n);
        if (run >= kMinRun) {
            out.push_back(static_cast<uint8_t>(257 - run));  // -(run - 1) as a signed byte
            out.push_back(p[i]);
            i += run;
            continue;
        }
        const size_t literalStart = i;
        // A pair of equal bytes does not end the literal; only a run of three or the length limit
        // does.
        while (i < n && i - literalStart < kPackBitsMaxRun && !runStartsAt(p, i, n))
            ++i;
        out.push_back(static_cast<uint8_t>(i - literalStart - 1));
        out.insert(out.end(), p + literalStart, p + i);
    }
    return out.size() - start;
}

// libdeflate reports a failed allocation with a null pointer, turned into an exception here.
ZlibCompressor::ZlibCompressor() : compressor_(libdeflate_alloc_compressor(6)) {
    if (!compressor_)
        throw std::bad_alloc();
}

ZlibCompressor::~ZlibCompressor() { libdeflate_free_compressor(compressor_); }

std::vector<uint8_t> ZlibCompressor::compress(std::span<const uint8_t> data) {
    std::vector<uint8_t> out(libdeflate_zlib_compress_bound(compressor_, data.size()));
    const size_t size =
        libdeflate_zlib_compress(compressor_, data.data(), data.size(), out.data(), out.size());
    out.resize(size);  // the bound guarantees success
    return out;
}

ChannelEncoder::ChannelEncoder(Compression compression, bool psb, ZlibCompressor* zlib)
    : compression_(compression), psb_(psb), zlib_(zlib) {}

void ChannelEncoder::reserve(size_t rows, size_t rowBytes) {
    if (compression_ != Compression::Rle) {
        data_.reserve(rows * rowBytes);
        return;
    }
    counts_.reserve(rows * (psb_ ? 4 : 2));
    // At worst a row is all literals, with one length byte for each kPackBitsMaxRun bytes or part
    // of them.
    data_.reserve(rows * (rowBytes + rowBytes / kPackBitsMaxRun + 1));
}

void ChannelEncoder::addRow(std::span<const uint8_t> row) {
    if (compression_ != Compression::Rle) {
        data_.insert(data_.end(), row.begin(), row.end());
        return;
    }
    const size_t size = packBitsRow(row, data_);
    const int countBytes = psb_ ? 4 : 2;
    counts_.resize(counts_.size() + countBytes);
    // The address is taken after the resize, which may move the buffer.
    storeBigEndian(counts_.data() + counts_.size() - countBytes, size, countBytes);
}

// ZIP compresses the channel as a whole, so addRow stores raw rows until now. A second call would
// compress the compressed data again. Only this path uses zlib_, which may be null otherwise.
void ChannelEncoder::finish() {
    if (compression_ != Compression::Zip)
        return;
    std::vector<uint8_t> compressed = zlib_->compress(data_);
    data_ = std::move(compressed);
}

uint16_t ChannelEncoder::compressionCode() const { return static_cast<uint16_t>(compression_); }

ChannelStream::ChannelStream(OutFile& file, Compression compression, bool psb, uint64_t countsAt)
    : file_(file), compression_(compression), psb_(psb), countsAt_(countsAt) {}

uint64_t ChannelStream::reserveRowCounts(OutFile& file, Compression compression, bool psb,
                                         uint64_t rows) {
    // Taken before the zeros move the position. For three channels of 100 rows with 2-byte counts
    // the table is 600 bytes, and the second channel's stretch starts at this offset plus 200.
    const uint64_t at = file.position();
    if (compression == Compression::Rle)
        file.zeros(size_t(rows) * (psb ? 4 : 2));
    return at;
}

void ChannelStream::addRow(std::span<const uint8_t> row) {
    // Anything but RLE is written as it comes; this class does no zlib compression.
    if (compression_ != Compression::Rle) {
        file_.bytes(row);
        return;
    }
    // Clearing keeps the capacity, so later rows seldom allocate.
    packed_.clear();
    const size_t size = packBitsRow(row, packed_);
    file_.bytes(packed_);
    const int countBytes = psb_ ? 4 : 2;
    counts_.resize(counts_.size() + countBytes);
    storeBigEndian(counts_.data() + counts_.size() - countBytes, size, countBytes);
}

void ChannelStream::finish() {
    // Without RLE no counts were collected, and the file is left alone.
    if (!counts_.empty())
        file_.overwrite(countsAt_, counts_);
}

}  // namespace psd::writer_detail
