#pragma once

// A small picture codec layer with the contract of the GDI+ flat API: the
// same calls, the same out-parameters and the same numbered statuses, so the
// code above it reads and fails as it was designed to. The real codec encodes
// JPEG through TurboJPEG; tests pass their own codec to fail any step.

#include <QImage>

#include <cstdint>
#include <mutex>
#include <set>

namespace imaging {

// Numbered as GDI+'s Status enumeration; callers report the number.
enum class Status : int {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    ObjectBusy = 4,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    Win32Error = 7,
    WrongState = 8,
    Aborted = 9,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13,
    FontFamilyNotFound = 14,
    FontStyleNotFound = 15,
    NotTrueTypeFont = 16,
    UnsupportedGdiplusVersion = 17,
    GdiplusNotInitialized = 18,
    PropertyNotFound = 19,
    PropertyNotSupported = 20,
    ProfileNotFound = 21,
};

// A 16-byte class or parameter identifier, laid out as a Windows GUID.
struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::uint8_t data4[8] = {};

    friend bool operator==(const Guid&, const Guid&) = default;
};
static_assert(sizeof(Guid) == 16);
using Clsid = Guid;

inline constexpr char16_t kJpegEncoderText[] = u"{557CF401-1A04-11D3-9A73-0000F81EF32E}";
inline constexpr char16_t kQualityParameterText[] = u"{1D5BE4B5-FA4A-452D-9CDD-5DB35105E7EB}";

// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (hex digits in either case).
// Returns false, and leaves `id` untouched, for anything else.
bool parseGuid(const char16_t* text, Guid& id);

using DebugEventProc = void (*)(int level, const char* message);

struct StartupInput {
    std::uint32_t version = 1;
    DebugEventProc debugEventCallback = nullptr;
    bool suppressBackgroundThread = false;
    bool suppressExternalCodecs = false;
};

using NotificationHook = Status (*)(std::uintptr_t* token);
using NotificationUnhook = void (*)(std::uintptr_t token);

// Filled only when the caller suppresses the background thread.
struct StartupOutput {
    NotificationHook notificationHook = nullptr;
    NotificationUnhook notificationUnhook = nullptr;
};

// EncoderParameterValueType: 4 is an array of 32-bit integers.
inline constexpr std::uint32_t kValueTypeLong = 4;

struct EncoderParameter {
    Guid guid;
    std::uint32_t numberOfValues = 0;
    std::uint32_t type = 0;
    const void* value = nullptr;
};

// One parameter is all this program passes; GDI+ declares the array the same way.
struct EncoderParameters {
    std::uint32_t count = 0;
    EncoderParameter parameter[1];
};

// A bitmap made from a picture. Holds its own (shared, copy-on-write)
// reference to the pixels, so later changes to the picture don't reach it.
struct CodecBitmap {
    QImage picture;
};

class ImagingCodec {
public:
    virtual ~ImagingCodec() = default;

    // GdiplusStartup. `output` may be null unless the background thread is suppressed.
    virtual Status startup(std::uintptr_t* token, const StartupInput* input,
                           StartupOutput* output) = 0;
    // GdipCreateBitmapFromHBITMAP: the palette is unused for true-colour pictures.
    virtual Status createBitmapFromPicture(const QImage& picture, const void* palette,
                                           CodecBitmap** bitmap) = 0;
    // GdipSaveImageToFile. `parameters` may be null for the encoder's defaults.
    virtual Status saveImageToFile(CodecBitmap* bitmap, const char16_t* path, const Clsid* encoder,
                                   const EncoderParameters* parameters) = 0;
    // GdipDisposeImage.
    virtual Status disposeImage(CodecBitmap* bitmap) = 0;
    // GdiplusShutdown.
    virtual void shutdown(std::uintptr_t token) = 0;
    // CLSIDFromString: Ok, or InvalidParameter for malformed text.
    virtual Status identifierFromString(const char16_t* text, Guid* id) = 0;
};

// The real codec. Its only state is the set of live start-up tokens: every
// call but start-up and parsing needs at least one.
class TurboImagingCodec final : public ImagingCodec {
public:
    Status startup(std::uintptr_t* token, const StartupInput* input,
                   StartupOutput* output) override;
    Status createBitmapFromPicture(const QImage& picture, const void* palette,
                                   CodecBitmap** bitmap) override;
    Status saveImageToFile(CodecBitmap* bitmap, const char16_t* path, const Clsid* encoder,
                           const EncoderParameters* parameters) override;
    Status disposeImage(CodecBitmap* bitmap) override;
    void shutdown(std::uintptr_t token) override;
    Status identifierFromString(const char16_t* text, Guid* id) override;

private:
    bool started() const;

    mutable std::mutex mutex_;
    std::set<std::uintptr_t> liveTokens_;
    std::uintptr_t nextToken_ = 1;
};

// The codec the program uses when none is passed in.
ImagingCodec& defaultImagingCodec();

}  // namespace imaging
