/*
 * Streams a picture to a PNG file as 8-bit RGBA, one row at a time. libspng compresses each row
 * and calls writeToOutput, which gathers the bytes in a BufferedOutput that passes them on to the
 * OutputFile. A status carries the first failure past the remaining encoding steps to one place
 * that throws. The target is replaced only by the commit at the end, after the buffer is flushed.
 */
#include "platform/png_file.h"

#include "platform/app_error.h"
#include "platform/output_file.h"

#include <spng.h>

#include <memory>
#include <vector>

namespace {

struct SpngFree {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

QString quoted(const QString& path) { return QStringLiteral("\"%1\"").arg(path); }

// libspng hands over a few kilobytes at a time; they reach the file in
// larger pieces, a system call each.
class BufferedOutput {
public:
    // The buffer never grows beyond this reserve, so inserting does not reallocate.
    explicit BufferedOutput(OutputFile& out) : out_(out) { buffer_.reserve(kCapacity); }

    bool write(const void* data, std::size_t length) {
        // Older bytes must leave first to keep the stream in order: with 200 KB held and 100 KB
        // arriving, the 200 are written and the 100 kept.
        if (buffer_.size() + length > kCapacity && !flush())
            return false;
        // The buffer is empty whenever a piece this large gets here, so writing it directly keeps
        // the order.
        if (length >= kCapacity)
            return out_.write(data, length);
        const auto* bytes = static_cast<const char*>(data);
        buffer_.insert(buffer_.end(), bytes, bytes + length);
        return true;
    }
    bool flush() {
        const bool ok = buffer_.empty() || out_.write(buffer_.data(), buffer_.size());
        buffer_.clear();
        return ok;
    }

private:
    static constexpr std::size_t kCapacity = std::size_t(256) << 10;
    OutputFile& out_;
    std::vector<char> buffer_;
};

// The error code stops the encoder and comes back as the status of the spng call in progress.
int writeToOutput(spng_ctx*, void* user, void* data, size_t length) {
    return static_cast<BufferedOutput*>(user)->write(data, length) ? 0 : SPNG_IO_ERROR;
}

}  // namespace

void WritePng(const QImage& picture, const QString& path, int compressionLevel) {
    // Tested before the output is opened, so a null picture creates no file.
    if (picture.isNull())
        throw AppError(
            ErrorNumber::InvalidPicture,
            QStringLiteral("Invalid picture: %1: there is no picture to write").arg(quoted(path)));
    OutputFile out(path);
    if (!out.isOpen())
        ThrowFileError(path, out.error());

    std::unique_ptr<spng_ctx, SpngFree> context(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!context)
        throw AppError(ErrorNumber::OutOfMemory,
                       QStringLiteral("Out of memory while writing %1").arg(quoted(path)));
    spng_ihdr header{};
    header.width = static_cast<uint32_t>(picture.width());
    header.height = static_cast<uint32_t>(picture.height());
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    BufferedOutput buffered(out);
    int status = spng_set_png_stream(context.get(), writeToOutput, &buffered);
    if (status == 0)
        status = spng_set_ihdr(context.get(), &header);
    if (status == 0)
        status = spng_set_option(context.get(), SPNG_IMG_COMPRESSION_LEVEL, compressionLevel);
    // Stored rows gain nothing from a filter, which would only cost time.
    if (status == 0 && compressionLevel == kPngStoredLevel)
        status = spng_set_option(context.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_NONE);
    // With no image data given, this only prepares for the rows below. The finalize flag makes the
    // last row also write the closing chunk.
    if (status == 0)
        status = spng_encode_image(context.get(), nullptr, 0, SPNG_FMT_PNG,
                                   SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
    // Rows already in straight RGBA are read in place; others are converted one at a time.
    const bool direct = picture.format() == QImage::Format_RGBA8888;
    // Widened before multiplying, so a very wide picture cannot overflow int. A width of 100 gives
    // 400 bytes.
    const size_t rowBytes = size_t(picture.width()) * 4;
    for (int y = 0; status == 0 && y < picture.height(); ++y) {
        if (direct) {
            status = spng_encode_row(context.get(), picture.constScanLine(y), rowBytes);
        } else {
            // Converting a single row keeps the extra memory to one row, whatever the picture's
            // height.
            const QImage row =
                picture.copy(0, y, picture.width(), 1).convertToFormat(QImage::Format_RGBA8888);
            status = spng_encode_row(context.get(), row.constScanLine(0), rowBytes);
        }
    }
    // The last row ends the image: spng answers it with SPNG_EOI.
    if (status == SPNG_EOI)
        status = 0;
    if (status != 0) {
        // spng knows only that a write failed, so the file's own errno is reported first when
        // there is one.
        if (out.error() != 0)
            ThrowFileError(path, out.error());
        throw AppError(ErrorNumber::PathFileAccessError,
                       QStringLiteral("Cannot write the PNG file %1 (%2)")
                           .arg(quoted(path), QString::fromUtf8(spng_strerror(status))));
    }
    context.reset();
    // Up to 256 KB may still be buffered, and commit closes the file, so the flush comes first. If
    // it fails, commit is skipped and the OutputFile's destructor removes the new file.
    if (!buffered.flush() || !out.commit())
        ThrowFileError(path, out.error());
}
