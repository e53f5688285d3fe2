#include "platform/imaging_codec.h"

#include "platform/large_buffer.h"
#include "platform/output_file.h"

#include <QFile>
#include <QString>
#include <QtEndian>

#include <turbojpeg.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include <fcntl.h>
#include <unistd.h>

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
    // TurboJPEG's scale starts at 1; 0 and 1 give the same tables in GDI+ too.
    settings->quality = std::max(1, static_cast<int>(value));
    return Status::Ok;
}

// Opaque pixels in a layout TurboJPEG reads directly. `keep` or `storage`
// own the memory `data` points into.
struct OpaquePixels {
    const unsigned char* data = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
    int pixelFormat = TJPF_RGB;
    QImage keep;
    LargeBuffer storage;
};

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

// Flattens a picture with alpha onto white into a packed 3-byte buffer whose
// channel order is the source's.
void compositeOntoWhite(const QImage& picture, bool premultiplied, OpaquePixels* pixels) {
    const int width = picture.width();
    const int height = picture.height();
    const std::size_t pitch = static_cast<std::size_t>(width) * 3;
    // Every byte is written below, so the buffer is not cleared first.
    pixels->storage = NewLargeBuffer(pitch * static_cast<std::size_t>(height));
    if (!pixels->storage)
        throw std::bad_alloc();
    for (int y = 0; y < height; ++y) {
        unsigned char* out = pixels->storage.get() + pitch * static_cast<std::size_t>(y);
        if (premultiplied)
            compositePremultipliedRow(picture.constScanLine(y), out, width);
        else
            compositeStraightRow(picture.constScanLine(y), out, width);
    }
    pixels->data = pixels->storage.get();
    pixels->pitch = static_cast<int>(pitch);
}

void useAsIs(const QImage& picture, int pixelFormat, OpaquePixels* pixels) {
    pixels->keep = picture;
    pixels->data = pixels->keep.constBits();
    pixels->pitch = static_cast<int>(pixels->keep.bytesPerLine());
    pixels->pixelFormat = pixelFormat;
}

// The formats the program hands over are read in place or flattened in one
// pass; anything else is first converted by Qt.
void opaquePixels(const QImage& picture, OpaquePixels* pixels) {
    pixels->width = picture.width();
    pixels->height = picture.height();
    constexpr bool littleEndian = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
    switch (picture.format()) {
    case QImage::Format_RGB888:
        return useAsIs(picture, TJPF_RGB, pixels);
    case QImage::Format_BGR888:
        return useAsIs(picture, TJPF_BGR, pixels);
    case QImage::Format_RGBX8888:
        return useAsIs(picture, TJPF_RGBX, pixels);
    case QImage::Format_RGBA8888:
        pixels->pixelFormat = TJPF_RGB;
        return compositeOntoWhite(picture, false, pixels);
    case QImage::Format_RGBA8888_Premultiplied:
        pixels->pixelFormat = TJPF_RGB;
        return compositeOntoWhite(picture, true, pixels);
    case QImage::Format_RGB32:
        if (littleEndian)
            return useAsIs(picture, TJPF_BGRX, pixels);
        break;
    case QImage::Format_ARGB32:
        if (littleEndian) {
            pixels->pixelFormat = TJPF_BGR;
            return compositeOntoWhite(picture, false, pixels);
        }
        break;
    case QImage::Format_ARGB32_Premultiplied:
        if (littleEndian) {
            pixels->pixelFormat = TJPF_BGR;
            return compositeOntoWhite(picture, true, pixels);
        }
        break;
    default:
        break;
    }
    if (picture.hasAlphaChannel()) {
        pixels->pixelFormat = TJPF_RGB;
        return compositeOntoWhite(picture.convertToFormat(QImage::Format_RGBA8888), false, pixels);
    }
    useAsIs(picture.convertToFormat(QImage::Format_RGBX8888), TJPF_RGBX, pixels);
}

struct TurboHandleCloser {
    void operator()(void* handle) const { tjDestroy(handle); }
};
struct TurboBufferFreer {
    void operator()(unsigned char* buffer) const { tjFree(buffer); }
};
using JpegBuffer = std::unique_ptr<unsigned char, TurboBufferFreer>;

Status encodeJpeg(const QImage& picture, const JpegSettings& settings, JpegBuffer* jpeg,
                  unsigned long* size) {
    if (picture.width() > kMaxJpegSide || picture.height() > kMaxJpegSide)
        return Status::ValueOverflow;
    OpaquePixels pixels;
    opaquePixels(picture, &pixels);
    if (!pixels.data)
        return Status::OutOfMemory;
    std::unique_ptr<void, TurboHandleCloser> handle(tjInitCompress());
    if (!handle)
        return Status::OutOfMemory;
    // Best quality keeps full colour resolution and the accurate DCT.
    const bool best = settings.quality >= 100;
    const int subsampling = best ? TJSAMP_444 : TJSAMP_420;
    const int flags = best ? TJFLAG_ACCURATEDCT : 0;
    unsigned char* out = nullptr;
    *size = 0;
    const int result =
        tjCompress2(handle.get(), pixels.data, pixels.width, pixels.pitch, pixels.height,
                    pixels.pixelFormat, &out, size, subsampling, settings.quality, flags);
    jpeg->reset(out);
    return result == 0 ? Status::Ok : Status::GenericError;
}

// ---------------------------------------------------------------- file output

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

Status writeFile(const QString& path, const unsigned char* data, std::size_t size) {
    OutputFile out(path);
    if (out.isOpen() && out.write(data, size) && out.commit())
        return Status::Ok;
    return statusFromErrno(out.error());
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
    try {
        JpegBuffer data;
        unsigned long size = 0;
        if (const Status encoded = encodeJpeg(bitmap->picture, settings, &data, &size);
            encoded != Status::Ok)
            return encoded;
        return writeFile(QString::fromUtf16(path), data.get(), size);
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
