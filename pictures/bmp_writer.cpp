/*
 * Turns a picture into the bytes of a Windows bitmap by one of two routes, which share the
 * headers, the row converters and the size check. A QImage goes through prepare, which settles
 * layout and alpha and refuses bad input, then through writeRows, which emits the rows in file
 * order. A PictureSource is read from the top down, so it is opened twice: once to look for
 * transparency, once to write bands at computed offsets. On both routes the choice between 24 and
 * 32 bits comes first, because header size, row length and file size follow from it.
 */
#include "pictures/bmp_writer.h"

#include "pictures/bmp_format.h"
#include "pictures/output_file.h"
#include "pictures/picture_error.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

using namespace bmp;

namespace {

constexpr std::uint32_t kLcsSrgb = 0x73524742;  // 'sRGB'
constexpr std::uint32_t kLcsGmImages = 4;
// Used when the picture carries no resolution: 72 dpi.
constexpr int kDefaultDotsPerMeter = 2835;

[[noreturn]] void throwInvalid(const QString& path, const QString& why) {
    throw PictureError(PictureFailure::InvalidPicture,
                       QStringLiteral("Invalid picture %1: %2").arg(QuotedPath(path), why));
}

// The source as one of four layouts the row writers read directly.
enum class SourceLayout { Rgb32, Argb32, Rgbx8888, Rgba8888 };

// Four formats pass through with their pixels shared, as QImage copies are; the rest become ARGB32
// if they have an alpha channel and RGB32 if not. Converting to ARGB32 also turns premultiplied
// colours into straight ones, which the 32-bit file needs. A failed conversion gives a null image,
// which prepare checks for.
QImage normalized(const QImage& picture, SourceLayout* layout) {
    switch (picture.format()) {
    case QImage::Format_RGB32:
        *layout = SourceLayout::Rgb32;
        return picture;
    case QImage::Format_ARGB32:
        *layout = SourceLayout::Argb32;
        return picture;
    case QImage::Format_RGBX8888:
        *layout = SourceLayout::Rgbx8888;
        return picture;
    case QImage::Format_RGBA8888:
        *layout = SourceLayout::Rgba8888;
        return picture;
    default:
        break;
    }
    if (picture.hasAlphaChannel()) {
        *layout = SourceLayout::Argb32;
        return picture.convertToFormat(QImage::Format_ARGB32);
    }
    *layout = SourceLayout::Rgb32;
    return picture.convertToFormat(QImage::Format_RGB32);
}

// Argb32 pixels are words in the machine's byte order, so qAlpha takes the alpha out; in Rgba8888
// alpha is byte 3 on any machine. Only these two layouts arrive here, as isOpaque answers for the
// others itself.
bool rowIsOpaque(const unsigned char* row, int width, SourceLayout layout) {
    if (layout == SourceLayout::Argb32) {
        const auto* pixels = reinterpret_cast<const QRgb*>(row);
        return std::all_of(pixels, pixels + width, [](QRgb p) { return qAlpha(p) == 255; });
    }
    for (int x = 0; x < width; ++x)
        if (row[4 * x + 3] != 255)
            return false;
    return true;
}

bool isOpaque(const QImage& image, SourceLayout layout) {
    // The fourth byte of these layouts carries no alpha, so it must not be examined: a stray value
    // there would turn an opaque picture into a 32-bit file.
    if (layout == SourceLayout::Rgb32 || layout == SourceLayout::Rgbx8888)
        return true;
    for (int y = 0; y < image.height(); ++y)
        if (!rowIsOpaque(image.constScanLine(y), image.width(), layout))
            return false;
    return true;
}

// Drops alpha and stores blue, green, red: the Rgba8888 bytes 10 20 30 255 become 30 20 10.
// Padding is left to the caller.
void writeRow24(const unsigned char* in, unsigned char* out, int width, SourceLayout layout) {
    if (layout == SourceLayout::Rgb32 || layout == SourceLayout::Argb32) {
        const auto* pixels = reinterpret_cast<const QRgb*>(in);
        for (int x = 0; x < width; ++x, out += 3) {
            out[0] = static_cast<unsigned char>(qBlue(pixels[x]));
            out[1] = static_cast<unsigned char>(qGreen(pixels[x]));
            out[2] = static_cast<unsigned char>(qRed(pixels[x]));
        }
        return;
    }
    for (int x = 0; x < width; ++x, in += 4, out += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
    }
}

void writeRow32(const unsigned char* in, unsigned char* out, int width, SourceLayout layout) {
    // On a little-endian machine the word 0xAARRGGBB already lies in memory as blue, green, red,
    // alpha, so the row is copied whole. Other machines take the channels out one by one below.
    if (layout == SourceLayout::Argb32 && kLittleEndian) {
        std::memcpy(out, in, static_cast<std::size_t>(width) * 4);
        return;
    }
    if (layout == SourceLayout::Argb32) {
        const auto* pixels = reinterpret_cast<const QRgb*>(in);
        for (int x = 0; x < width; ++x, out += 4) {
            out[0] = static_cast<unsigned char>(qBlue(pixels[x]));
            out[1] = static_cast<unsigned char>(qGreen(pixels[x]));
            out[2] = static_cast<unsigned char>(qRed(pixels[x]));
            out[3] = static_cast<unsigned char>(qAlpha(pixels[x]));
        }
        return;
    }
    // Only pictures with transparency get here, so Rgba8888.
    for (int x = 0; x < width; ++x, in += 4, out += 4) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        out[3] = in[3];
    }
}

