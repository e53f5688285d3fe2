#include "export/window/imaging_codec.h"

#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <turbojpeg.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>

using imaging::Guid;
using imaging::Status;

namespace {

TEST(ParseGuid, ReadsTheFieldsOfWellFormedTextOnly) {
    Guid jpeg;
    ASSERT_TRUE(imaging::parseGuid(imaging::kJpegEncoderText, jpeg));
    EXPECT_EQ(jpeg.data1, 0x557CF401u);
    EXPECT_EQ(jpeg.data2, 0x1A04u);
    EXPECT_EQ(jpeg.data3, 0x11D3u);
    const std::uint8_t tail[8] = {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E};
    EXPECT_TRUE(std::equal(std::begin(tail), std::end(tail), jpeg.data4));

    Guid lower;
    ASSERT_TRUE(imaging::parseGuid(u"{557cf401-1a04-11d3-9a73-0000f81ef32e}", lower));
    EXPECT_EQ(lower, jpeg);

    const char16_t* const malformed[] = {
        u"",
        u"557CF401-1A04-11D3-9A73-0000F81EF32E",
        u"{557CF401-1A04-11D3-9A73-0000F81EF32}",
        u"{557CF401-1A04-11D3-9A73-0000F81EF32E}x",
        u"{557CF401-1A04-11D3-9A730000F81EF32E}",
        u"{557CF401-1A04-11D3-9A73-0000F81EF32G}",
        u"{557CF401+1A04-11D3-9A73-0000F81EF32E}",
    };
    for (const char16_t* text : malformed) {
        Guid id;
        id.data1 = 7;
        EXPECT_FALSE(imaging::parseGuid(text, id)) << std::u16string(text).size();
        EXPECT_EQ(id.data1, 7u) << "a failed parse leaves the identifier alone";
    }
    Guid id;
    EXPECT_EQ(imaging::TurboImagingCodec().identifierFromString(u"{nonsense}", &id),
              Status::InvalidParameter);
}

TEST(TurboImagingCodecStartup, ChecksItsInput) {
    imaging::TurboImagingCodec codec;
    std::uintptr_t token = 0;
    imaging::StartupInput input;
    EXPECT_EQ(codec.startup(&token, nullptr, nullptr), Status::InvalidParameter);
    input.version = 2;
    EXPECT_EQ(codec.startup(&token, &input, nullptr), Status::UnsupportedGdiplusVersion);
    input.version = 1;
    input.suppressBackgroundThread = true;
    EXPECT_EQ(codec.startup(&token, &input, nullptr), Status::InvalidParameter);
    imaging::StartupOutput output;
    ASSERT_EQ(codec.startup(&token, &input, &output), Status::Ok);
    EXPECT_NE(output.notificationHook, nullptr);
    EXPECT_NE(output.notificationUnhook, nullptr);
    codec.shutdown(token);
}

class TurboImagingCodecTest : public ::testing::Test {
protected:
    TurboImagingCodecTest() {
        picture.fill(Qt::darkCyan);
        imaging::parseGuid(imaging::kJpegEncoderText, jpeg);
        imaging::parseGuid(imaging::kQualityParameterText, parameters.parameter[0].guid);
        parameters.count = 1;
        parameters.parameter[0].numberOfValues = 1;
        parameters.parameter[0].type = imaging::kValueTypeLong;
        parameters.parameter[0].value = &quality;
    }

    void start() {
        const imaging::StartupInput input;
        ASSERT_EQ(codec.startup(&token, &input, nullptr), Status::Ok);
    }

    // Makes a bitmap of `picture`, saves it to `path` and disposes of it.
    Status save(const QString& path) {
        imaging::CodecBitmap* bitmap = nullptr;
        const Status created = codec.createBitmapFromPicture(picture, nullptr, &bitmap);
        if (created != Status::Ok)
            return created;
        const std::u16string path16 = path.toStdU16String();
        const Status saved = codec.saveImageToFile(bitmap, path16.c_str(), &jpeg, &parameters);
        EXPECT_EQ(codec.disposeImage(bitmap), Status::Ok);
        return saved;
    }

    QTemporaryDir dir;
    imaging::TurboImagingCodec codec;
    std::uintptr_t token = 0;
    QImage picture{8, 8, QImage::Format_RGBA8888};
    imaging::Clsid jpeg;
    std::int32_t quality = 90;
    imaging::EncoderParameters parameters;
};

TEST_F(TurboImagingCodecTest, RefusesWorkUntilStartedAndAfterShutDown) {
    imaging::CodecBitmap* bitmap = nullptr;
    EXPECT_EQ(codec.createBitmapFromPicture(picture, nullptr, &bitmap),
              Status::GdiplusNotInitialized);

    start();
    ASSERT_EQ(codec.createBitmapFromPicture(picture, nullptr, &bitmap), Status::Ok);
    codec.shutdown(token);
    const std::u16string path = dir.filePath(QStringLiteral("late.jpg")).toStdU16String();
    EXPECT_EQ(codec.saveImageToFile(bitmap, path.c_str(), &jpeg, &parameters),
              Status::GdiplusNotInitialized);
    EXPECT_EQ(codec.disposeImage(bitmap), Status::Ok);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("late.jpg"))));
}

