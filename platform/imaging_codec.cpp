#include "platform/imaging_codec.h"

#include "platform/output_file.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>  // before jpeglib.h, which uses FILE
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace imaging {

namespace {

// ---------------------------------------------------------------- identifiers

int hexValue(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Reads `digits` hex digits at text[*at] into `value`, advancing *at.
bool readHex(const char16_t* text, int* at, int digits, std::uint32_t* value) {
    std::uint32_t result = 0;
    for (int i = 0; i < digits; ++i) {
        const int digit = hexValue(text[*at]);
        if (digit < 0)
            return false;
        result = (result << 4) | static_cast<std::uint32_t>(digit);
        ++*at;
    }
    *value = result;
    return true;
}

bool expect(const char16_t* text, int* at, char16_t c) {
    if (text[*at] != c)
        return false;
    ++*at;
    return true;
}

// ------------------------------------------------------------- start-up hooks

Status notificationHook(std::uintptr_t* token) {
    if (!token)
        return Status::InvalidParameter;
    *token = 1;
    return Status::Ok;
}

void notificationUnhook(std::uintptr_t) {}

// -------------------------------------------------------------- JPEG encoding

inline constexpr int kDefaultQuality = 75;
// The largest side a baseline JPEG frame can describe in practice.
inline constexpr int kMaxJpegSide = 65500;
// Rows flattened and handed to the encoder at a time: a picture with alpha
// costs this many rows of scratch memory, never a flattened copy of itself.
inline constexpr int kStripRows = 16;
// The encoder's output reaches the file in pieces of this size.
inline constexpr std::size_t kOutputChunk = std::size_t(256) << 10;

struct JpegSettings {
    int quality = kDefaultQuality;
};

Status readSettings(const EncoderParameters* parameters, JpegSettings* settings) {
    if (!parameters || parameters->count == 0)
        return Status::Ok;
    if (parameters->count != 1)
        return Status::InvalidParameter;
    const EncoderParameter& p = parameters->parameter[0];
    Guid quality;
    parseGuid(kQualityParameterText, quality);
    if (!(p.guid == quality) || p.type != kValueTypeLong || p.numberOfValues != 1 || !p.value)
        return Status::InvalidParameter;
    std::int32_t value;
    std::memcpy(&value, p.value, sizeof value);
    if (value < 0 || value > 100)
        return Status::InvalidParameter;
    // libjpeg's scale starts at 1; 0 and 1 give the same tables in GDI+ too.
    settings->quality = std::max(1, static_cast<int>(value));
    return Status::Ok;
}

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
    std::unique_ptr<JOCTET[]> chunk;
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

void startChunk(j_compress_ptr cinfo) {
    cinfo->dest->next_output_byte = jobOf(cinfo).chunk.get();
    cinfo->dest->free_in_buffer = kOutputChunk;
}

void writeChunk(j_compress_ptr cinfo, std::size_t size) {
    JpegJob& job = jobOf(cinfo);
    if (size > 0 && !job.out->write(job.chunk.get(), size))
        ERREXIT(cinfo, JERR_FILE_WRITE);
}

// libjpeg calls this only with the whole chunk full.
boolean writeFullChunk(j_compress_ptr cinfo) {
    writeChunk(cinfo, kOutputChunk);
    startChunk(cinfo);
    return TRUE;
}

void writeLastChunk(j_compress_ptr cinfo) {
    writeChunk(cinfo, kOutputChunk - cinfo->dest->free_in_buffer);
}

// The settings TurboJPEG's tjCompress2 chose, so that files stay byte for
// byte what they were.
void configure(jpeg_compress_struct& cinfo, const QImage& picture, const RowLayout& layout,
               int quality) {
    cinfo.image_width = static_cast<JDIMENSION>(picture.width());
    cinfo.image_height = static_cast<JDIMENSION>(picture.height());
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

Status statusFromErrno(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return Status::AccessDenied;
    case ENOMEM:
        return Status::OutOfMemory;
    default:
        return Status::Win32Error;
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

// Encodes the picture into `out` strip by strip, reading its rows where they
// are: rows with alpha are flattened onto white kStripRows at a time, and
// formats libjpeg cannot read are converted as many rows at a time.
Status encodeJpeg(const QImage& picture, const JpegSettings& settings, OutputFile& out) {
    const RowLayout layout = rowLayout(picture.format(), picture.hasAlphaChannel());
    const int width = picture.width();
    const int height = picture.height();
    const std::size_t flatPitch = std::size_t(width) * 3;

    JpegJob job;
    job.out = &out;
    job.chunk.reset(new JOCTET[kOutputChunk]);
    std::vector<unsigned char> flat(
        layout.rows == RowLayout::Rows::InPlace ? 0 : flatPitch * kStripRows);
    Compressor compressor(job);
    if (!compressor.create())
        return Status::OutOfMemory;
    jpeg_compress_struct& cinfo = compressor.cinfo();
    const auto failed = [&] {
        return out.error() != 0 ? statusFromErrno(out.error()) : Status::GenericError;
    };
    if (!guarded(job, [&] {
            configure(cinfo, picture, layout, settings.quality);
            jpeg_start_compress(&cinfo, TRUE);
        }))
        return failed();

    JSAMPROW rows[kStripRows];
    QImage converted;
    for (int top = 0; top < height; top += kStripRows) {
        const int count = std::min(kStripRows, height - top);
        const QImage* source = &picture;
        int first = top;
        if (layout.convertTo != QImage::Format_Invalid) {
            converted = picture.copy(0, top, width, count).convertToFormat(layout.convertTo);
            if (converted.isNull())
                return Status::OutOfMemory;
            source = &converted;
            first = 0;
        }
        for (int i = 0; i < count; ++i) {
            const unsigned char* in = source->constScanLine(first + i);
            switch (layout.rows) {
            case RowLayout::Rows::InPlace:
                rows[i] = const_cast<unsigned char*>(in);  // libjpeg only reads it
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
        for (int done = 0; done < count;) {
            JDIMENSION written = 0;
            if (!guarded(job, [&] {
                    written = jpeg_write_scanlines(&cinfo, rows + done,
                                                   static_cast<JDIMENSION>(count - done));
                }))
                return failed();
            done += static_cast<int>(written);
        }
    }
    if (!guarded(job, [&] { jpeg_finish_compress(&cinfo); }))
        return failed();
    return Status::Ok;
}

}  // namespace

bool parseGuid(const char16_t* text, Guid& id) {
    if (!text)
        return false;
    Guid parsed;
    int at = 0;
    std::uint32_t value = 0;
    if (!expect(text, &at, u'{') || !readHex(text, &at, 8, &parsed.data1) ||
        !expect(text, &at, u'-') || !readHex(text, &at, 4, &value))
        return false;
    parsed.data2 = static_cast<std::uint16_t>(value);
    if (!expect(text, &at, u'-') || !readHex(text, &at, 4, &value))
        return false;
    parsed.data3 = static_cast<std::uint16_t>(value);
    if (!expect(text, &at, u'-'))
        return false;
    for (int i = 0; i < 8; ++i) {
        if (i == 2 && !expect(text, &at, u'-'))
            return false;
        if (!readHex(text, &at, 2, &value))
            return false;
        parsed.data4[i] = static_cast<std::uint8_t>(value);
    }
    if (!expect(text, &at, u'}') || text[at] != u'\0')
        return false;
    id = parsed;
    return true;
}

Status TurboImagingCodec::startup(std::uintptr_t* token, const StartupInput* input,
                                  StartupOutput* output) {
    if (!token || !input)
        return Status::InvalidParameter;
    if (input->version != 1)
        return Status::UnsupportedGdiplusVersion;
    if (input->suppressBackgroundThread) {
        // The caller then drives notifications itself and needs the hooks.
        if (!output)
            return Status::InvalidParameter;
        output->notificationHook = notificationHook;
        output->notificationUnhook = notificationUnhook;
    }
    std::lock_guard lock(mutex_);
    *token = nextToken_++;
    liveTokens_.insert(*token);
    return Status::Ok;
}

void TurboImagingCodec::shutdown(std::uintptr_t token) {
    std::lock_guard lock(mutex_);
    liveTokens_.erase(token);
}

bool TurboImagingCodec::started() const {
    std::lock_guard lock(mutex_);
    return !liveTokens_.empty();
}

Status TurboImagingCodec::createBitmapFromPicture(const QImage& picture, const void*,
                                                  CodecBitmap** bitmap) {
    if (!bitmap || picture.isNull())
        return Status::InvalidParameter;
    if (!started())
        return Status::GdiplusNotInitialized;
    *bitmap = new (std::nothrow) CodecBitmap{picture};
    return *bitmap ? Status::Ok : Status::OutOfMemory;
}

Status TurboImagingCodec::saveImageToFile(CodecBitmap* bitmap, const char16_t* path,
                                          const Clsid* encoder,
                                          const EncoderParameters* parameters) {
    if (!bitmap || !path || !*path || !encoder)
        return Status::InvalidParameter;
    if (!started())
        return Status::GdiplusNotInitialized;
    Clsid jpeg;
    parseGuid(kJpegEncoderText, jpeg);
    if (!(*encoder == jpeg))
        return Status::UnknownImageFormat;
    JpegSettings settings;
    if (const Status read = readSettings(parameters, &settings); read != Status::Ok)
        return read;
    if (bitmap->picture.width() > kMaxJpegSide || bitmap->picture.height() > kMaxJpegSide)
        return Status::ValueOverflow;
    try {
        OutputFile out(QString::fromUtf16(path));
        if (!out.isOpen())
            return statusFromErrno(out.error());
        if (const Status encoded = encodeJpeg(bitmap->picture, settings, out);
            encoded != Status::Ok)
            return encoded;
        return out.commit() ? Status::Ok : statusFromErrno(out.error());
    } catch (const std::bad_alloc&) {
        return Status::OutOfMemory;
    }
}

Status TurboImagingCodec::disposeImage(CodecBitmap* bitmap) {
    if (!bitmap)
        return Status::InvalidParameter;
    // Freeing needs no running codec; refusing would only leak.
    delete bitmap;
    return Status::Ok;
}

Status TurboImagingCodec::identifierFromString(const char16_t* text, Guid* id) {
    if (!id)
        return Status::InvalidParameter;
    return parseGuid(text, *id) ? Status::Ok : Status::InvalidParameter;
}

ImagingCodec& defaultImagingCodec() {
    static TurboImagingCodec codec;
    return codec;
}

}  // namespace imaging