// Zero or a negative value counts as no resolution. The default comes from 72 / 0.0254 = 2834.6,
// rounded up.
std::uint32_t dotsPerMeter(int value) {
    return value > 0 ? static_cast<std::uint32_t>(value) : kDefaultDotsPerMeter;
}

// File header and info header, ready to write in front of the rows.
std::vector<unsigned char> headers(int width, int height, int dotsX, int dotsY, bool withAlpha,
                                   std::uint32_t rowBytes) {
    const std::uint32_t infoSize = withAlpha ? kV5HeaderSize : kInfoHeaderSize;
    const std::uint32_t pixelOffset = kFileHeaderSize + infoSize;
    // A 5 x 2 opaque picture has 16-byte rows: its pixels start at 14 + 40 = 54 and the file has
    // 54 + 32 = 86 bytes. These 32-bit sums cannot wrap, because checkFileSize has already passed
    // the same dimensions.
    const std::uint32_t imageBytes = rowBytes * static_cast<std::uint32_t>(height);
    // Zero-filled, so fields not set below, such as the reserved words and the palette counts,
    // already hold what they need.
    std::vector<unsigned char> bytes(pixelOffset, 0);
    unsigned char* file = bytes.data();
    file[0] = 'B';
    file[1] = 'M';
    put32(file + 2, pixelOffset + imageBytes);
    put32(file + 10, pixelOffset);
    unsigned char* info = file + kFileHeaderSize;
    put32(info + 0, infoSize);
    put32(info + 4, static_cast<std::uint32_t>(width));
    put32(info + 8, static_cast<std::uint32_t>(height));  // positive: bottom-up
    put16(info + 12, 1);
    put16(info + 14, withAlpha ? 32 : 24);
    // Plain RGB gives the fourth byte of a 32-bit pixel no meaning; the bit-field masks further
    // down are what declare it as alpha.
    put32(info + 16, withAlpha ? kBiBitfields : kBiRgb);
    put32(info + 20, imageBytes);
    put32(info + 24, dotsPerMeter(dotsX));
    put32(info + 28, dotsPerMeter(dotsY));
    if (!withAlpha)
        return bytes;
    // From here on the offsets lie past the 40-byte info header, so the opaque case has to return
    // first: its vector ends there.
    put32(info + 40, kRedMask);
    put32(info + 44, kGreenMask);
    put32(info + 48, kBlueMask);
    put32(info + 52, kAlphaMask);
    put32(info + 56, kLcsSrgb);
    // Endpoints and gamma stay zero: they only count for calibrated RGB.
    put32(info + 108, kLcsGmImages);
    return bytes;
}