TEST_F(TurboImagingCodecTest, TokensAreCountedNotShared) {
    start();
    const std::uintptr_t first = token;
    start();
    EXPECT_NE(token, first);
    codec.shutdown(first);
    EXPECT_EQ(save(dir.filePath(QStringLiteral("still.jpg"))), Status::Ok);
    codec.shutdown(first);  // a second shut-down of the same token changes nothing
    EXPECT_EQ(save(dir.filePath(QStringLiteral("still.jpg"))), Status::Ok);
    codec.shutdown(token);
    EXPECT_EQ(save(dir.filePath(QStringLiteral("still.jpg"))), Status::GdiplusNotInitialized);
}

TEST_F(TurboImagingCodecTest, ReportsEachFailureWithItsStatus) {
    start();
    const QString good = dir.filePath(QStringLiteral("out.jpg"));
    const Guid notAnEncoder = parameters.parameter[0].guid;
    const struct {
        const char* name;
        std::function<void()> change;
        QString path;
        Status expected;
    } cases[] = {
        {"valid", [] {}, good, Status::Ok},
        {"quality 0", [&] { quality = 0; }, good, Status::Ok},
        {"no parameters", [&] { parameters.count = 0; }, good, Status::Ok},
        {"unknown encoder", [&] { jpeg = notAnEncoder; }, good, Status::UnknownImageFormat},
        {"quality 101", [&] { quality = 101; }, good, Status::InvalidParameter},
        {"negative quality", [&] { quality = -1; }, good, Status::InvalidParameter},
        {"value type short", [&] { parameters.parameter[0].type = 3; }, good,
         Status::InvalidParameter},
        {"two values", [&] { parameters.parameter[0].numberOfValues = 2; }, good,
         Status::InvalidParameter},
        {"other parameter", [&] { parameters.parameter[0].guid = jpeg; }, good,
         Status::InvalidParameter},
        {"null picture", [&] { picture = QImage(); }, good, Status::InvalidParameter},
        {"missing folder", [] {}, dir.filePath(QStringLiteral("none/out.jpg")), Status::Win32Error},
        {"path is a folder", [] {}, dir.path(), Status::AccessDenied},
        {"empty path", [] {}, QString(), Status::InvalidParameter},
    };
    const auto savedParameters = parameters;
    const auto savedJpeg = jpeg;
    const QImage savedPicture = picture;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        quality = 90;
        parameters = savedParameters;
        jpeg = savedJpeg;
        picture = savedPicture;
        c.change();
        QFile::remove(good);
        EXPECT_EQ(save(c.path), c.expected);
        EXPECT_EQ(QFile::exists(good), c.expected == Status::Ok && c.path == good);
    }
    codec.shutdown(token);
}

// A picture with detail everywhere, so that the coefficients differ
// between settings, and with alpha from transparent to opaque.
QImage noisyPicture(int width, int height, QImage::Format format, bool softAlpha) {
    QRandomGenerator random(std::uint32_t(width * 7919 + height));
    QImage picture(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int alpha = !softAlpha || (x / 5 + y / 3) % 3 == 0 ? 255 : (x * 11 + y * 3) % 256;
            picture.setPixel(x, y,
                             qRgba(int(random.bounded(256)), (x * 255) / width,
                                   (y * 255) / height ^ int(random.bounded(32)), alpha));
        }
    return picture.convertToFormat(format);
}

