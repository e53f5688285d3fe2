/*
 * Implements the codec calls on top of a JPEG encoder and a locked set of start-up tokens. A
 * caller starts up, makes a bitmap from a picture, saves it, disposes of it and shuts down with
 * its token. Making and saving a bitmap need some live token, not necessarily the caller's own;
 * parsing identifiers and disposing do not. Failures the code foresees, running out of memory
 * while saving included, come back as a Status.
 */
#include "export/window/imaging_codec.h"

#include "pictures/jpeg_encoder.h"
#include "pictures/output_file.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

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
    // The terminating null lands here too, which is what stops readHex at the end of a short text.
    return -1;
}

// Reads `digits` hex digits at text[*at] into `value`, advancing *at.
bool readHex(const char16_t* text, int* at, int digits, std::uint32_t* value) {
    std::uint32_t result = 0;
    for (int i = 0; i < digits; ++i) {
        const int digit = hexValue(text[*at]);
        if (digit < 0)
            return false;
        // Each digit moves the earlier ones up by four bits: "1A" gives 1, then 16 + 10 = 26.
        // Eight digits fill the 32 bits exactly, so `digits` must not exceed 8.
        result = (result << 4) | static_cast<std::uint32_t>(digit);
        ++*at;
    }
    *value = result;
    return true;
}

// Advances only on a match, so a mismatch at the terminating null never moves past the end of the
// text.
bool expect(const char16_t* text, int* at, char16_t c) {
    if (text[*at] != c)
        return false;
    ++*at;
    return true;
}

// ------------------------------------------------------------- start-up hooks

Status notificationHook(std::uintptr_t* token) {
    // Nothing is actually hooked: the caller gets a fixed token, and the unhook function has
    // nothing to undo.
    if (!token)
        return Status::InvalidParameter;
    *token = 1;
    return Status::Ok;
}

void notificationUnhook(std::uintptr_t) {}

// -------------------------------------------------------------- JPEG encoding

inline constexpr int kDefaultQuality = 75;

struct JpegSettings {
    int quality = kDefaultQuality;
};

// No parameters at all leaves the default quality of 75 in place. Otherwise the list must be
// exactly one quality value, or the save is refused.
Status readSettings(const EncoderParameters* parameters, JpegSettings* settings) {
    if (!parameters || parameters->count == 0)
        return Status::Ok;
    // The structure has room for a single entry, so a larger count would describe entries that lie
    // beyond it.
    if (parameters->count != 1)
        return Status::InvalidParameter;
    const EncoderParameter& p = parameters->parameter[0];
    Guid quality;
    parseGuid(kQualityParameterText, quality);
    if (!(p.guid == quality) || p.type != kValueTypeLong || p.numberOfValues != 1 || !p.value)
        return Status::InvalidParameter;
    std::int32_t value;
    // The value arrives as an untyped pointer; copying its bytes makes no demand on its alignment.
    std::memcpy(&value, p.value, sizeof value);
    if (value < 0 || value > 100)
        return Status::InvalidParameter;
    // libjpeg's scale starts at 1; 0 and 1 give the same tables in GDI+ too.
    settings->quality = std::max(1, static_cast<int>(value));
    return Status::Ok;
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
    // Any other error number, 0 included, ends up as the general system error.
    default:
        return Status::Win32Error;
    }
}

}  // namespace

bool parseGuid(const char16_t* text, Guid& id) {
    if (!text)
        return false;
    // Filled in a local first, so text that goes wrong halfway leaves the caller's id as it was.
    Guid parsed;
    int at = 0;
    std::uint32_t value = 0;
    if (!expect(text, &at, u'{') || !readHex(text, &at, 8, &parsed.data1) ||
        !expect(text, &at, u'-') || !readHex(text, &at, 4, &value))
        return false;
    // Four hex digits reach 0xFFFF at most, so the narrowing loses nothing.
    parsed.data2 = static_cast<std::uint16_t>(value);
    if (!expect(text, &at, u'-') || !readHex(text, &at, 4, &value))
        return false;
    parsed.data3 = static_cast<std::uint16_t>(value);
    if (!expect(text, &at, u'-'))
        return false;
    for (int i = 0; i < 8; ++i) {
        // The last dash falls after the second of these eight bytes: "AB12-" gives 0xAB and 0x12,
        // then the dash is consumed before the third byte is read.
        if (i == 2 && !expect(text, &at, u'-'))
            return false;
        if (!readHex(text, &at, 2, &value))
            return false;
        parsed.data4[i] = static_cast<std::uint8_t>(value);
    }
    // Anything after the closing brace, even a space, makes the text invalid.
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
    // One lock covers both the counter and the set, so concurrent callers get distinct tokens: 1,
    // then 2 and so on.
    std::lock_guard lock(mutex_);
    *token = nextToken_++;
    liveTokens_.insert(*token);
    return Status::Ok;
}

void TurboImagingCodec::shutdown(std::uintptr_t token) {
    std::lock_guard lock(mutex_);
    // Erasing an unknown or already erased token does nothing. The codec stays usable while
    // another token is live.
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
    // On success the caller owns the bitmap and must hand it to disposeImage. A failed allocation
    // leaves a null pointer there, not an exception.
    return *bitmap ? Status::Ok : Status::OutOfMemory;
}

Status TurboImagingCodec::saveImageToFile(CodecBitmap* bitmap, const char16_t* path,
                                          const Clsid* encoder,
                                          const EncoderParameters* parameters) {
    // The arguments, start-up state, encoder, settings and picture size are all checked before the
    // output is opened, so a refusal on those grounds touches no file.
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
        switch (EncodeJpeg(bitmap->picture, settings.quality, out)) {
        case JpegResult::Written:
            break;
        case JpegResult::OutOfMemory:
            return Status::OutOfMemory;
        // When the file recorded no error, the encoding itself is what failed, hence the generic
        // status.
        case JpegResult::Failed:
            return out.error() != 0 ? statusFromErrno(out.error()) : Status::GenericError;
        }
        // Reached only after a complete encoding; the other outcomes return without committing.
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
    // A null text also fails in parseGuid, and on failure *id keeps its old value.
    return parseGuid(text, *id) ? Status::Ok : Status::InvalidParameter;
}

ImagingCodec& defaultImagingCodec() {
    // Built on first use and shared by every caller, so they all count on the same set of tokens.
    static TurboImagingCodec codec;
    return codec;
}

}  // namespace imaging
