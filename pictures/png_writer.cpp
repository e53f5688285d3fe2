#include "pictures/png_writer.h"

#include "pictures/deflate_strips.h"
#include "pictures/output_file.h"
#include "pictures/picture_error.h"
#include "pictures/pixel_workers.h"
#include "pictures/stop_request.h"

#include <libdeflate.h>
#include <zlib.h>  // adler32_combine

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Rows are filtered and deflated in strips of about this many bytes: enough
// that starting each strip afresh costs well under 1% of the size, few
// enough to spread one picture over the workers.
constexpr std::size_t kStripBytes = std::size_t(256) << 10;
constexpr int kBytesPerPixel = 4;
// PngRowFilters::WeighedAgainstUp deflates a share of each strip's rows (one
// in kWeighedShare) both ways at kWeighingLevel, from kWeighedLevel on. Level
// 1 was tried for weighing and misjudges: it finds no matches of 3 bytes,
// which are most of what Up gains.
constexpr int kWeighedLevel = 4;
constexpr int kWeighedShare = 4;
constexpr int kWeighingLevel = 2;
constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

enum Filter : std::uint8_t { None = 0, Sub = 1, Up = 2, Paeth = 4 };

void putBigEndian(std::uint8_t* at, std::uint32_t value) {
    at[0] = std::uint8_t(value >> 24);
    at[1] = std::uint8_t(value >> 16);
    at[2] = std::uint8_t(value >> 8);
    at[3] = std::uint8_t(value);
}

// Writes one chunk: length, type, data and the CRC of type and data.
class ChunkWriter {
public:
    ChunkWriter(OutputFile& out, const QString& path) : out_(out), path_(path) {}

    void chunk(const char (&type)[5], const std::uint8_t* data, std::size_t size) {
        if (size > std::numeric_limits<std::int32_t>::max())
            throw PictureError(
                PictureFailure::InvalidPicture,
                QStringLiteral("Invalid picture: %1: a PNG chunk cannot hold %2 bytes")
                    .arg(QuotedPath(path_))
                    .arg(size));
        std::uint8_t head[8];
        putBigEndian(head, std::uint32_t(size));
        std::memcpy(head + 4, type, 4);
        std::uint32_t crc = libdeflate_crc32(0, head + 4, 4);
        if (size > 0)
            crc = libdeflate_crc32(crc, data, size);
        std::uint8_t tail[4];
        putBigEndian(tail, std::uint32_t(crc));
        write(head, sizeof head);
        write(data, size);
        write(tail, sizeof tail);
    }
    void write(const void* data, std::size_t size) {
        if (size > 0 && !out_.write(data, size))
            ThrowFileFailure(path_, out_.error(), FileUse::Writing);
    }

private:
    OutputFile& out_;
    const QString& path_;
};

// What no reader shows is written as black: a fully transparent pixel's colour.
void clearHiddenColour(const std::uint8_t* in, std::uint8_t* out, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; i += kBytesPerPixel) {
        std::uint32_t pixel;
        std::memcpy(&pixel, in + i, 4);
        if (in[i + 3] == 0)
            pixel = 0;
        std::memcpy(out + i, &pixel, 4);
    }
}

// The two bytes that open a zlib stream: deflate with a 32 KiB window, and
// how hard it was compressed, checked so the pair is a multiple of 31.
Bytes zlibHeader(int level) {
    const unsigned method = 0x78;
    const unsigned effort = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    unsigned flags = effort << 6;
    flags += 31 - (method * 256 + flags) % 31;
    return {std::uint8_t(method), std::uint8_t(flags)};
}