// What the codec wrote before it encoded strips itself: the picture
// flattened onto white in one piece and handed to TurboJPEG's tjCompress2,
// 4:4:4 with the accurate DCT at quality 100 and 4:2:0 below.
QByteArray turboJpegReference(const QImage& picture, int quality) {
    const bool premultiplied = picture.format() == QImage::Format_ARGB32_Premultiplied ||
                               picture.format() == QImage::Format_RGBA8888_Premultiplied;
    const QImage rgba = picture.convertToFormat(
        premultiplied ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGBA8888);
    std::vector<unsigned char> rgb(std::size_t(rgba.width()) * rgba.height() * 3);
    unsigned char* out = rgb.data();
    for (int y = 0; y < rgba.height(); ++y) {
        const unsigned char* in = rgba.constScanLine(y);
        for (int x = 0; x < rgba.width(); ++x, in += 4)
            for (int c = 0; c < 3; ++c) {
                const int a = in[3];
                *out++ = premultiplied ? std::min(255, in[c] + 255 - a)
                                       : (in[c] * a + 255 * (255 - a) + 127) / 255;
            }
    }
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const bool best = quality >= 100;
    const int result =
        tjCompress2(handle, rgb.data(), rgba.width(), 0, rgba.height(), TJPF_RGB, &jpeg, &size,
                    best ? TJSAMP_444 : TJSAMP_420, quality, best ? TJFLAG_ACCURATEDCT : 0);
    QByteArray bytes = result == 0
                           ? QByteArray(reinterpret_cast<const char*>(jpeg), qsizetype(size))
                           : QByteArray();
    tjFree(jpeg);
    tjDestroy(handle);
    return bytes;
}

QStringList folderEntries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

TEST_F(TurboImagingCodecTest, WritesTheBytesTurboJpegWroteForThePictureOnWhite) {
    const struct {
        const char* name;
        QSize size;
        QImage::Format format;
        bool softAlpha;
        int quality;
    } cases[] = {
        // The formats the program hands over: decoded layers and bitmaps read back.
        {"RGBA8888 with soft alpha", {67, 45}, QImage::Format_RGBA8888, true, 100},
        {"ARGB32 with soft alpha", {67, 45}, QImage::Format_ARGB32, true, 100},
        {"RGB32", {67, 45}, QImage::Format_RGB32, false, 100},
        {"ARGB32, every pixel opaque", {33, 17}, QImage::Format_ARGB32, false, 100},
        {"premultiplied ARGB32", {31, 19}, QImage::Format_ARGB32_Premultiplied, true, 100},
        {"premultiplied RGBA8888", {31, 19}, QImage::Format_RGBA8888_Premultiplied, true, 100},
        {"RGB888, rows of odd length", {13, 21}, QImage::Format_RGB888, false, 100},
        {"RGBX8888", {20, 16}, QImage::Format_RGBX8888, false, 100},
        // Formats converted a strip at a time.
        {"RGBA64 with soft alpha", {29, 40}, QImage::Format_RGBA64, true, 100},
        {"Grayscale8", {29, 40}, QImage::Format_Grayscale8, false, 100},
        // Strip and sampling edges: single pixels, a row, a column, one strip exactly.
        {"one pixel", {1, 1}, QImage::Format_ARGB32, true, 100},
        {"one row", {50, 1}, QImage::Format_RGBA8888, true, 100},
        {"one column", {1, 50}, QImage::Format_RGBA8888, true, 100},
        {"one strip", {16, 16}, QImage::Format_RGB32, false, 100},
        // Below 100: 4:2:0, the accurate DCT down to 96 and the fast one below.
        {"quality 96", {67, 45}, QImage::Format_ARGB32, true, 96},
        {"quality 75", {67, 45}, QImage::Format_ARGB32, true, 75},
        {"quality 1", {17, 9}, QImage::Format_RGB32, false, 1},
        // A file of several of the output's chunks (about 1 MiB).
        {"several output chunks", {700, 450}, QImage::Format_RGBA8888, true, 100},
    };
    start();
    const QString file = dir.filePath(QStringLiteral("out.jpg"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        picture = noisyPicture(c.size.width(), c.size.height(), c.format, c.softAlpha);
        quality = c.quality;
        ASSERT_EQ(save(file), Status::Ok);
        const QByteArray expected = turboJpegReference(picture, c.quality);
        ASSERT_FALSE(expected.isEmpty());
        const QByteArray written = ReadAll(file);
        EXPECT_EQ(written.size(), expected.size());
        EXPECT_TRUE(written == expected);
    }
    codec.shutdown(token);
}

TEST_F(TurboImagingCodecTest, AWriteThatFailsPartWayLeavesTheOldFileAndNoPart) {
    start();
    const QString file = dir.filePath(QStringLiteral("layer.jpg"));
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    picture = noisyPicture(700, 450, QImage::Format_RGBA8888, true);  // about 1 MiB of JPEG
    quality = 100;

    // Files may grow to less than the JPEG needs: a write part way through fails with EFBIG.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 300 << 10;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const Status status = save(file);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(status, Status::Win32Error);
    EXPECT_EQ(ReadAll(file), QByteArray("old"));
    EXPECT_EQ(folderEntries(dir.path()), QStringList{QStringLiteral("layer.jpg")});
    EXPECT_EQ(save(file), Status::Ok) << "the same save with room enough";
    codec.shutdown(token);
}

}  // namespace