// Headers and rows, bottom row first, each row made in the output's buffer.
void writeRows(OutputFile& out, const QImage& image, SourceLayout layout, bool withAlpha,
               const QString& path) {
    const int width = image.width();
    // Rows are padded to a multiple of 4: width 5 gives 15 + 3 = 18, and clearing the two low bits
    // leaves 16. Four-byte pixels need no padding.
    const std::size_t rowBytes = withAlpha
                                     ? static_cast<std::size_t>(width) * 4
                                     : (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    const std::vector<unsigned char> head =
        headers(width, image.height(), image.dotsPerMeterX(), image.dotsPerMeterY(), withAlpha,
                static_cast<std::uint32_t>(rowBytes));
    if (!out.write(head.data(), head.size()))
        ThrowFileFailure(path, out.error(), FileUse::Writing);

    // A row wider than the buffer is made aside and copied.
    std::vector<unsigned char> aside(rowBytes > OutputFile::kBufferBytes ? rowBytes : 0);
    for (int y = image.height() - 1; y >= 0; --y) {
        // A row made in place is claimed before its pixels are written and reported with produced
        // afterwards. A null claim is a write failure, with the reason in out.error().
        unsigned char* row = aside.empty() ? out.claim(rowBytes) : aside.data();
        if (!row)
            ThrowFileFailure(path, out.error(), FileUse::Writing);
        // Has to come before the pixels, since these 4 bytes can hold some of them too: at width 5
        // they are bytes 12 to 15, and only byte 15 is padding.
        std::memset(row + rowBytes - 4, 0, 4);  // the padding at the row's end
        if (withAlpha)
            writeRow32(image.constScanLine(y), row, width, layout);
        else
            writeRow24(image.constScanLine(y), row, width, layout);
        // The comma expression makes the in-place branch yield true, as its failure was already
        // caught at the claim.
        const bool written =
            aside.empty() ? (out.produced(rowBytes), true) : out.write(aside.data(), rowBytes);
        if (!written)
            ThrowFileFailure(path, out.error(), FileUse::Writing);
    }
}

std::uint64_t rowBytesOf(int width, bool withAlpha) {
    return withAlpha ? std::uint64_t(width) * 4 : (std::uint64_t(width) * 3 + 3) & ~3ull;
}

void checkFileSize(int width, int height, bool withAlpha, const QString& path) {
    // Counted in 64 bits, so an oversized picture is seen at its true size. The larger header is
    // assumed for both kinds of file, so one bound serves them both, and passing it keeps the
    // later casts to 32 bits lossless.
    const std::uint64_t fileBytes =
        kFileHeaderSize + kV5HeaderSize + rowBytesOf(width, withAlpha) * std::uint64_t(height);
    if (fileBytes > 0xFFFFFFFFull)
        throwInvalid(
            path,
            QStringLiteral("%1 x %2 pixels is too large for a BMP file").arg(width).arg(height));
}

// The picture in a layout the rows are written from, checked before any file is made.
struct Prepared {
    QImage image;
    SourceLayout layout = SourceLayout::Rgb32;
    bool withAlpha = false;
};

Prepared prepare(const QImage& picture, const QString& path) {
    if (picture.isNull())
        throwInvalid(path, QStringLiteral("there is no picture to write"));
    Prepared prepared;
    prepared.image = normalized(picture, &prepared.layout);
    // The picture was not null before normalized, so a null image now means the conversion failed.
    if (prepared.image.isNull())
        throw PictureError(
            PictureFailure::OutOfMemory,
            QStringLiteral("Out of memory for the picture %1").arg(QuotedPath(path)));
    const QImage& image = prepared.image;
    // Decided by the pixels, not the format: an ARGB32 picture whose alphas are all 255 becomes a
    // 24-bit file.
    prepared.withAlpha = !isOpaque(image, prepared.layout);
    checkFileSize(image.width(), image.height(), prepared.withAlpha, path);
    return prepared;
}

}  // namespace

