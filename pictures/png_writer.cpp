#include "pictures/png_writer.h"

#include "pictures/output_file.h"
#include "pictures/picture_error.h"

#include <spng.h>

#include <memory>
#include <vector>

namespace {

struct SpngFree {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

int writeToOutput(spng_ctx*, void* user, void* data, size_t length) {
    return static_cast<OutputFile*>(user)->write(data, length) ? 0 : SPNG_IO_ERROR;
}

}  // namespace

void WritePngTo(const QImage& picture, OutputFile& out, const QString& path, int compressionLevel) {
    if (picture.isNull())
        ThrowNoPicture(path);
    std::unique_ptr<spng_ctx, SpngFree> context(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!context)
        throw PictureError(PictureFailure::OutOfMemory,
                           QStringLiteral("Out of memory while writing %1").arg(QuotedPath(path)));
    spng_ihdr header{};
    header.width = static_cast<uint32_t>(picture.width());
    header.height = static_cast<uint32_t>(picture.height());
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    int status = spng_set_png_stream(context.get(), writeToOutput, &out);
    if (status == 0)
        status = spng_set_ihdr(context.get(), &header);
    if (status == 0)
        status = spng_set_option(context.get(), SPNG_IMG_COMPRESSION_LEVEL, compressionLevel);
    // Stored rows gain nothing from a filter, which would only cost time.
    if (status == 0 && compressionLevel == kPngStoredLevel)
        status = spng_set_option(context.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_NONE);
    if (status == 0)
        status = spng_encode_image(context.get(), nullptr, 0, SPNG_FMT_PNG,
                                   SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
    // Rows already in straight RGBA are read in place; others are converted one at a time.
    const bool direct = picture.format() == QImage::Format_RGBA8888;
    const size_t rowBytes = size_t(picture.width()) * 4;
    for (int y = 0; status == 0 && y < picture.height(); ++y) {
        if (direct) {
            status = spng_encode_row(context.get(), picture.constScanLine(y), rowBytes);
        } else {
            const QImage row =
                picture.copy(0, y, picture.width(), 1).convertToFormat(QImage::Format_RGBA8888);
            status = spng_encode_row(context.get(), row.constScanLine(0), rowBytes);
        }
    }
    // The last row ends the image: spng answers it with SPNG_EOI.
    if (status == SPNG_EOI)
        status = 0;
    if (status == 0)
        return;
    if (out.error() != 0)
        ThrowFileFailure(path, out.error(), FileUse::Writing);
    throw PictureError(PictureFailure::FileAccess,
                       QStringLiteral("Cannot write the PNG file %1 (%2)")
                           .arg(QuotedPath(path), QString::fromUtf8(spng_strerror(status))));
}

void WritePng(const QImage& picture, const QString& path, int compressionLevel) {
    if (picture.isNull())
        ThrowNoPicture(path);
    WriteWholeFile(path,
                   [&](OutputFile& out) { WritePngTo(picture, out, path, compressionLevel); });
}
