/*
 * Decodes a BMP, from a file or from memory, into a 32-bit QImage. Both entry points wrap their
 * bytes in a Source and call readBmp, which has readLayout check the headers and fill a Layout
 * that stays constant from then on. The RowDecoder checks the colour masks, and run-length codes
 * get a trial walk, before the picture is allocated. Only then are pixels decoded, by rows or by
 * runs. Failures leave as exceptions, so no half-read picture is returned.
 */
#include "pictures/bmp_reader.h"

#include "pictures/bmp_format.h"
#include "pictures/large_buffer.h"
#include "pictures/picture_error.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace bmp;

namespace {

// Rows are read in chunks of about this many bytes.
constexpr std::size_t kChunkBytes = std::size_t{4} << 20;
// Run-length files can't be sized from the file's length: a few bytes may
// claim any size. This caps them at 64 megapixels (256 MiB as RGB32), well
// above any run-length bitmap people make.
constexpr std::uint64_t kMaxRunLengthPixels = std::uint64_t{1} << 26;
// QImage refuses rows of more than 2^31 bits.
constexpr std::int64_t kMaxWidth = (std::numeric_limits<int>::max() - 31) / 32;

[[noreturn]] void throwInvalid(const QString& path, const QString& why) {
    throw PictureError(PictureFailure::InvalidPicture,
                       QStringLiteral("Invalid picture %1: %2").arg(QuotedPath(path), why));
}

[[noreturn]] void throwOutOfMemory(const QString& path) {
    throw PictureError(PictureFailure::OutOfMemory,
                       QStringLiteral("Out of memory for the picture %1").arg(QuotedPath(path)));
}

// ----------------------------------------------------------------- the file

// An open file descriptor that closes itself.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would close the same descriptor twice, and the second close could hit a file opened
    // in between.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

int openFile(const QString& path, int flags) {
    if (path.isEmpty())
        throw PictureError(PictureFailure::FileAccess,
                           QStringLiteral("Path/File access error: no file name given"));
    const QByteArray native = QFile::encodeName(path);
    int fd;
    // A signal can interrupt the open before it finishes; that is no failure, so the call is
    // repeated.
    do {
        fd = ::open(native.constData(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        ThrowFileFailure(path, errno, FileUse::Reading);
    return fd;
}

// The bitmap's bytes, from an open file or from memory; every step of the
// reader goes through readAt, so both are read alike.
class Source {
public:
    // Neither constructor takes ownership: the descriptor or the bytes must outlive the Source.
    // The memory form leaves fd_ at -1, which is how readAt tells the two apart.
    Source(int fd, std::uint64_t size, const QString& path) : fd_(fd), size_(size), path_(path) {}
    Source(QByteArrayView bytes, const QString& path)
        : bytes_(reinterpret_cast<const unsigned char*>(bytes.data())),
          size_(static_cast<std::uint64_t>(bytes.size())),
          path_(path) {}

    std::uint64_t size() const { return size_; }
    const QString& path() const { return path_; }

    // Exactly `count` bytes at `offset`; anything short is a cut-off file.
    void readAt(std::uint64_t offset, void* into, std::size_t count) const {
        // Comparing with the remainder avoids the sum offset + count, which could wrap. The first
        // test keeps the subtraction from going below zero: with 100 bytes, 20 at offset 90 fail
        // because only 10 remain.
        if (offset > size_ || count > size_ - offset)
            throwInvalid(path_, QStringLiteral("the file is cut off"));
        // An empty read may come with null pointers, which memcpy must not be given even for zero
        // bytes.
        if (count == 0)
            return;
        if (fd_ < 0) {
            std::memcpy(into, bytes_ + offset, count);
            return;
        }
        auto* out = static_cast<unsigned char*>(into);
        while (count > 0) {
            // pread may return fewer bytes than asked, so the loop advances until all have
            // arrived. It takes its offset from the call, so reads don't depend on a shared file
            // position.
            const ssize_t got = ::pread(fd_, out, count, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                ThrowFileFailure(path_, errno, FileUse::Reading);
            // The size was checked above, so an early end means the file has shrunk since it was
            // measured.
            if (got == 0)
                throwInvalid(path_, QStringLiteral("the file is cut off"));
            out += got;
            offset += static_cast<std::uint64_t>(got);
            count -= static_cast<std::size_t>(got);
        }
    }

private:
    int fd_ = -1;
    const unsigned char* bytes_ = nullptr;  // read from when there is no file
    std::uint64_t size_;
    QString path_;
};

// One colour channel of a bit-field mask, scaled to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;  // the largest value after shifting

    // Scales with rounding so that the largest value becomes exactly 255. For 5 bits max is 31: 31
    // gives 255, and 16 gives (4080 + 15) / 31 = 132. A channel without a mask has max 0 and reads
    // as 0, which also avoids dividing by zero.
    std::uint32_t operator()(std::uint32_t pixel) const {
        if (max == 0)
            return 0;
        const std::uint32_t value = (pixel & mask) >> shift;
        return max == 255 ? value : (value * 255 + max / 2) / max;
    }
};

// What the headers say, in checked form. After readLayout, width and height are positive, the row
// order is in topDown alone, and a picture of up to 8 bits has a palette entry for every index its
// pixels can hold, so the decoders look colours up without a range check.
struct Layout {
    int width = 0;
    int height = 0;
    bool topDown = false;
    int bitCount = 0;
    std::uint32_t compression = kBiRgb;
    std::array<std::uint32_t, 4> masks{};  // R, G, B, A
    std::vector<QRgb> palette;
    std::uint64_t pixelOffset = 0;
    // Length of a row in the file, padding included; not used for run-length data.
    std::uint64_t rowBytes = 0;
    int dotsPerMeterX = 0;
    int dotsPerMeterY = 0;

    bool hasAlpha() const { return bitCount >= 16 && masks[3] != 0; }
    bool runLength() const { return compression == kBiRle8 || compression == kBiRle4; }
};

// Splits a mask into shift and range. The 6-bit green mask 0x07E0 gives shift 5 and max 63. A zero
// mask is valid here and gives a channel that reads as 0; whether colours may be missing is for
// RowDecoder to decide.
Channel channelFor(std::uint32_t mask, int bitCount, const QString& path) {
    Channel channel;
    if (mask == 0)
        return channel;
    channel.mask = mask;
    channel.shift = std::countr_zero(mask);
    // With the low zeros gone, a solid run of ones shares no bit with itself plus 1: 0b111 &
    // 0b1000 is 0, but 0b101 & 0b110 is not. The bitCount < 32 test must come before the shift by
    // bitCount, since shifting a 32-bit value by 32 is undefined.
    const std::uint32_t bits = mask >> channel.shift;
    // Only runs of up to 8 (contiguous) bits within the pixel make sense.
    if ((bits & (bits + 1)) != 0 || (bitCount < 32 && (mask >> bitCount) != 0))
        throwInvalid(path, QStringLiteral("the colour masks are corrupt"));
    const int width = std::popcount(bits);
    // A wider channel keeps its top 8 bits. The 10-bit mask 0x3FF00000 starts with shift 20 and
    // ends with shift 22 and mask 0x3FC00000.
    if (width > 8) {
        channel.shift += width - 8;
        channel.mask = 0xFFu << channel.shift;
    }
    channel.max = (1u << std::min(width, 8)) - 1;
    return channel;
}

void readMasks(const Source& file, const unsigned char* info, std::uint32_t infoSize,
               Layout* layout) {
    const bool bitfields =
        layout->compression == kBiBitfields || layout->compression == kBiAlphaBitfields;
    // Without bit fields the masks are fixed by the depth: 5 bits a colour at 16 bits, 8 above
    // that. The 24-bit decoder doesn't use them, but RowDecoder refuses empty masks from 16 bits
    // up. Alpha stays 0, so the spare bits of a pixel are ignored and the picture is opaque.
    if (!bitfields) {
        if (layout->bitCount == 16)
            layout->masks = {0x7C00, 0x03E0, 0x001F, 0};
        else if (layout->bitCount >= 24)
            layout->masks = {kRedMask, kGreenMask, kBlueMask, 0};
        return;
    }
    if (layout->bitCount != 16 && layout->bitCount != 32)
        throwInvalid(file.path(), QStringLiteral("bit-field masks need 16 or 32 bits a pixel"));
    // Headers of 52 bytes or more hold the three colour masks themselves, and from 56 bytes on the
    // alpha mask too.
    if (infoSize >= 52) {
        layout->masks = {get32(info + 40), get32(info + 44), get32(info + 48), 0};
        if (infoSize >= 56)
            layout->masks[3] = get32(info + 52);
        return;
    }
    // A plain info header: the masks follow it.
    const int count = layout->compression == kBiAlphaBitfields ? 4 : 3;
    unsigned char bytes[16] = {};
    file.readAt(kFileHeaderSize + infoSize, bytes, static_cast<std::size_t>(count) * 4);
    for (int i = 0; i < count; ++i)
        layout->masks[i] = get32(bytes + 4 * i);
}

void readPalette(const Source& file, std::uint64_t start, std::uint32_t used, int entryBytes,
                 Layout* layout) {
    // The number of indices the depth allows: 16 for 4 bits. A `used` of 0 stands for all of them.
    const std::uint32_t possible = 1u << layout->bitCount;
    if (used > possible)
        throwInvalid(file.path(), QStringLiteral("the palette has too many colours"));
    const std::uint32_t count = used ? used : possible;
    const std::uint64_t bytes = std::uint64_t{count} * entryBytes;
    // The pixel offset is already known to lie within the file, so this also keeps the palette
    // inside it.
    if (start + bytes > layout->pixelOffset)
        throwInvalid(file.path(), QStringLiteral("the palette overlaps the pixels"));
    std::vector<unsigned char> raw(bytes);
    // Entries are stored blue, green, red; the fourth byte of a 4-byte entry is skipped.
    file.readAt(start, raw.data(), raw.size());
    // Indices past the palette read as black.
    layout->palette.assign(possible, qRgb(0, 0, 0));
    for (std::uint32_t i = 0; i < count; ++i) {
        const unsigned char* e = raw.data() + std::size_t{i} * entryBytes;
        layout->palette[i] = qRgb(e[2], e[1], e[0]);
    }
}

bool supportedDepth(int bitCount) {
    switch (bitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        return true;
    default:
        return false;
    }
}

void checkCompression(const Layout& layout, const QString& path) {
    switch (layout.compression) {
    // Bit-field types pass at any depth here; readMasks checks their depth.
    case kBiRgb:
    case kBiBitfields:
    case kBiAlphaBitfields:
        return;
    case kBiRle8:
    case kBiRle4:
        if (layout.bitCount != (layout.compression == kBiRle8 ? 8 : 4))
            throwInvalid(path, QStringLiteral("run-length compression doesn't fit %1 bits a pixel")
                                   .arg(layout.bitCount));
        if (layout.topDown)
            throwInvalid(path, QStringLiteral("a run-length picture can't be top-down"));
        return;
    default:
        throwInvalid(
            path, QStringLiteral("compression type %1 is not supported").arg(layout.compression));
    }
}

Layout readLayout(const Source& file) {
    const QString& path = file.path();
    // The file header plus the first field of the info header, its size, which decides how the
    // rest is read.
    unsigned char head[kFileHeaderSize + 4];
    if (file.size() < sizeof head)
        throwInvalid(path, QStringLiteral("the file is too short to be a BMP file"));
    file.readAt(0, head, sizeof head);
    if (head[0] != 'B' || head[1] != 'M')
        throwInvalid(path, QStringLiteral("the file is not a BMP file"));
    Layout layout;
    layout.pixelOffset = get32(head + 10);
    const std::uint32_t infoSize = get32(head + kFileHeaderSize);
    const bool core = infoSize == kCoreHeaderSize;
    if (!core && infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 108 &&
        infoSize != kV5HeaderSize)
        throwInvalid(path, QStringLiteral("unknown header size %1").arg(infoSize));
    // Sized for the largest header accepted above, so the read can't run over. Fields a shorter
    // header lacks stay 0.
    std::array<unsigned char, kV5HeaderSize> info{};
    file.readAt(kFileHeaderSize, info.data(), infoSize);

    // 64 bits leave room to negate any 32-bit height: -2147483648 becomes 2147483648, which the
    // range test below then rejects.
    std::int64_t width, height;
    std::uint32_t used = 0;
    // The 12-byte header has unsigned 16-bit sizes and no compression field, so such a picture is
    // always bottom-up and uncompressed.
    if (core) {
        width = get16(info.data() + 4);
        height = get16(info.data() + 6);
    } else {
        width = static_cast<std::int32_t>(get32(info.data() + 4));
        height = static_cast<std::int32_t>(get32(info.data() + 8));
        layout.compression = get32(info.data() + 16);
        layout.dotsPerMeterX = static_cast<std::int32_t>(get32(info.data() + 24));
        layout.dotsPerMeterY = static_cast<std::int32_t>(get32(info.data() + 28));
        used = get32(info.data() + 32);
    }
    const std::uint32_t planes = get16(info.data() + (core ? 8 : 12));
    layout.bitCount = static_cast<int>(get16(info.data() + (core ? 10 : 14)));
    // A negative height marks rows stored from the top down.
    layout.topDown = height < 0;
    height = height < 0 ? -height : height;
    if (width <= 0 || height <= 0 || height > std::numeric_limits<int>::max() || planes != 1)
        throwInvalid(path, QStringLiteral("the header is corrupt (%1 x %2 pixels, %3 planes)")
                               .arg(width)
                               .arg(height)
                               .arg(planes));
    if (!supportedDepth(layout.bitCount))
        throwInvalid(path, QStringLiteral("%1 bits a pixel is not supported").arg(layout.bitCount));
    checkCompression(layout, path);
    layout.width = static_cast<int>(width);
    layout.height = static_cast<int>(height);
    // Rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 =
    // 3 words, so 12 bytes.
    layout.rowBytes = (std::uint64_t(width) * layout.bitCount + 31) / 32 * 4;

    // Every size is checked against the file before anything is allocated.
    if (layout.pixelOffset < kFileHeaderSize + infoSize || layout.pixelOffset > file.size())
        throwInvalid(path, QStringLiteral("the pixel offset is corrupt"));
    if (width > kMaxWidth ||
        (layout.runLength() && std::uint64_t(width) * std::uint64_t(height) > kMaxRunLengthPixels))
        throwInvalid(path, QStringLiteral("%1 x %2 pixels is too large").arg(width).arg(height));
    // The width limit above keeps a row within 2^28 bytes, so the product with a 31-bit height
    // fits in 64 bits. The pixel offset was tested first, so the subtraction can't wrap.
    if (!layout.runLength() &&
        layout.rowBytes * std::uint64_t(height) > file.size() - layout.pixelOffset)
        throwInvalid(path, QStringLiteral("the file is cut off"));

    readMasks(file, info.data(), infoSize, &layout);
    if (layout.bitCount <= 8) {
        const std::uint64_t paletteStart = kFileHeaderSize + infoSize;
        if (layout.compression == kBiBitfields || layout.compression == kBiAlphaBitfields)
            throwInvalid(path, QStringLiteral("a palettised picture can't have colour masks"));
        readPalette(file, paletteStart, used, core ? 3 : 4, &layout);
    }
    return layout;
}

// Turns the rows of a file into rows of an ARGB32 / RGB32 picture.
class RowDecoder {
public:
    // Keeps a reference to the layout, which must outlive the decoder. It is built for every
    // picture, so bad masks are refused before any pixel memory is taken; indexed pictures have
    // zero masks and pass.
    RowDecoder(const Layout& layout, const QString& path)
        : layout_(layout),
          red_(channelFor(layout.masks[0], layout.bitCount, path)),
          green_(channelFor(layout.masks[1], layout.bitCount, path)),
          blue_(channelFor(layout.masks[2], layout.bitCount, path)),
          alpha_(channelFor(layout.masks[3], layout.bitCount, path)) {
        const auto& m = layout.masks;
        if (layout.bitCount >= 16 && (m[0] | m[1] | m[2]) == 0)
            throwInvalid(path, QStringLiteral("the colour masks are empty"));
        if ((m[0] & m[1]) | (m[0] & m[2]) | (m[1] & m[2]) | ((m[0] | m[1] | m[2]) & m[3]))
            throwInvalid(path, QStringLiteral("the colour masks overlap"));
        // With these masks a pixel's bytes are blue, green, red, alpha, which is how a
        // little-endian machine holds a QRgb in memory.
        standardMasks_ = layout.bitCount == 32 && m[0] == kRedMask && m[1] == kGreenMask &&
                         m[2] == kBlueMask && (m[3] == kAlphaMask || m[3] == 0);
    }

    // True when a file row is already the picture's row (bar the alpha byte
    // of an opaque one), so it can be read straight into the picture.
    bool readsInPlace() const { return standardMasks_ && kLittleEndian; }

    // Finishes a row read in place: opaque pictures need alpha 255.
    void finishInPlace(unsigned char* row) const {
        if (layout_.hasAlpha())
            return;
        auto* pixels = reinterpret_cast<QRgb*>(row);
        for (int x = 0; x < layout_.width; ++x)
            pixels[x] |= 0xFF000000u;
    }

    // Expects one whole file row at `in` and room for width 32-bit pixels at `row`. `in` needs no
    // alignment, since it is read byte by byte.
    void decode(const unsigned char* in, unsigned char* row) const {
        auto* out = reinterpret_cast<QRgb*>(row);
        const int width = layout_.width;
        switch (layout_.bitCount) {
        case 24:
            for (int x = 0; x < width; ++x, in += 3)
                out[x] = qRgb(in[2], in[1], in[0]);
            return;
        case 32:
            for (int x = 0; x < width; ++x)
                out[x] = fromFields(get32(in + 4 * x));
            return;
        case 16:
            for (int x = 0; x < width; ++x)
                out[x] = fromFields(get16(in + 2 * x));
            return;
        default:
            decodeIndexed(in, out);
        }
    }

private:
    QRgb fromFields(std::uint32_t pixel) const {
        const std::uint32_t a = layout_.hasAlpha() ? alpha_(pixel) : 255;
        return qRgba(static_cast<int>(red_(pixel)), static_cast<int>(green_(pixel)),
                     static_cast<int>(blue_(pixel)), static_cast<int>(a));
    }

    void decodeIndexed(const unsigned char* in, QRgb* out) const {
        const int bits = layout_.bitCount;
        const int perByte = 8 / bits;
        const unsigned mask = (1u << bits) - 1;
        for (int x = 0; x < layout_.width; ++x) {
            // The leftmost pixel sits in the highest bits: at 4 bits x = 0 shifts by 4 and x = 1
            // by 0; at 1 bit x = 0 shifts by 7. At 8 bits the shift is always 0.
            const int shift = 8 - bits * (x % perByte + 1);
            out[x] = layout_.palette[(in[x / perByte] >> shift) & mask];
        }
    }

    const Layout& layout_;
    Channel red_, green_, blue_, alpha_;
    bool standardMasks_ = false;
};

void readPixels(const Source& file, const Layout& layout, const RowDecoder& decoder,
                QImage* image) {
    const auto rowBytes = static_cast<std::size_t>(layout.rowBytes);
    // Maps a row's place in the file to its row in the picture: of 3 bottom-up rows, file row 0 is
    // picture row 2.
    const auto rowOf = [&](int fileRow) {
        return layout.topDown ? fileRow : layout.height - 1 - fileRow;
    };
    if (decoder.readsInPlace()) {
        for (int i = 0; i < layout.height; ++i) {
            unsigned char* row = image->scanLine(rowOf(i));
            file.readAt(layout.pixelOffset + std::uint64_t(i) * rowBytes, row, rowBytes);
            decoder.finishInPlace(row);
        }
        return;
    }
    // A row longer than a chunk would give 0 rows, and the loop below would never advance; at
    // least one row is read at a time. With rows of 3000 bytes a chunk holds 1398.
    const std::size_t rowsPerChunk = std::max<std::size_t>(1, kChunkBytes / rowBytes);
    // A small picture gets a buffer of its own size, not a full chunk.
    std::vector<unsigned char> chunk(rowBytes * std::min<std::size_t>(rowsPerChunk, layout.height));
    for (int first = 0; first < layout.height;) {
        const int rows = static_cast<int>(
            std::min<std::size_t>(rowsPerChunk, std::size_t(layout.height - first)));
        file.readAt(layout.pixelOffset + std::uint64_t(first) * rowBytes, chunk.data(),
                    rowBytes * rows);
        for (int r = 0; r < rows; ++r)
            decoder.decode(chunk.data() + rowBytes * r, image->scanLine(rowOf(first + r)));
        first += rows;
    }
}

// RLE8 and RLE4: counted runs of one index (two alternating ones for RLE4),
// and escapes for end of row, end of picture, a jump, or a literal run padded
// to 16 bits. Each stretch of pixels inside the picture goes to
// put(y, x, count, index), index(i) being the stretch's i-th palette index and
// y counting up from the bottom row; runs past the right edge are cut off.
template <class Put>
void walkRunLength(const std::vector<unsigned char>& data, const Layout& layout,
                   const QString& path, Put&& put) {
    const bool four = layout.compression == kBiRle4;
    std::size_t at = 0;
    int x = 0, y = 0;
    // `at` never passes the end of the data, so the subtraction can't wrap; each step calls this
    // before it reads.
    const auto need = [&](std::size_t bytes) {
        if (data.size() - at < bytes)
            throwInvalid(path, QStringLiteral("the compressed pixels are cut off"));
    };
    const auto stretch = [&](int count, const auto& index) {
        const int inside = std::min(count, layout.width - x);  // x never passes the edge
        if (inside > 0)
            put(y, x, inside, index);
        x += inside;
    };
    // Ends at the top row or at the end-of-picture code. Data that stops before either fails in
    // need(2).
    while (y < layout.height) {
        need(2);
        const int count = data[at];
        const unsigned value = data[at + 1];
        at += 2;
        if (count > 0) {
            // For RLE4 the two halves of the byte alternate, high half first: count 5 with value
            // 0x12 gives 1 2 1 2 1.
            stretch(count, [&](int i) -> unsigned {
                return !four ? value : i % 2 == 0 ? value >> 4 : value & 0x0F;
            });
            continue;
        }
        if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            return;
        } else if (value == 2) {
            need(2);
            // x is held at the right edge because stretch subtracts it from the width. y may go
            // past the top: the loop then ends before anything is put.
            x = std::min(layout.width, x + data[at]);
            y += data[at + 1];
            at += 2;
        } else {
            // A literal run of 3 or more indices, two to a byte for RLE4: 5 indices take 3 bytes,
            // and one padding byte makes 4.
            const std::size_t bytes = four ? (value + 1) / 2 : value;
            need(bytes);
            const unsigned char* codes = data.data() + at;
            stretch(static_cast<int>(value), [&](int i) -> unsigned {
                return !four ? codes[i] : i % 2 == 0 ? codes[i / 2] >> 4 : codes[i / 2] & 0x0F;
            });
            at += bytes + (bytes & 1);
            // A missing padding byte at the very end is tolerated; the clamp keeps `at` within the
            // data for the next need().
            at = std::min(at, data.size());
        }
    }
}

// The codes are walked once before the picture is made, so cut-off codes
// fail without costing a picture their header may size at a gigabyte.
std::vector<unsigned char> readRunLengthCodes(const Source& file, const Layout& layout) {
    // The size of the codes isn't taken from the header: everything from the pixel offset to the
    // end of the file is read, and what follows the end-of-picture code is ignored.
    std::vector<unsigned char> codes(file.size() - layout.pixelOffset);
    file.readAt(layout.pixelOffset, codes.data(), codes.size());
    walkRunLength(codes, layout, file.path(), [](int, int, int, const auto&) {});
    return codes;
}

// Pixels the runs don't reach keep the first palette colour.
void decodeRunLength(const std::vector<unsigned char>& codes, const Layout& layout,
                     const QString& path, QImage* image) {
    image->fill(layout.palette[0]);
    // The walk guarantees y below the height and x + count within the width, so writing needs no
    // check of its own. These codes already passed one walk with the same layout, so this one
    // can't fail halfway.
    walkRunLength(codes, layout, path, [&](int y, int x, int count, const auto& index) {
        QRgb* out = reinterpret_cast<QRgb*>(image->scanLine(layout.height - 1 - y)) + x;
        for (int i = 0; i < count; ++i)
            out[i] = layout.palette[index(i)];
    });
}

QImage readBmp(const Source& file) {
    const QString& path = file.path();
    // The order matters: each step relies on what the one before has checked, and the decoder
    // keeps a reference to this layout.
    const Layout layout = readLayout(file);
    const RowDecoder decoder(layout, path);
    const std::vector<unsigned char> codes =
        layout.runLength() ? readRunLengthCodes(file, layout) : std::vector<unsigned char>();

    QImage image = NewLargeImage(layout.width, layout.height,
                                 layout.hasAlpha() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull())
        throwOutOfMemory(path);
    if (layout.runLength())
        decodeRunLength(codes, layout, path, &image);
    else
        readPixels(file, layout, decoder, &image);
    // Zero or negative resolutions are left out, so the image keeps the one it was made with.
    if (layout.dotsPerMeterX > 0)
        image.setDotsPerMeterX(layout.dotsPerMeterX);
    if (layout.dotsPerMeterY > 0)
        image.setDotsPerMeterY(layout.dotsPerMeterY);
    return image;
}

}  // namespace

QImage ReadBmp(const QString& path) {
    Fd fd(openFile(path, O_RDONLY));
    struct stat info;
    // Asking the open descriptor, not the path, ensures that the size belongs to the very file
    // being read.
    if (::fstat(fd.get(), &info) != 0)
        ThrowFileFailure(path, errno, FileUse::Reading);
    // Opening a directory for reading succeeds, so it has to be turned away here.
    if (S_ISDIR(info.st_mode))
        ThrowFileFailure(path, EISDIR, FileUse::Reading);
    return readBmp(Source(fd.get(), static_cast<std::uint64_t>(info.st_size), path));
}

// The name serves only for error messages. Pixels are decoded into the image's own memory, so the
// bytes need to last only for the call.
QImage ReadBmpData(QByteArrayView bytes, const QString& shownName) {
    return readBmp(Source(bytes, shownName));
}
