/*
 * Tests an imaging codec that reports through Status values: parsing identifiers from text,
 * starting up and shutting down, and saving pictures as JPEG. A start yields a token, a bitmap is
 * made from a QImage, saved with an encoder identifier and parameters, and then disposed of. The
 * fixture holds valid arguments for that path, and its tests change them one at a time or shut the
 * codec down at different points. Making and saving bitmaps need at least one live token.
 */
#include "platform/imaging_codec.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <string>

using imaging::Guid;
using imaging::Status;

namespace {

TEST(ParseGuid, ReadsTheFieldsOfWellFormedTextOnly) {
    Guid jpeg;
    ASSERT_TRUE(imaging::parseGuid(imaging::kJpegEncoderText, jpeg));
    EXPECT_EQ(jpeg.data1, 0x557CF401u);
    EXPECT_EQ(jpeg.data2, 0x1A04u);
    EXPECT_EQ(jpeg.data3, 0x11D3u);
    // The last two groups of the text are stored byte by byte in reading order, unlike the first
    // three, which become whole numbers.
    const std::uint8_t tail[8] = {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E};
    EXPECT_TRUE(std::equal(std::begin(tail), std::end(tail), jpeg.data4));

    Guid lower;
    // Hexadecimal digits count the same in either case.
    ASSERT_TRUE(imaging::parseGuid(u"{557cf401-1a04-11d3-9a73-0000f81ef32e}", lower));
    EXPECT_EQ(lower, jpeg);

    // Each text breaks one rule: empty, no braces, a digit short, a character after the end, a
    // hyphen missing, a digit out of range, a wrong separator.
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
        // A marker value, to show that a failed parse does not write a partial result.
        id.data1 = 7;
        EXPECT_FALSE(imaging::parseGuid(text, id)) << std::u16string(text).size();
        EXPECT_EQ(id.data1, 7u) << "a failed parse leaves the identifier alone";
    }
    Guid id;
    // This codec was never started, yet the answer concerns the text and not the missing start.
    EXPECT_EQ(imaging::TurboImagingCodec().identifierFromString(u"{nonsense}", &id),
              Status::InvalidParameter);
}

TEST(TurboImagingCodecStartup, ChecksItsInput) {
    imaging::TurboImagingCodec codec;
    std::uintptr_t token = 0;
    imaging::StartupInput input;
    EXPECT_EQ(codec.startup(&token, nullptr, nullptr), Status::InvalidParameter);
    // Any version but 1 is tried here by way of 2, and has a status of its own.
    input.version = 2;
    EXPECT_EQ(codec.startup(&token, &input, nullptr), Status::UnsupportedGdiplusVersion);
    input.version = 1;
    // Suppressing the background thread obliges the caller to take the hooks, so the same input
    // fails without an output and succeeds with one.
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
        // The parameter holds a pointer, not a number, so a test can change quality later and the
        // codec sees it at the next save.
        parameters.parameter[0].value = &quality;
    }

    void start() {
        const imaging::StartupInput input;
        // Overwrites token, so a test that starts twice must keep the first one itself. A failed
        // assertion here leaves only this helper, not the test.
        ASSERT_EQ(codec.startup(&token, &input, nullptr), Status::Ok);
    }

    // Makes a bitmap of `picture`, saves it to `path` and disposes of it.
    Status save(const QString& path) {
        imaging::CodecBitmap* bitmap = nullptr;
        const Status created = codec.createBitmapFromPicture(picture, nullptr, &bitmap);
        // Nothing was made in this case, so there is nothing to dispose of.
        if (created != Status::Ok)
            return created;
        // A named string keeps the UTF-16 text alive while the codec reads it through the bare
        // pointer.
        const std::u16string path16 = path.toStdU16String();
        const Status saved = codec.saveImageToFile(bitmap, path16.c_str(), &jpeg, &parameters);
        // Runs whether or not the save succeeded, so failing cases do not leak their bitmap.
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
    // This bitmap outlives the shut-down: saving it is then refused, but disposing of it still
    // works, so callers can release what they hold in either order.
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
    // Two tokens are live, so work goes on after the first ends. Were shut-downs merely counted,
    // repeating this token would bring 2 down to 0 and the second save would fail.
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
    // A well-formed identifier that belongs to a parameter, so only the lookup of the encoder can
    // reject it.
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
    // The copy still points at the fixture's quality, which is why the loop resets that number
    // separately.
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
        // Clears the file of the previous case, so that its existence afterwards tells about this
        // save alone.
        QFile::remove(good);
        EXPECT_EQ(save(c.path), c.expected);
        // Failed saves must leave no file at the good path, even when that was the path asked for.
        EXPECT_EQ(QFile::exists(good), c.expected == Status::Ok && c.path == good);
    }
    codec.shutdown(token);
}

}  // namespace
