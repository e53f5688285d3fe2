#include "pictures/jpeg_encoder.h"

#include "pictures/output_file.h"
#include "pictures/picture_error.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>  // before jpeglib.h, which uses FILE
#include <functional>
#include <new>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace {

// Rows flattened and handed to the encoder at a time: a picture with alpha
// costs this many rows of scratch memory, never a flattened copy of itself.
constexpr int kStripRows = 16;
// The least free stretch of the output's buffer libjpeg is handed to fill.
constexpr std::size_t kLeastChunk = std::size_t(64) << 10;

// x / 255 rounded, exact for 0 <= x <= 255 * 255.
inline unsigned div255(unsigned x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// Straight alpha, 4 bytes a pixel with alpha last: colour over white.
void compositeStraightRow(const unsigned char* in, unsigned char* out, int width) {
    for (int x = 0; x < width; ++x, in += 4, out += 3) {
        const unsigned a = in[3];
        const unsigned white = 255u * (255u - a);
        out[0] = static_cast<unsigned char>(div255(in[0] * a + white));
        out[1] = static_cast<unsigned char>(div255(in[1] * a + white));
        out[2] = static_cast<unsigned char>(div255(in[2] * a + white));
    }
}

// Premultiplied alpha: white contributes 255 - a to each channel.
void compositePremultipliedRow(const unsigned char* in, unsigned char* out, int width) {
    for (int x = 0; x < width; ++x, in += 4, out += 3) {
        const unsigned white = 255u - in[3];
        out[0] = static_cast<unsigned char>(std::min(255u, in[0] + white));
        out[1] = static_cast<unsigned char>(std::min(255u, in[1] + white));
        out[2] = static_cast<unsigned char>(std::min(255u, in[2] + white));
    }
}

// How a picture's rows reach the encoder. Flattened rows keep the source's
// channel order; the encoder is told that order rather than the bytes swapped.
struct RowLayout {
    enum class Rows { InPlace, Straight, Premultiplied };
    Rows rows = Rows::InPlace;
    J_COLOR_SPACE colorSpace = JCS_EXT_RGB;
    int components = 3;
    // What Qt converts each strip to first; Invalid when the picture's own rows serve.
    QImage::Format convertTo = QImage::Format_Invalid;
};

RowLayout rowLayout(QImage::Format format, bool hasAlpha) {
    using Rows = RowLayout::Rows;
    constexpr bool littleEndian = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
    switch (format) {
    case QImage::Format_RGB888:
        return {Rows::InPlace, JCS_EXT_RGB, 3};
    case QImage::Format_BGR888:
        return {Rows::InPlace, JCS_EXT_BGR, 3};
    case QImage::Format_RGBX8888:
        return {Rows::InPlace, JCS_EXT_RGBX, 4};
    case QImage::Format_RGBA8888:
        return {Rows::Straight, JCS_EXT_RGB, 3};
    case QImage::Format_RGBA8888_Premultiplied:
        return {Rows::Premultiplied, JCS_EXT_RGB, 3};
    case QImage::Format_RGB32:
        if (littleEndian)
            return {Rows::InPlace, JCS_EXT_BGRX, 4};
        break;
    case QImage::Format_ARGB32:
        if (littleEndian)
            return {Rows::Straight, JCS_EXT_BGR, 3};
        break;
    case QImage::Format_ARGB32_Premultiplied:
        if (littleEndian)
            return {Rows::Premultiplied, JCS_EXT_BGR, 3};
        break;
    default:
        break;
    }
    if (hasAlpha)
        return {Rows::Straight, JCS_EXT_RGB, 3, QImage::Format_RGBA8888};
    return {Rows::InPlace, JCS_EXT_RGBX, 4, QImage::Format_RGBX8888};
}

// What libjpeg's callbacks reach through client_data: where an error jumps
// to, and the file the compressed bytes go to.
struct JpegJob {
    std::jmp_buf failed;
    OutputFile* out = nullptr;
    std::size_t claimed = 0;  // the stretch of the output's buffer libjpeg fills
};

JpegJob& jobOf(j_common_ptr cinfo) { return *static_cast<JpegJob*>(cinfo->client_data); }
JpegJob& jobOf(j_compress_ptr cinfo) { return *static_cast<JpegJob*>(cinfo->client_data); }

// libjpeg's errors may not return to it: they end the guarded call below.
[[noreturn]] void leaveOnError(j_common_ptr cinfo) { std::longjmp(jobOf(cinfo).failed, 1); }

// Warnings have nowhere to go: the program has no console to show them on.
void ignoreMessage(j_common_ptr) {}

// Runs `call`, made of libjpeg calls only, and answers whether it ended
// without an error. An error skips the frames in between, so nothing with a
// destructor may live in them.
template <typename Call>
bool guarded(JpegJob& job, const Call& call) {
    if (setjmp(job.failed) != 0)
        return false;
    call();
    return true;
}

// libjpeg writes straight into the output's buffer, a free stretch at a time.
void startChunk(j_compress_ptr cinfo) {
    JpegJob& job = jobOf(cinfo);
    JOCTET* space = job.out->claim(kLeastChunk);
    if (!space)
        ERREXIT(cinfo, JERR_FILE_WRITE);
    job.claimed = job.out->claimable();
    cinfo->dest->next_output_byte = space;
    cinfo->dest->free_in_buffer = job.claimed;
}

// libjpeg calls this only with the whole stretch full.
boolean writeFullChunk(j_compress_ptr cinfo) {
    jobOf(cinfo).out->produced(jobOf(cinfo).claimed);
    startChunk(cinfo);
    return TRUE;
}

void writeLastChunk(j_compress_ptr cinfo) {
    JpegJob& job = jobOf(cinfo);
    job.out->produced(job.claimed - cinfo->dest->free_in_buffer);
}

// The settings TurboJPEG's tjCompress2 chose, so that files stay byte for
// byte what they were.
void configure(jpeg_compress_struct& cinfo, int width, int height, const RowLayout& layout,
               int quality) {
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.in_color_space = layout.colorSpace;
    cinfo.input_components = layout.components;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    // From 96 up the accurate DCT, as TurboJPEG did; best quality also keeps
    // full colour resolution.
    cinfo.dct_method = quality >= 96 ? JDCT_ISLOW : JDCT_IFAST;
    jpeg_set_colorspace(&cinfo, JCS_YCbCr);
    const int lumaSampling = quality >= 100 ? 1 : 2;
    cinfo.comp_info[0].h_samp_factor = lumaSampling;
    cinfo.comp_info[0].v_samp_factor = lumaSampling;
    for (int c = 1; c < 3; ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
}

// libjpeg's compressor, destroyed however the encoding ends.
class Compressor {
public:
    explicit Compressor(JpegJob& job) : job_(job) {
        cinfo_.err = jpeg_std_error(&errors_);
        errors_.error_exit = leaveOnError;
        errors_.output_message = ignoreMessage;
        cinfo_.client_data = &job_;
        destination_.init_destination = startChunk;
        destination_.empty_output_buffer = writeFullChunk;
        destination_.term_destination = writeLastChunk;
    }
    ~Compressor() {
        if (created_)
            jpeg_destroy_compress(&cinfo_);
    }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    bool create() {
        created_ = guarded(job_, [this] { jpeg_create_compress(&cinfo_); });
        // Creating clears everything but the error manager.
        cinfo_.client_data = &job_;
        cinfo_.dest = &destination_;
        return created_;
    }
    jpeg_compress_struct& cinfo() { return cinfo_; }

private:
    JpegJob& job_;
    jpeg_error_mgr errors_{};
    jpeg_destination_mgr destination_{};
    jpeg_compress_struct cinfo_{};
    bool created_ = false;
};

// Gives the rows of one strip (`top`, `count` rows) as libjpeg reads them;
// false when memory is short.
using StripRows = std::function<bool(int top, int count, JSAMPROW* rows)>;

// Encodes a picture of `layout` into `out` strip by strip, its rows handed
// over by `fill`.
JpegResult encodeStrips(int width, int height, const RowLayout& layout, int quality,
                        OutputFile& out, const StripRows& fill) {
    JpegJob job;
    job.out = &out;
    Compressor compressor(job);
    if (!compressor.create())
        return JpegResult::OutOfMemory;
    jpeg_compress_struct& cinfo = compressor.cinfo();
    if (!guarded(job, [&] {
            configure(cinfo, width, height, layout, quality);
            jpeg_start_compress(&cinfo, TRUE);
        }))
        return JpegResult::Failed;
    JSAMPROW rows[kStripRows];
    for (int top = 0; top < height; top += kStripRows) {
        const int count = std::min(kStripRows, height - top);
        if (!fill(top, count, rows))
            return JpegResult::OutOfMemory;
        for (int done = 0; done < count;) {
            JDIMENSION written = 0;
            if (!guarded(job, [&] {
                    written = jpeg_write_scanlines(&cinfo, rows + done,
                                                   static_cast<JDIMENSION>(count - done));
                }))
                return JpegResult::Failed;
            done += static_cast<int>(written);
        }
    }
    if (!guarded(job, [&] { jpeg_finish_compress(&cinfo); }))
        return JpegResult::Failed;
    return JpegResult::Written;
}

// Encodes the picture reading its rows where they are: rows with alpha are
// flattened onto white kStripRows at a time, and formats libjpeg cannot read
// are converted as many rows at a time.
JpegResult encode(const QImage& picture, int quality, OutputFile& out) {
    const RowLayout layout = rowLayout(picture.format(), picture.hasAlphaChannel());
    const int width = picture.width();
    const std::size_t flatPitch = std::size_t(width) * 3;
    std::vector<unsigned char> flat(
        layout.rows == RowLayout::Rows::InPlace ? 0 : flatPitch * kStripRows);
    QImage converted;
    return encodeStrips(
        width, picture.height(), layout, quality, out, [&](int top, int count, JSAMPROW* rows) {
            const QImage* source = &picture;
            int first = top;
            if (layout.convertTo != QImage::Format_Invalid) {
                converted = picture.copy(0, top, width, count).convertToFormat(layout.convertTo);
                if (converted.isNull())
                    return false;
                source = &converted;
                first = 0;
            }
            for (int i = 0; i < count; ++i) {
                const unsigned char* in = source->constScanLine(first + i);
                switch (layout.rows) {
                case RowLayout::Rows::InPlace:
                    rows[i] = const_cast<unsigned char*>(in);  // only read
                    break;
                case RowLayout::Rows::Straight:
                    rows[i] = flat.data() + flatPitch * std::size_t(i);
                    compositeStraightRow(in, rows[i], width);
                    break;
                case RowLayout::Rows::Premultiplied:
                    rows[i] = flat.data() + flatPitch * std::size_t(i);
                    compositePremultipliedRow(in, rows[i], width);
                    break;
                }
            }
            return true;
        });
}

// The same for straight RGBA rows read a band at a time.
JpegResult encode(PictureRows& picture, int quality, OutputFile& out) {
    const RowLayout layout = rowLayout(QImage::Format_RGBA8888, true);
    const int width = picture.width();
    const std::size_t flatPitch = std::size_t(width) * 3;
    const std::size_t rgbaPitch = std::size_t(width) * 4;
    std::vector<unsigned char> band(rgbaPitch * kStripRows), flat(flatPitch * kStripRows);
    return encodeStrips(
        width, picture.height(), layout, quality, out, [&](int, int count, JSAMPROW* rows) {
            picture.read(count, band.data(), rgbaPitch);
            for (int i = 0; i < count; ++i) {
                rows[i] = flat.data() + flatPitch * std::size_t(i);
                compositeStraightRow(band.data() + rgbaPitch * std::size_t(i), rows[i], width);
            }
            return true;
        });
}

}  // namespace

JpegResult EncodeJpeg(const QImage& picture, int quality, OutputFile& out) {
    if (picture.isNull() || picture.width() > kMaxJpegSide || picture.height() > kMaxJpegSide)
        return JpegResult::Failed;
    try {
        return encode(picture, std::clamp(quality, 1, 100), out);
    } catch (const std::bad_alloc&) {
        return JpegResult::OutOfMemory;
    }
}

namespace {

// The picture's size, checked against JPEG's limit before anything is written.
void checkJpegSize(int width, int height, const QString& path) {
    if (width > kMaxJpegSide || height > kMaxJpegSide)
        throw PictureError(PictureFailure::InvalidPicture,
                           QStringLiteral("Invalid picture: %1: %2 x %3 pixels is too large for "
                                          "a JPEG file (at most %4 a side)")
                               .arg(QuotedPath(path))
                               .arg(width)
                               .arg(height)
                               .arg(kMaxJpegSide));
}

void raiseFailure(JpegResult result, OutputFile& out, const QString& path) {
    switch (result) {
    case JpegResult::Written:
        return;
    case JpegResult::OutOfMemory:
        throw PictureError(PictureFailure::OutOfMemory,
                           QStringLiteral("Out of memory while writing %1").arg(QuotedPath(path)));
    case JpegResult::Failed:
        if (out.error() != 0)
            ThrowFileFailure(path, out.error(), FileUse::Writing);
        throw PictureError(PictureFailure::FileAccess,
                           QStringLiteral("Cannot write the JPEG file %1").arg(QuotedPath(path)));
    }
}

}  // namespace

void WriteJpegTo(const QImage& picture, OutputFile& out, const QString& path, int quality) {
    if (picture.isNull())
        ThrowNoPicture(path);
    checkJpegSize(picture.width(), picture.height(), path);
    raiseFailure(EncodeJpeg(picture, quality, out), out, path);
}

void WriteJpegTo(PictureRows& picture, OutputFile& out, const QString& path, int quality) {
    checkJpegSize(picture.width(), picture.height(), path);
    JpegResult result;
    try {
        result = encode(picture, std::clamp(quality, 1, 100), out);
    } catch (const std::bad_alloc&) {
        result = JpegResult::OutOfMemory;
    }
    raiseFailure(result, out, path);
}
