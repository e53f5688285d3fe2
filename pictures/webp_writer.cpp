#include "pictures/webp_writer.h"

#include "pictures/output_file.h"
#include "pictures/picture_error.h"
#include "pictures/stop_request.h"

#include <webp/encode.h>

#include <algorithm>

namespace {

// Lossless effort: the fastest preset whose files are still well below a
// PNG's of the same pixels.
constexpr int kLosslessPreset = 1;
// Lossy effort: libwebp's default, the usual balance of time and size.
constexpr int kLossyMethod = 4;
// Lossy WebP keeps colour at half resolution in 16 x 16 blocks: a picture of
// a few blocks (an icon, a 4 x 4 swatch) loses its colours to that, for
// hardly any bytes saved. Those are written lossless even when lossy is asked.
constexpr qint64 kLossyLeastPixels = 64 * 64 + 1;

int writeToOutput(const uint8_t* data, size_t size, const WebPPicture* picture) {
    return static_cast<OutputFile*>(picture->custom_ptr)->write(data, size) ? 1 : 0;
}

// A whole picture takes the encoder seconds: a stop ends it at its next report.
int goOnUnlessStopped(int, const WebPPicture* picture) {
    return static_cast<const StopRequest*>(picture->user_data)->requested() ? 0 : 1;
}

// libwebp's picture, freed however the encoding ends.
struct Picture {
    Picture() { WebPPictureInit(&picture); }
    ~Picture() { WebPPictureFree(&picture); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    WebPPicture picture;
};

QString reasonOf(WebPEncodingError error) {
    switch (error) {
    case VP8_ENC_ERROR_BAD_DIMENSION:
        return QStringLiteral("its size is not one WebP can hold");
    case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
    case VP8_ENC_ERROR_PARTITION_OVERFLOW:
    case VP8_ENC_ERROR_FILE_TOO_BIG:
        return QStringLiteral("the picture is too large for a WebP file");
    default:
        return QStringLiteral("the WebP encoder failed (error %1)").arg(int(error));
    }
}

}  // namespace

void WriteWebpTo(const QImage& picture, OutputFile& out, const QString& path,
                 const WebpSettings& settings, const StopRequest* stop) {
    if (picture.isNull())
        ThrowNoPicture(path);
    if (picture.width() > kMaxWebpSide || picture.height() > kMaxWebpSide)
        throw PictureError(PictureFailure::InvalidPicture,
                           QStringLiteral("Invalid picture: %1: %2 x %3 pixels is too large for "
                                          "a WebP file (at most %4 a side)")
                               .arg(QuotedPath(path))
                               .arg(picture.width())
                               .arg(picture.height())
                               .arg(kMaxWebpSide));
    const auto outOfMemory = [&] {
        return PictureError(PictureFailure::OutOfMemory,
                            QStringLiteral("Out of memory while writing %1").arg(QuotedPath(path)));
    };
    const bool lossless =
        settings.lossless || qint64(picture.width()) * picture.height() < kLossyLeastPixels;
    WebPConfig config;
    if (!WebPConfigInit(&config))
        throw outOfMemory();
    if (lossless) {
        WebPConfigLosslessPreset(&config, kLosslessPreset);
        config.exact = 0;  // the colour under a fully transparent pixel may go
    } else {
        config.quality = float(std::clamp(settings.quality, 1, 100));
        config.method = kLossyMethod;
    }
    config.thread_level = 0;  // the batch's workers are the threads there are

    const QImage rgba = picture.format() == QImage::Format_RGBA8888
                            ? picture
                            : picture.convertToFormat(QImage::Format_RGBA8888);
    if (rgba.isNull())
        throw outOfMemory();
    Picture encoded;
    WebPPicture& p = encoded.picture;
    p.use_argb = lossless ? 1 : 0;
    p.width = rgba.width();
    p.height = rgba.height();
    if (!WebPPictureImportRGBA(&p, rgba.constBits(), int(rgba.bytesPerLine())))
        throw outOfMemory();
    p.writer = writeToOutput;
    p.custom_ptr = &out;
    if (stop) {
        stop->check();
        p.progress_hook = goOnUnlessStopped;
        p.user_data = const_cast<StopRequest*>(stop);
    }
    if (WebPEncode(&config, &p))
        return;
    if (p.error_code == VP8_ENC_ERROR_USER_ABORT)
        throw Stopped();
    if (out.error() != 0)
        ThrowFileFailure(path, out.error(), FileUse::Writing);
    if (p.error_code == VP8_ENC_ERROR_OUT_OF_MEMORY ||
        p.error_code == VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY)
        throw outOfMemory();
    throw PictureError(PictureFailure::InvalidPicture,
                       QStringLiteral("Cannot write the WebP file %1: %2")
                           .arg(QuotedPath(path), reasonOf(p.error_code)));
}
