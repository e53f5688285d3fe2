#include "export/window/save_as_jpg.h"

#include "pictures/bmp_reader.h"
#include "pictures/bmp_writer.h"
#include "platform/app_error.h"
#include "platform/picture_box.h"
#include "tests/support/app_errors.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <turbojpeg.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using imaging::Guid;
using imaging::Status;

namespace {

// Records every call and answers from the real codec unless a step is told
// to fail.
class RecordingCodec final : public imaging::ImagingCodec {
public:
    struct Save {
        std::u16string path;
        Guid encoder;
        std::uint32_t count = 0;
        imaging::EncoderParameter parameter;
        std::int32_t value = 0;
    };

    std::optional<Status> startupStatus, createStatus, saveStatus, disposeStatus;

    std::vector<std::string> calls;
    std::vector<std::uintptr_t> startedTokens, shutTokens;
    std::vector<imaging::CodecBitmap*> created, disposed;
    std::vector<Save> saves;
    imaging::TurboImagingCodec real;

    Status startup(std::uintptr_t* token, const imaging::StartupInput* input,
                   imaging::StartupOutput* output) override {
        calls.push_back("startup");
        EXPECT_NE(input, nullptr);
        if (input) {
            EXPECT_EQ(input->version, 1u);
            EXPECT_EQ(input->debugEventCallback, nullptr);
            EXPECT_FALSE(input->suppressBackgroundThread);
            EXPECT_FALSE(input->suppressExternalCodecs);
        }
        EXPECT_EQ(output, nullptr);
        if (startupStatus)
            return *startupStatus;
        const Status status = real.startup(token, input, output);
        startedTokens.push_back(*token);
        return status;
    }
    Status createBitmapFromPicture(const QImage& picture, const void* palette,
                                   imaging::CodecBitmap** bitmap) override {
        calls.push_back("create");
        EXPECT_EQ(palette, nullptr);
        if (createStatus)
            return *createStatus;
        const Status status = real.createBitmapFromPicture(picture, palette, bitmap);
        created.push_back(*bitmap);
        return status;
    }
    Status saveImageToFile(imaging::CodecBitmap* bitmap, const char16_t* path,
                           const imaging::Clsid* encoder,
                           const imaging::EncoderParameters* parameters) override {
        calls.push_back("save");
        Save save{path, *encoder, parameters->count, parameters->parameter[0]};
        save.value = *static_cast<const std::int32_t*>(save.parameter.value);
        saves.push_back(save);
        EXPECT_EQ(created.empty() ? nullptr : created.back(), bitmap);
        if (saveStatus)
            return *saveStatus;
        return real.saveImageToFile(bitmap, path, encoder, parameters);
    }
    Status disposeImage(imaging::CodecBitmap* bitmap) override {
        calls.push_back("dispose");
        disposed.push_back(bitmap);
        const Status status = real.disposeImage(bitmap);
        return disposeStatus ? *disposeStatus : status;
    }
    void shutdown(std::uintptr_t token) override {
        calls.push_back("shutdown");
        shutTokens.push_back(token);
        real.shutdown(token);
    }
    Status identifierFromString(const char16_t* text, Guid* id) override {
        calls.push_back("parse");
        return real.identifierFromString(text, id);
    }
};

using Calls = std::vector<std::string>;
const Calls kFullRun = {"startup", "create", "parse", "parse", "save", "dispose", "shutdown"};

QImage gradient(int width, int height, QImage::Format format) {
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, 128 + (x - y) / 2));
    return image.convertToFormat(format);
}

struct Decoded {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    QRgb at(int x, int y) const {
        const unsigned char* p = rgb.data() + (std::size_t(y) * width + x) * 3;
        return qRgb(p[0], p[1], p[2]);
    }
};

Decoded decodeJpeg(const QByteArray& jpeg) {
    Decoded out;
    tjhandle handle = tjInitDecompress();
    int subsampling = 0, colorspace = 0;
    auto* data = reinterpret_cast<const unsigned char*>(jpeg.constData());
    if (tjDecompressHeader3(handle, data, jpeg.size(), &out.width, &out.height, &subsampling,
                            &colorspace) == 0) {
        out.rgb.resize(std::size_t(out.width) * out.height * 3);
        if (tjDecompress2(handle, data, jpeg.size(), out.rgb.data(), out.width, 0, out.height,
                          TJPF_RGB, TJFLAG_ACCURATEDCT) != 0)
            out = {};
    }
    tjDestroy(handle);
    return out;
}

// The horizontal and vertical sampling factors of each component in the
// first start-of-frame segment, as the file stores them (0x11 = no subsampling).
std::vector<int> samplingFactors(const QByteArray& jpeg) {
    auto byte = [&](qsizetype i) { return int(std::uint8_t(jpeg[i])); };
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && byte(at) == 0xFF) {
        const int marker = byte(at + 1);
        const int length = byte(at + 2) << 8 | byte(at + 3);
        if (marker >= 0xC0 && marker <= 0xC2) {
            std::vector<int> factors;
            const int components = byte(at + 9);
            for (int i = 0; i < components; ++i)
                factors.push_back(byte(at + 10 + 3 * i + 1));
            return factors;
        }
        at += 2 + length;
    }
    return {};
}

class SavePictureJpgTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    RecordingCodec codec;
    QImage picture = gradient(16, 8, QImage::Format_RGBA8888);
};

// ------------------------------------------------------ the order of calls

TEST_F(SavePictureJpgTest, FailingStartupStopsBeforeAnythingElse) {
    codec.startupStatus = Status::UnsupportedGdiplusVersion;
    const auto [number, description] =
        ErrorOf([&] { SavePictureJPG(picture, path("a.jpg"), 80, codec); });
    EXPECT_EQ(number, 5);
    EXPECT_EQ(description.toStdString(), "Cannot save the image. GDI+ Error:17");
    EXPECT_EQ(codec.calls, Calls{"startup"});
}

TEST_F(SavePictureJpgTest, EachFailingStepIsReportedAfterCleaningUpWhatStarted) {
    const struct {
        const char* name;
        std::function<void(RecordingCodec&)> fail;
        Calls calls;
        const char* description;  // null: no error
    } cases[] = {
        {"bitmap creation",
         [](auto& c) { c.createStatus = Status::OutOfMemory; },
         {"startup", "create", "shutdown"},
         "Cannot save the image. GDI+ Error:3"},
        {"save", [](auto& c) { c.saveStatus = Status::Win32Error; }, kFullRun,
         "Cannot save the image. GDI+ Error:7"},
        {"dispose, which nobody looks at", [](auto& c) { c.disposeStatus = Status::ObjectBusy; },
         kFullRun, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingCodec codec;
        c.fail(codec);
        const auto [number, description] =
            ErrorOf([&] { SavePictureJPG(picture, path("a.jpg"), 80, codec); });
        EXPECT_EQ(number, c.description ? 5 : 0);
        EXPECT_EQ(description.toStdString(), c.description ? c.description : "");
        EXPECT_EQ(codec.calls, c.calls);
        EXPECT_EQ(codec.shutTokens, codec.startedTokens);
        EXPECT_EQ(codec.disposed, codec.created);
    }
}

TEST_F(SavePictureJpgTest, PassesTheJpegEncoderTheQualityAndTheUnicodePath) {
    const QString file = path(QStringLiteral("Ebene ß 图层.jpg"));
    SavePictureJPG(picture, file, 37, codec);

    ASSERT_EQ(codec.saves.size(), 1u);
    const RecordingCodec::Save& save = codec.saves[0];
    Guid jpeg, quality;
    imaging::parseGuid(imaging::kJpegEncoderText, jpeg);
    imaging::parseGuid(imaging::kQualityParameterText, quality);
    EXPECT_EQ(save.encoder, jpeg);
    EXPECT_EQ(save.count, 1u);
    EXPECT_EQ(save.parameter.guid, quality);
    EXPECT_EQ(save.parameter.numberOfValues, 1u);
    EXPECT_EQ(save.parameter.type, 4u);
    EXPECT_EQ(save.value, 37);
    EXPECT_EQ(save.path, file.toStdU16String());
    EXPECT_EQ(decodeJpeg(ReadAll(file)).width, picture.width());
}

TEST_F(SavePictureJpgTest, MissingFolderFailsAtSaveAndStillDisposesAndShutsDown) {
    const QString file = path(QStringLiteral("no such folder/a.jpg"));
    const auto [number, description] = ErrorOf([&] { SavePictureJPG(picture, file, 90, codec); });
    EXPECT_EQ(number, 5);
    EXPECT_EQ(description.toStdString(), "Cannot save the image. GDI+ Error:7");
    EXPECT_EQ(codec.calls, kFullRun);
    EXPECT_EQ(codec.disposed, codec.created);
    EXPECT_EQ(codec.shutTokens, codec.startedTokens);
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(SavePictureJpgTest, CallsInARowEachStartAndShutDown) {
    SavePictureJPG(picture, path("1.jpg"), 90, codec);
    SavePictureJPG(picture, path("2.jpg"), 90, codec);
    Calls twice = kFullRun;
    twice.insert(twice.end(), kFullRun.begin(), kFullRun.end());
    EXPECT_EQ(codec.calls, twice);
    EXPECT_EQ(codec.shutTokens, codec.startedTokens);
    EXPECT_TRUE(QFile::exists(path("1.jpg")) && QFile::exists(path("2.jpg")));

    // Nothing is left started behind.
    imaging::CodecBitmap* bitmap = nullptr;
    EXPECT_EQ(codec.real.createBitmapFromPicture(picture, nullptr, &bitmap),
              Status::GdiplusNotInitialized);
}

// --------------------------------------------------------- the real encoder

struct Fidelity {
    int quality;
    std::vector<int> sampling;  // Y, Cb, Cr
    double meanError;           // per channel, at most
    int maxError;
};

void PrintTo(const Fidelity& c, std::ostream* out) { *out << "quality " << c.quality; }

class JpegFidelityTest : public SavePictureJpgTest,
                         public ::testing::WithParamInterface<Fidelity> {};

TEST_P(JpegFidelityTest, DecodesCloseToThePicture) {
    const Fidelity& c = GetParam();
    const QImage source = gradient(67, 45, QImage::Format_RGBA8888);
    const QString file = path("out.jpg");
    SavePictureJPG(source, file, std::uint8_t(c.quality));

    const QByteArray jpeg = ReadAll(file);
    EXPECT_EQ(samplingFactors(jpeg), c.sampling);
    const Decoded decoded = decodeJpeg(jpeg);
    ASSERT_EQ(decoded.width, source.width());
    ASSERT_EQ(decoded.height, source.height());
    long total = 0;
    int worst = 0;
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) {
            const QRgb want = source.pixel(x, y), got = decoded.at(x, y);
            for (int d :
                 {qRed(want) - qRed(got), qGreen(want) - qGreen(got), qBlue(want) - qBlue(got)}) {
                total += std::abs(d);
                worst = std::max(worst, std::abs(d));
            }
        }
    EXPECT_LE(double(total) / (source.width() * source.height() * 3), c.meanError);
    EXPECT_LE(worst, c.maxError);
}

INSTANTIATE_TEST_SUITE_P(Qualities, JpegFidelityTest,
                         ::testing::Values(Fidelity{100, {0x11, 0x11, 0x11}, 1.0, 4},
                                           Fidelity{75, {0x22, 0x11, 0x11}, 3.0, 16}),
                         [](const auto& info) {
                             return "quality" + std::to_string(info.param.quality);
                         });

class JpegTransparencyTest : public SavePictureJpgTest,
                             public ::testing::WithParamInterface<QImage::Format> {};

TEST_P(JpegTransparencyTest, TransparentPixelsComeOutWhite) {
    // Left: fully transparent red. Middle: black at half alpha. Right: opaque blue.
    QImage source(48, 16, QImage::Format_ARGB32);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y,
                            x < 16   ? qRgba(255, 0, 0, 0)
                            : x < 32 ? qRgba(0, 0, 0, 128)
                                     : qRgb(0, 0, 255));
    const QString file = path("alpha.jpg");
    SavePictureJPG(source.convertToFormat(GetParam()), file, 100);

    const Decoded decoded = decodeJpeg(ReadAll(file));
    ASSERT_EQ(decoded.width, source.width());
    // Away from the edges between the parts, where the DCT blurs.
    const struct {
        int x;
        QRgb expected;
    } samples[] = {{4, qRgb(255, 255, 255)}, {24, qRgb(127, 127, 127)}, {44, qRgb(0, 0, 255)}};
    for (const auto& s : samples)
        for (int y : {2, 8, 13}) {
            const QRgb got = decoded.at(s.x, y);
            EXPECT_NEAR(qRed(got), qRed(s.expected), 3) << s.x << "," << y;
            EXPECT_NEAR(qGreen(got), qGreen(s.expected), 3) << s.x << "," << y;
            EXPECT_NEAR(qBlue(got), qBlue(s.expected), 3) << s.x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Formats, JpegTransparencyTest,
                         ::testing::Values(QImage::Format_RGBA8888, QImage::Format_ARGB32,
                                           QImage::Format_ARGB32_Premultiplied,
                                           QImage::Format_RGBA8888_Premultiplied,
                                           QImage::Format_RGBA64));

// The way the export makes a JPEG: through a BMP file and a picture box.
TEST_F(SavePictureJpgTest, PictureFromATemporaryBmpSavesWithWhiteBehindTransparency) {
    QImage layer(32, 16, QImage::Format_RGBA8888);
    layer.fill(Qt::transparent);
    for (int y = 0; y < 16; ++y)
        for (int x = 16; x < 32; ++x)
            layer.setPixel(x, y, qRgb(200, 30, 60));
    const QString bmp = path("layer.bmp");
    WriteBmp(layer, bmp);
    PictureBox box;
    box.setPicture(ReadBmp(bmp));
    SavePictureJPG(box.picture(), path("layer.jpg"), 100);

    const Decoded decoded = decodeJpeg(ReadAll(path("layer.jpg")));
    ASSERT_EQ(decoded.width, 32);
    for (const auto& [x, expected] : {std::pair{4, qRgb(255, 255, 255)}, {28, qRgb(200, 30, 60)}}) {
        const QRgb got = decoded.at(x, 8);
        EXPECT_NEAR(qRed(got), qRed(expected), 3) << x;
        EXPECT_NEAR(qGreen(got), qGreen(expected), 3) << x;
        EXPECT_NEAR(qBlue(got), qBlue(expected), 3) << x;
    }
}

}  // namespace