void WriteBmpTo(const QImage& picture, OutputFile& out, const QString& path) {
    // The checks are over before the first byte reaches the output. A write failure after that
    // leaves part of a bitmap in it, which the caller must not commit.
    const Prepared prepared = prepare(picture, path);
    writeRows(out, prepared.image, prepared.layout, prepared.withAlpha, path);
}

void WriteBmp(const QImage& picture, const QString& path) {
    // Comes before WriteWholeFile, so a refused picture never gets as far as an output. It also
    // precedes the path test: a null picture with an empty path is reported as InvalidPicture.
    const Prepared prepared = prepare(picture, path);
    if (path.isEmpty())
        throw PictureError(PictureFailure::FileAccess,
                           QStringLiteral("Path/File access error: no file name given"));
    WriteWholeFile(path, [&](OutputFile& out) {
        writeRows(out, prepared.image, prepared.layout, prepared.withAlpha, path);
    });
}

// The source must give the same picture on both calls, since the header and offsets rest on the
// first reading and the pixels on the second.
void WriteBmpTo(const PictureSource& source, OutputFile& out, const QString& path) {
    // First the whole picture is looked at: an opaque one is written without alpha.
    int width = 0, height = 0;
    bool withAlpha = false;
    {
        // The block ends this reader's life before the second one is opened.
        std::unique_ptr<PictureRows> rows = source();
        width = rows->width();
        height = rows->height();
        withAlpha = !EveryRowOpaque(*rows);
    }
    checkFileSize(width, height, withAlpha, path);
    const std::size_t rowBytes = std::size_t(rowBytesOf(width, withAlpha));
    // The resolution a picture made in memory has, as the whole-picture writer gives it.
    const QImage made(1, 1, QImage::Format_RGBA8888);
    const std::vector<unsigned char> head =
        headers(width, height, made.dotsPerMeterX(), made.dotsPerMeterY(), withAlpha,
                static_cast<std::uint32_t>(rowBytes));
    // The file gets its full length at once because the top band, written first, belongs at its
    // end.
    if (!out.write(head.data(), head.size()) ||
        !out.extendTo(head.size() + std::uint64_t(rowBytes) * std::uint64_t(height)))
        ThrowFileFailure(path, out.error(), FileUse::Writing);
    // Then each band of rows goes where a bottom-up file keeps it: its rows
    // in reverse, one stretch of the file.
    std::unique_ptr<PictureRows> rows = source();
    const std::size_t pitch = std::size_t(width) * 4;
    std::vector<unsigned char> band(pitch * kBandRows), fileRows(rowBytes * kBandRows);
    for (int top = 0; top < height;) {
        const int count = std::min(kBandRows, height - top);
        rows->read(count, band.data(), pitch);
        for (int r = 0; r < count; ++r) {
            // If bands held 4 rows and the height were 10, the first band would start at file row
            // 10 - 0 - 4 = 6, and its row r = 0 would take slot 3, file row 9, the last one. The
            // final band, with top 8 and count 2, would start at file row 0.
            unsigned char* row = fileRows.data() + rowBytes * std::size_t(count - 1 - r);
            std::memset(row + rowBytes - 4, 0, 4);  // the padding at the row's end
            const unsigned char* in = band.data() + pitch * std::size_t(r);
            if (withAlpha)
                writeRow32(in, row, width, SourceLayout::Rgba8888);
            else
                writeRow24(in, row, width, SourceLayout::Rgba8888);
        }
        const std::uint64_t firstFileRow = std::uint64_t(height - top - count);
        if (!out.writeAt(head.size() + firstFileRow * rowBytes, fileRows.data(),
                         rowBytes * std::size_t(count)))
            ThrowFileFailure(path, out.error(), FileUse::Writing);
        top += count;
    }
}