// The Paeth predictor: of the pixels left, above and above left, the one
// nearest to left + above - above left.
inline int paethPredictor(int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

inline unsigned distanceFromZero(int filtered) {
    return unsigned(std::abs(int(std::int8_t(std::uint8_t(filtered)))));
}

// Whether a row holds at most `most` different pixels. Such rows (flat
// colour, a light texture on it, transparency) deflate best unfiltered: a
// filter turns their few pixels into many differences.
bool hasFewColours(const std::uint8_t* row, std::size_t bytes, int most) {
    constexpr int kSlots = 128;  // more than twice the most asked for
    std::array<std::uint32_t, kSlots> seen;
    std::array<bool, kSlots> used{};
    int count = 0;
    for (std::size_t i = 0; i < bytes; i += kBytesPerPixel) {
        std::uint32_t pixel;
        std::memcpy(&pixel, row + i, 4);
        unsigned slot = (pixel * 2654435761u) >> 25;
        while (used[slot] && seen[slot] != pixel)
            slot = (slot + 1) % kSlots;
        if (used[slot])
            continue;
        if (++count > most)
            return false;
        used[slot] = true;
        seen[slot] = pixel;
    }
    return true;
}

// Filters rows: a row of few colours as it is, unless a filter makes it
// nearly zero; any other with None, Up, Sub
// or Paeth, the one whose bytes lie nearest 0 in sum, the first of them on a
// tie (the usual heuristic, as the common tools have it). Average is left
// out: it seldom wins, and when the sum picks it deflate mostly does worse.
// Rows come with a pixel of zeros before them, so the pixel to the left needs
// no test; the loops are plain so the compiler turns them into vector code.
class RowFilter {
public:
    explicit RowFilter(std::size_t rowBytes)
        : rowBytes_(rowBytes),
          fewColours_(int(std::clamp<std::size_t>(rowBytes / kBytesPerPixel / 8, 4, 64))) {}

    // Appends the filtered row (its filter byte first) to `out`, by the
    // choice above or, for `upOnly`, with Up; the first row of a picture has
    // a row of zeros above it.
    void filter(const std::uint8_t* __restrict row, const std::uint8_t* __restrict prior,
                bool upOnly, Bytes& out) const {
        apply(upOnly ? Up : choose(row, prior), row, prior, out);
    }

private:
    Filter choose(const std::uint8_t* __restrict row, const std::uint8_t* __restrict prior) const {
        const auto [nearest, sum] = leastSum(row, prior);
        // A row that some filter turns into differences of well under one level
        // (a smooth enlargement, a gradient) is kept filtered however few its colours.
        const bool nearlyZero = sum < rowBytes_ / 2;
        return !nearlyZero && hasFewColours(row, rowBytes_, fewColours_) ? None : nearest;
    }

    void apply(Filter best, const std::uint8_t* __restrict row,
               const std::uint8_t* __restrict prior, Bytes& out) const {
        const std::size_t at = out.size();
        out.resize(at + 1 + rowBytes_);
        out[at] = best;
        std::uint8_t* __restrict filtered = out.data() + at + 1;
        switch (best) {
        case None:
            std::memcpy(filtered, row, rowBytes_);
            break;
        case Up:
            for (std::size_t i = 0; i < rowBytes_; ++i)
                filtered[i] = std::uint8_t(row[i] - prior[i]);
            break;
        case Sub:
            for (std::size_t i = 0; i < rowBytes_; ++i)
                filtered[i] = std::uint8_t(row[i] - row[std::ptrdiff_t(i) - kBytesPerPixel]);
            break;
        case Paeth:
            for (std::size_t i = 0; i < rowBytes_; ++i)
                filtered[i] = std::uint8_t(
                    row[i] - paethPredictor(row[std::ptrdiff_t(i) - kBytesPerPixel], prior[i],
                                            prior[std::ptrdiff_t(i) - kBytesPerPixel]));
            break;
        }
    }

    // The filter whose bytes lie nearest 0, and their sum.
    std::pair<Filter, std::size_t> leastSum(const std::uint8_t* __restrict row,
                                            const std::uint8_t* __restrict prior) const {
        unsigned none = 0, up = 0, sub = 0, paeth = 0;
        for (std::size_t i = 0; i < rowBytes_; ++i) {
            const int x = row[i];
            const int a = row[std::ptrdiff_t(i) - kBytesPerPixel];
            const int b = prior[i];
            const int c = prior[std::ptrdiff_t(i) - kBytesPerPixel];
            none += distanceFromZero(x);
            up += distanceFromZero(x - b);
            sub += distanceFromZero(x - a);
            paeth += distanceFromZero(x - paethPredictor(a, b, c));
        }
        Filter best = None;
        unsigned least = none;
        for (const auto& [kind, sum] : {std::pair{Up, up}, {Sub, sub}, {Paeth, paeth}})
            if (sum < least) {
                best = kind;
                least = sum;
            }
        return {best, least};
    }

    std::size_t rowBytes_;
    int fewColours_;
};

// A strip of rows: its filtered bytes and what deflate makes of them.
struct Strip {
    int first = 0;
    int count = 0;
    Bytes filtered;
    std::size_t filteredSize = 0;
    uLong adler = 1;
    Bytes deflated;
};

// The rows of a batch of strips, read from the picture as a band, with the
// row above the band first (zeros above the picture's top).
class Band {
public:
    explicit Band(std::size_t rowBytes) : rowBytes_(rowBytes), rows_(rowBytes, 0) {}

    // Reads the next `count` rows, keeping the last row read before as the one above.
    void read(PictureRows& picture, int first, int count) {
        if (first > 0)
            std::memcpy(rows_.data(), row(first - 1), rowBytes_);
        first_ = first;
        rows_.resize(rowBytes_ * (std::size_t(count) + 1));
        picture.read(count, rows_.data() + rowBytes_, rowBytes_);
    }
    // Row y of the picture, y from the row above the band to its last.
    const std::uint8_t* row(int y) const {
        return rows_.data() + std::size_t(y - first_ + 1) * rowBytes_;
    }

private:
    std::size_t rowBytes_;
    int first_ = 0;
    Bytes rows_;
};

class PngEncoder {
public:
    PngEncoder(PictureRows& picture, int level, PngRowFilters filters, PixelWorkers* workers,
               const StopRequest* stop, ChunkWriter& chunks)
        : picture_(picture),
          height_(picture.height()),
          level_(level),
          weighed_(filters == PngRowFilters::WeighedAgainstUp && level >= kWeighedLevel),
          workers_(workers),
          stop_(stop),
          chunks_(chunks),
          rowBytes_(std::size_t(picture.width()) * kBytesPerPixel),
          rowsPerStrip_(
              int(std::clamp<std::size_t>(kStripBytes / (rowBytes_ + 1), 1, std::size_t(height_)))),
          band_(rowBytes_) {}

    void encode() {
        header();
        const int threads = workers_ ? workers_->threads() : 1;
        // Two strips a thread keep every thread busy while the last of a
        // batch is finished, and bound the memory held.
        const int batchStrips = 2 * threads;
        pending_ = zlibHeader(level_);
        for (int first = 0; first < height_;) {
            std::vector<Strip> batch;
            const int bandFirst = first;
            for (int s = 0; s < batchStrips && first < height_; ++s) {
                Strip strip;
                strip.first = first;
                strip.count = std::min(rowsPerStrip_, height_ - first);
                first += strip.count;
                batch.push_back(std::move(strip));
            }
            checkStop();
            band_.read(picture_, bandFirst, first - bandFirst);
            const bool lastBatch = first >= height_;
            run(batch.size(), [&](std::size_t i) {
                // A strip at level 9 takes a while; those not begun are left.
                checkStop();
                Strip& strip = batch[i];
                filterStrip(strip);
                strip.filteredSize = strip.filtered.size();
                strip.adler = libdeflate_adler32(1, strip.filtered.data(), strip.filtered.size());
                strip.deflated =
                    compressor(level_).compress(strip.filtered.data(), strip.filtered.size(),
                                                lastBatch && i + 1 == batch.size());
                strip.filtered = Bytes();
            });
            for (Strip& strip : batch) {
                adler_ = adler32_combine(adler_, strip.adler, z_off_t(strip.filteredSize));
                pending_.insert(pending_.end(), strip.deflated.begin(), strip.deflated.end());
                if (pending_.size() >= kStripBytes)
                    flushData();
            }
        }
        std::uint8_t adler[4];
        putBigEndian(adler, std::uint32_t(adler_));
        pending_.insert(pending_.end(), adler, adler + 4);
        flushData();
        chunks_.chunk("IEND", nullptr, 0);
    }

private:
    void checkStop() const {
        if (stop_)
            stop_->check();
    }

    void header() {
        chunks_.write(kSignature, sizeof kSignature);
        std::uint8_t ihdr[13] = {};
        putBigEndian(ihdr, std::uint32_t(picture_.width()));
        putBigEndian(ihdr + 4, std::uint32_t(height_));
        ihdr[8] = 8;  // bits a sample
        ihdr[9] = 6;  // truecolour with alpha
        chunks_.chunk("IHDR", ihdr, sizeof ihdr);
    }

    void flushData() {
        if (!pending_.empty())
            chunks_.chunk("IDAT", pending_.data(), pending_.size());
        pending_.clear();
    }

    // Runs body(0) .. body(count - 1), on the workers when there are any.
    void run(std::size_t count, const std::function<void(std::size_t)>& body) {
        if (!workers_ || count == 1) {
            for (std::size_t i = 0; i < count; ++i)
                body(i);
            return;
        }
        std::vector<std::function<void()>> tasks;
        for (std::size_t i = 0; i < count; ++i)
            tasks.push_back([&body, i] { body(i); });
        workers_->runAll(std::move(tasks));
    }

    // This thread's compressor at a level.
    static StripCompressor& compressor(int level) {
        thread_local std::unique_ptr<StripCompressor> kept[kPngBestLevel + 1];
        std::unique_ptr<StripCompressor>& held = kept[level];
        if (!held)
            held = std::make_unique<StripCompressor>(level);
        return *held;
    }

    void filterStrip(Strip& strip) const {
        strip.filtered.reserve((rowBytes_ + 1) * std::size_t(strip.count));
        if (level_ == kPngStoredLevel) {
            for (int y = strip.first; y < strip.first + strip.count; ++y) {
                const std::uint8_t* row = band_.row(y);
                strip.filtered.push_back(None);
                strip.filtered.insert(strip.filtered.end(), row, row + rowBytes_);
            }
            return;
        }
        if (!weighed_) {
            filterRows(strip.first, strip.count, false, strip.filtered);
            return;
        }
        // The strip's first rows, filtered both ways and deflated fast, tell
        // whether Up on every row makes it smaller than the choice row by row;
        // the rows already filtered the better way are kept.
        const int rows = std::max(1, strip.count / kWeighedShare);
        Bytes byUp;
        filterRows(strip.first, rows, false, strip.filtered);
        filterRows(strip.first, rows, true, byUp);
        StripCompressor& fast = compressor(kWeighingLevel);
        const bool upOnly = fast.deflatedSize(byUp.data(), byUp.size()) <
                            fast.deflatedSize(strip.filtered.data(), strip.filtered.size());
        if (upOnly)
            strip.filtered = std::move(byUp);
        filterRows(strip.first + rows, strip.count - rows, upOnly, strip.filtered);
    }

    void filterRows(int first, int count, bool upOnly, Bytes& out) const {
        out.reserve(out.size() + (rowBytes_ + 1) * std::size_t(count));
        RowFilter filter(rowBytes_);
        // Each row with a pixel of zeros before it; above the first, zeros.
        Bytes current(kBytesPerPixel + rowBytes_), prior(kBytesPerPixel + rowBytes_);
        if (first > 0)
            clearHiddenColour(band_.row(first - 1), prior.data() + kBytesPerPixel, rowBytes_);
        for (int y = first; y < first + count; ++y) {
            clearHiddenColour(band_.row(y), current.data() + kBytesPerPixel, rowBytes_);
            filter.filter(current.data() + kBytesPerPixel, prior.data() + kBytesPerPixel, upOnly,
                          out);
            std::swap(current, prior);
        }
    }

    PictureRows& picture_;
    int height_;
    int level_;
    bool weighed_;  // each strip's filters weighed against Up on every row
    PixelWorkers* workers_;
    const StopRequest* stop_;
    ChunkWriter& chunks_;
    std::size_t rowBytes_;
    int rowsPerStrip_;
    Band band_;
    Bytes pending_;  // deflated bytes for the next IDAT chunk
    uLong adler_ = 1;
};

}  // namespace

void WritePngTo(PictureRows& picture, OutputFile& out, const QString& path, int compressionLevel,
                PixelWorkers* workers, const StopRequest* stop, PngRowFilters filters) {
    ChunkWriter chunks(out, path);
    try {
        PngEncoder(picture, std::clamp(compressionLevel, kPngStoredLevel, kPngBestLevel), filters,
                   workers, stop, chunks)
            .encode();
    } catch (const std::bad_alloc&) {
        throw PictureError(PictureFailure::OutOfMemory,
                           QStringLiteral("Out of memory while writing %1").arg(QuotedPath(path)));
    }
}

void WritePng(const QImage& picture, const QString& path, int compressionLevel,
              PixelWorkers* workers) {
    if (picture.isNull())
        ThrowNoPicture(path);
    WriteWholeFile(path, [&](OutputFile& out) {
        WritePngTo(*RowsOf(picture), out, path, compressionLevel, workers);
    });
}
