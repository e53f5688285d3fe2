#pragma once

// One deflate stream made of strips compressed on their own, so that the
// strips of a picture can be compressed on several threads and still form
// the single stream a PNG file holds. Each strip is compressed whole by
// libdeflate; every strip but the last then has its final-block mark taken
// away and ends with an empty stored block, which brings the stream to a
// byte boundary for the next strip, as a sync flush does.
//
//   StripCompressor compressor(6);
//   Bytes first = compressor.compress(rows, size, /*last=*/false);
//   Bytes second = compressor.compress(moreRows, moreSize, /*last=*/true);
//   // first + second is one raw deflate stream of rows + moreRows

#include <cstddef>
#include <cstdint>
#include <vector>

struct libdeflate_compressor;

class StripCompressor {
public:
    // libdeflate's level, 1 to 12.
    explicit StripCompressor(int level);
    ~StripCompressor();
    StripCompressor(const StripCompressor&) = delete;
    StripCompressor& operator=(const StripCompressor&) = delete;

    int level() const { return level_; }

    // The strip as raw deflate; a strip that is not the last leaves the
    // stream open, at a byte boundary. Raises std::bad_alloc when memory is short.
    std::vector<std::uint8_t> compress(const std::uint8_t* data, std::size_t size, bool last);

    // How many bytes the data deflates to, for weighing one way of
    // filtering rows against another; keeps its buffer for the next call.
    std::size_t deflatedSize(const std::uint8_t* data, std::size_t size);

private:
    libdeflate_compressor* compressor_;
    int level_;
    std::vector<std::uint8_t> scratch_;
};

// Where the last block of a raw deflate stream begins, as a bit offset from
// the stream's start (bits counted from the low bit of each byte), and
// where its end-of-block code ends. Walks the block headers and decodes the
// codes of compressed blocks; false for anything that is not a whole stream.
struct LastBlock {
    std::uint64_t headerBit = 0;
    std::uint64_t endBit = 0;
};
bool FindLastBlock(const std::uint8_t* data, std::size_t size, LastBlock& found);
