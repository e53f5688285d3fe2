/*
 * Checks the BMP reader and writer with pictures written and read back, bitmaps put together field
 * by field, files made by ImageMagick, and damaged or unreachable files. Tables of cases drive the
 * parameterized tests, and helpers turn a case into a file in the fixture's temporary folder.
 * Pictures are compared as straight ARGB or as RGBA bytes, so differences in storage format do not
 * count. Header fields are taken from the raw bytes and not through the reader, so a mistake
 * shared by reader and writer still shows.
 */
#include "pictures/bmp_reader.h"
#include "pictures/bmp_writer.h"
#include "tests/pictures/picture_failures.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdint>
#include <functional>
#include <vector>

namespace {

// ------------------------------------------------------------------ helpers

enum class Alpha { Opaque, Varying, Transparent };

// A picture whose every pixel differs from its neighbours, so swapped
// channels, rows or columns show.
QImage makePicture(int width, int height, QImage::Format format, Alpha alpha) {
    // Drawing in straight ARGB32 lets setPixel store the values as given; the wanted format is
    // applied only at the end.
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Varying alpha is 0 in the top left corner and grows by 53 to the right and 97
            // downwards, modulo 256. Pixel 2,2 gets 106 + 194 = 300, which becomes 44.
            int a = 255;
            if (alpha == Alpha::Transparent)
                a = 0;
            else if (alpha == Alpha::Varying)
                a = (x * 53 + y * 97) % 256;
            // One step right changes red, green and blue by 29, 3 and 11, one step down by 7, 41
            // and 13, so a shift by one pixel in either direction alters all three channels.
            image.setPixel(x, y,
                           qRgba((x * 29 + y * 7) % 256, (x * 3 + y * 41 + 17) % 256,
                                 (x * 11 + y * 13 + 101) % 256, a));
        }
    // Premultiplying drops colour of transparent pixels; start from what survives.
    if (format == QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(format).convertToFormat(QImage::Format_ARGB32);
    // What a narrower format such as Grayscale8 loses is lost here, before anything is written, so
    // the returned picture is exactly what a round trip must give back.
    return image.convertToFormat(format);
}

// First differing pixel, as text, or empty when both match as straight ARGB.
std::string firstDifference(const QImage& actual, const QImage& expected) {
    // The loops use the bounds of one picture for both, and pixel() is only valid inside the
    // picture, so the sizes have to match first.
    if (actual.size() != expected.size())
        return "size differs";
    // In this common format an RGB32 picture compares equal to an ARGB32 one whose alpha is 255
    // throughout.
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
    const QImage e = expected.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < e.height(); ++y)
        for (int x = 0; x < e.width(); ++x)
            if (a.pixel(x, y) != e.pixel(x, y))
                return QStringLiteral("pixel %1,%2: %3 instead of %4")
                    .arg(x)
                    .arg(y)
                    .arg(a.pixel(x, y), 8, 16, QLatin1Char('0'))
                    .arg(e.pixel(x, y), 8, 16, QLatin1Char('0'))
                    .toStdString();
    return {};
}

// Copies width * 4 bytes from each row, top row first, which is the layout of the raw RGBA samples
// that imageMagickRgba returns.
QByteArray rgbaBytes(const QImage& picture) {
    const QImage image = picture.convertToFormat(QImage::Format_RGBA8888);
    QByteArray bytes;
    for (int y = 0; y < image.height(); ++y)
        bytes.append(reinterpret_cast<const char*>(image.constScanLine(y)), image.width() * 4);
    return bytes;
}

// Returns void because the ASSERT macros leave a function with a plain return. Truncating matters
// when a test writes over a longer file, as writeDamaged does after cutting bytes off.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Reads little-endian whatever the host's byte order: the bytes 0x00 0x7C give 0x7C00. The casts
// keep a byte of 0x80 or more from being sign-extended into the higher bits. The caller must make
// sure that at + 1 lies inside the array.
std::uint32_t get16(const QByteArray& b, int at) {
    return std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8;
}
// get16 returns an unsigned value, so shifting it by 16 is well defined even when the top bit is
// set, as in the mask 0xFF000000.
std::uint32_t get32(const QByteArray& b, int at) { return get16(b, at) | get16(b, at + 2) << 16; }

using bmp_builder::Bitmap;
using bmp_builder::Bytes;
using bmp_builder::set16;
using bmp_builder::set32;

// The constructor copies the data, so the result may outlive its argument, which built() passes as
// a temporary.
QByteArray qBytes(const Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}
Bytes bytesOf(const QByteArray& bytes) { return Bytes(bytes.begin(), bytes.end()); }
QByteArray built(const Bitmap& bitmap) { return qBytes(bmp_builder::build(bitmap)); }

// Gives an empty string when convert is not on the search path; the tests take that as the sign to
// skip their ImageMagick part.
QString imageMagick() { return QStandardPaths::findExecutable(QStringLiteral("convert")); }

// The RGBA bytes ImageMagick reads from a file, or empty if it fails.
QByteArray imageMagickRgba(const QString& path) {
    QProcess convert;
    // The output name "rgba:-" sends raw samples without a header to standard output, and a depth
    // of 8 makes each sample one byte. A picture of 13 by 7 pixels thus gives 13 * 7 * 4 = 364
    // bytes.
    convert.start(imageMagick(),
                  {path, QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("rgba:-")});
    // waitForFinished also returns false when the program could not be started, so that case ends
    // here along with a run of over a minute and a failed conversion.
    if (!convert.waitForFinished(60000) || convert.exitCode() != 0)
        return {};
    return convert.readAllStandardOutput();
}

bool runImageMagick(const QStringList& arguments) {
    QProcess convert;
    convert.start(imageMagick(), arguments);
    return convert.waitForFinished(60000) && convert.exitCode() == 0;
}

// GoogleTest creates a new fixture object for each test, so each one starts with an empty folder
// that is removed when the test ends.
class BmpFileTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

// Test parameters print as their names.
template <class Case>
requires requires(const Case& c) { c.name; }
// GoogleTest finds this through argument-dependent lookup, and would otherwise print the bytes of
// the struct. The constraint limits it to types that have a name member.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// ------------------------------------------------------------- round trips

struct RoundTrip {
    // Also becomes the last part of the test's name, so it must be unique in the table and hold
    // only letters, digits and underscores.
    const char* name;
    int width;
    int height;
    QImage::Format format;
    Alpha alpha;
    int bitCount;  // what the file must hold
};

// The bit count follows from the pixels and not from the format: opaque pictures in RGBA8888 or
// ARGB32 are expected in 24 bits, and any transparency asks for 32. At 24 bits a width of 2 gives
// 6 bytes and 2 of padding, 3 gives 9 and 3, and 4 gives 12 and none. The two large cases hold
// 4,517,512 and 4,818,412 bytes of rows.
const RoundTrip kRoundTrips[] = {
    {"opaque_rgba8888", 5, 3, QImage::Format_RGBA8888, Alpha::Opaque, 24},
    {"opaque_1x1", 1, 1, QImage::Format_RGBA8888, Alpha::Opaque, 24},
    {"opaque_width2_pads_2", 2, 3, QImage::Format_ARGB32, Alpha::Opaque, 24},
    {"opaque_width3_pads_3", 3, 2, QImage::Format_RGB32, Alpha::Opaque, 24},
    {"opaque_width4_no_pad", 4, 2, QImage::Format_RGBX8888, Alpha::Opaque, 24},
    {"opaque_grayscale", 7, 2, QImage::Format_Grayscale8, Alpha::Opaque, 24},
    {"opaque_rgb888", 6, 5, QImage::Format_RGB888, Alpha::Opaque, 24},
    {"alpha_rgba8888", 7, 4, QImage::Format_RGBA8888, Alpha::Varying, 32},
    {"alpha_argb32", 5, 6, QImage::Format_ARGB32, Alpha::Varying, 32},
    {"alpha_premultiplied", 9, 3, QImage::Format_ARGB32_Premultiplied, Alpha::Varying, 32},
    {"alpha_1x1", 1, 1, QImage::Format_RGBA8888, Alpha::Transparent, 32},
    {"fully_transparent", 3, 2, QImage::Format_RGBA8888, Alpha::Transparent, 32},
    {"transparent_argb32", 3, 3, QImage::Format_ARGB32, Alpha::Transparent, 32},
    // Larger than the 4 MiB the rows are buffered in.
    {"several_chunks_opaque", 1501, 1003, QImage::Format_RGBA8888, Alpha::Opaque, 24},
    {"several_chunks_alpha", 1201, 1003, QImage::Format_RGBA8888, Alpha::Varying, 32},
};

class BmpRoundTripTest : public BmpFileTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(BmpRoundTripTest, ReadsBackExactlyWithTheExpectedHeader) {
    const RoundTrip& c = GetParam();
    const QImage picture = makePicture(c.width, c.height, c.format, c.alpha);
    const QString file = path(QStringLiteral("picture.bmp"));
    WriteBmp(picture, file);

    const QImage back = ReadBmp(file);
    // The format tells whether the file carried alpha, so an opaque RGBA8888 or Grayscale8 picture
    // comes back as RGB32.
    EXPECT_EQ(back.format(), c.bitCount == 32 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    EXPECT_EQ(firstDifference(back, picture), "");

    // From here on the raw bytes are checked, because a wrong field that the writer and the reader
    // agree on would pass the comparison above.
    const QByteArray bytes = ReadAll(file);
    const bool v5 = c.bitCount == 32;
    // The file header takes 14 bytes. A 40 byte info header follows for 24 bits and a 124 byte V5
    // header for 32 bits, so the pixels start at 54 or 138.
    const std::uint32_t offset = v5 ? 14 + 124 : 14 + 40;
    // Rows are filled up to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes, and (15 + 3)
    // / 4 * 4 = 16.
    const std::uint32_t rowBytes = (c.width * (c.bitCount / 8) + 3) / 4 * 4;
    // This must end the test on failure, since the header reads that follow index the array
    // without looking at its size.
    ASSERT_GE(bytes.size(), 54);
    EXPECT_EQ(bytes.left(2), "BM");
    EXPECT_EQ(get32(bytes, 2), std::uint32_t(bytes.size()));
    EXPECT_EQ(get32(bytes, 10), offset);
    EXPECT_EQ(std::uint32_t(bytes.size()), offset + rowBytes * c.height);
    EXPECT_EQ(get32(bytes, 14), v5 ? 124u : 40u);
    EXPECT_EQ(get32(bytes, 18), std::uint32_t(c.width));
    EXPECT_EQ(get32(bytes, 22), std::uint32_t(c.height));  // positive: bottom-up
    EXPECT_EQ(get16(bytes, 26), 1u);
    EXPECT_EQ(get16(bytes, 28), std::uint32_t(c.bitCount));
    // Compression 3 means that channel masks describe the pixels, 0 means plain uncompressed rows.
    EXPECT_EQ(get32(bytes, 30), v5 ? 3u : 0u);
    EXPECT_EQ(get32(bytes, 34), rowBytes * c.height);
    if (v5) {
        // The masks apply to a pixel read as a little-endian number, so they stand for the byte
        // order blue, green, red, alpha.
        EXPECT_EQ(get32(bytes, 54), 0x00FF0000u);
        EXPECT_EQ(get32(bytes, 58), 0x0000FF00u);
        EXPECT_EQ(get32(bytes, 62), 0x000000FFu);
        EXPECT_EQ(get32(bytes, 66), 0xFF000000u);
        EXPECT_EQ(get32(bytes, 70), 0x73524742u);  // 'sRGB'
    }
    // The first stored row is the bottom one, blue first.
    const QRgb bottomLeft = picture.convertToFormat(QImage::Format_ARGB32).pixel(0, c.height - 1);
    // bottomLeft is in straight ARGB, so for the premultiplied case this also shows that the file
    // holds colours not multiplied by alpha.
    EXPECT_EQ(std::uint8_t(bytes[offset]), qBlue(bottomLeft));
    EXPECT_EQ(std::uint8_t(bytes[offset + 2]), qRed(bottomLeft));
    if (v5) {
        EXPECT_EQ(std::uint8_t(bytes[offset + 3]), qAlpha(bottomLeft));
    }
}

// An error made alike by our writer and our reader cancels out in a round trip. Two independent
// decoders, Qt's and ImageMagick's, have to see the same picture.
TEST_P(BmpRoundTripTest, OutsideReadersAgree) {
    const RoundTrip& c = GetParam();
    const QImage picture = makePicture(c.width, c.height, c.format, c.alpha);
    const QString file = path(QStringLiteral("picture.bmp"));
    WriteBmp(picture, file);

    EXPECT_EQ(firstDifference(QImage(file, "BMP"), picture), "") << "Qt's reader";
    // The skip comes after the check with Qt's reader, so that half of the test runs on machines
    // without ImageMagick too.
    if (imageMagick().isEmpty())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    EXPECT_TRUE(imageMagickRgba(file) == rgbaBytes(picture)) << "ImageMagick";
}

INSTANTIATE_TEST_SUITE_P(Pictures, BmpRoundTripTest, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.name); });

// ----------------------------------------------------- other writers' files

struct OtherFile {
    const char* name;
    // Fields a case leaves out keep the defaults of Bitmap. The pixel bytes stand as stored,
    // padding included, with the bottom row first unless the height is negative. Indexed pixels
    // start at the high bits: in palette1_width9 the byte 0xA0 is 10100000, giving white, blue,
    // white and five more blue ones, and 0x80 supplies the ninth pixel, white.
    Bitmap file;
    QImage::Format format;
    std::vector<QRgb> pixels;  // top row first
};

const QRgb kRed = qRgb(255, 0, 0), kGreen = qRgb(0, 255, 0), kBlue = qRgb(0, 0, 255),
           kWhite = qRgb(255, 255, 255), kBlack = qRgb(0, 0, 0);

// Five-bit channels are scaled to the full range: 0x4210 holds 16 of 31 in each, and 16 * 255 / 31
// rounds to 132. In the run-length cases a count and an index form a run, 0 0 ends a row, 0 1 ends
// the picture, 0 2 moves right and up, and 0 with 3 or more starts a literal stretch padded to an
// even length. In rle8_jump, 0 2 1 1 moves from the bottom left to the centre, where one blue
// pixel follows. Pixels that nothing covers take palette entry 0.
const OtherFile kOtherFiles[] = {
    {"bgrx32_top_down_zero_padding_byte",
     {.height = -2,
      .bitCount = 32,
      .pixels = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 1, 2, 3, 0}},
     QImage::Format_RGB32,
     {kRed, kGreen, kBlue, qRgb(3, 2, 1)}},
    {"bgr24_top_down_width1_padded",
     {.width = 1, .height = -2, .pixels = {0, 0, 255, 0, 0, 255, 0, 0}},
     QImage::Format_RGB32,
     {kRed, kGreen}},
    {"bgr24_bottom_up",
     {.pixels = {255, 0, 0, 10, 20, 30, 0, 0, 0, 255, 0, 255, 255, 255, 0, 0}},
     QImage::Format_RGB32,
     {kGreen, kWhite, kBlue, qRgb(30, 20, 10)}},
    {"rgb555_default_masks",
     {.height = -2, .bitCount = 16, .pixels = {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0x10, 0x42}},
     QImage::Format_RGB32,
     {kRed, kGreen, kBlue, qRgb(132, 132, 132)}},
    {"rgb565_masks_after_info_header",
     {.height = -2,
      .bitCount = 16,
      .compression = 3,
      .masks = {0xF800, 0x07E0, 0x001F},
      .pixels = {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF}},
     QImage::Format_RGB32,
     {kRed, kGreen, kBlue, kWhite}},
    {"rgba_byte_order_alpha_bitfields",
     {.height = -1,
      .bitCount = 32,
      .compression = 6,
      .masks = {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000},
      .pixels = {255, 0, 0, 128, 1, 2, 3, 0}},
     QImage::Format_ARGB32,
     {qRgba(255, 0, 0, 128), qRgba(1, 2, 3, 0)}},
    {"v4_bgra_bottom_up",
     {.headerSize = 108,
      .bitCount = 32,
      .compression = 3,
      .masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
      .pixels = {0, 0, 255, 255, 0, 255, 0, 64, 255, 0, 0, 0, 9, 8, 7, 200}},
     QImage::Format_ARGB32,
     {qRgba(0, 0, 255, 0), qRgba(7, 8, 9, 200), kRed, qRgba(0, 255, 0, 64)}},
    {"v5_bgrx_without_alpha_mask",
     {.headerSize = 124,
      .height = -1,
      .bitCount = 32,
      .compression = 3,
      .masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0},
      .pixels = {1, 2, 3, 0, 4, 5, 6, 77}},
     QImage::Format_RGB32,
     {qRgb(3, 2, 1), qRgb(6, 5, 4)}},
    {"palette8_width3_bottom_up",
     {.width = 3,
      .bitCount = 8,
      .palette = {0xFF0000, 0x00FF00, 0x0000FF},
      .colorsUsed = 3,
      .pixels = {2, 1, 0, 0, 0, 0, 1, 0}},
     QImage::Format_RGB32,
     {kRed, kRed, kGreen, kBlue, kGreen, kRed}},
    {"palette4_width3",
     {.width = 3,
      .height = -1,
      .bitCount = 4,
      .palette = {0x000000, 0xFFFFFF, 0x00FF00},
      .colorsUsed = 3,
      .pixels = {0x12, 0x00, 0, 0}},
     QImage::Format_RGB32,
     {kWhite, kGreen, kBlack}},
    {"palette1_width9",
     {.width = 9,
      .height = -1,
      .bitCount = 1,
      .palette = {0x0000FF, 0xFFFFFF},
      .pixels = {0xA0, 0x80, 0, 0}},
     QImage::Format_RGB32,
     {kWhite, kBlue, kWhite, kBlue, kBlue, kBlue, kBlue, kBlue, kWhite}},
    {"rle8_runs_literal_and_short_rows",
     {.width = 4,
      .bitCount = 8,
      .compression = 1,
      .palette = {0xFF0000, 0x00FF00, 0x0000FF},
      .colorsUsed = 3,
      .pixels = {3, 1, 0, 0, 0, 3, 2, 0, 1, 0, 0, 1}},
     QImage::Format_RGB32,
     {kBlue, kRed, kGreen, kRed, kGreen, kGreen, kGreen, kRed}},
    {"rle8_jump",
     {.width = 3,
      .height = 3,
      .bitCount = 8,
      .compression = 1,
      .palette = {0xFF0000, 0x0000FF},
      .colorsUsed = 2,
      .pixels = {0, 2, 1, 1, 1, 1, 0, 1}},
     QImage::Format_RGB32,
     {kRed, kRed, kRed, kRed, kBlue, kRed, kRed, kRed, kRed}},
    {"rle4_literal_and_alternating_runs",
     {.width = 8,
      .height = 1,
      .bitCount = 4,
      .compression = 2,
      .palette = {0x000000, 0xFFFFFF, 0x00FF00},
      .colorsUsed = 3,
      .pixels = {0, 3, 0x21, 0x00, 2, 0x11, 3, 0x20, 0, 1}},
     QImage::Format_RGB32,
     {kGreen, kWhite, kBlack, kWhite, kWhite, kGreen, kBlack, kGreen}},
    {"core_header_palette1",
     {.headerSize = 12,
      .width = 2,
      .height = 1,
      .bitCount = 1,
      .palette = {0xFF0000, 0x00FF00},
      .pixels = {0x40, 0, 0, 0}},
     QImage::Format_RGB32,
     {kRed, kGreen}},
};

class BmpOtherFileTest : public BmpFileTest, public ::testing::WithParamInterface<OtherFile> {};

TEST_P(BmpOtherFileTest, ReadsThePixels) {
    const OtherFile& c = GetParam();
    const QString file = path(QStringLiteral("other.bmp"));
    writeAll(file, built(c.file));
    const QImage image = ReadBmp(file);
    // Shows whether the fourth byte was taken for alpha. In v5_bgrx_without_alpha_mask it is 0 and
    // 77, yet the picture must be RGB32 because the alpha mask is 0.
    EXPECT_EQ(image.format(), c.format);
    // The loops index the expected list by the picture's own size, so a wrong size has to stop the
    // test here.
    ASSERT_EQ(std::size_t(image.width()) * image.height(), c.pixels.size());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            EXPECT_EQ(image.pixel(x, y), c.pixels[std::size_t(y) * image.width() + x])
                << "pixel " << x << "," << y;
}

// ReadsThePixels checks the same cases against known values, so here it is enough that both ways
// of reading agree.
TEST_P(BmpOtherFileTest, ReadsTheSameFromMemory) {
    const QByteArray bytes = built(GetParam().file);
    const QString file = path(QStringLiteral("other.bmp"));
    writeAll(file, bytes);
    const QImage fromFile = ReadBmp(file);
    const QImage fromMemory = ReadBmpData(bytes, file);
    EXPECT_EQ(fromMemory.format(), fromFile.format());
    EXPECT_EQ(firstDifference(fromMemory, fromFile), "");
}

INSTANTIATE_TEST_SUITE_P(Files, BmpOtherFileTest, ::testing::ValuesIn(kOtherFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// ImageMagick makes the files and also supplies the expected pixels, because reducing a picture to
// 16 or 64 colours gives values that cannot be worked out from the source picture.
TEST_F(BmpFileTest, ReadsWhatImageMagickWrites) {
    if (imageMagick().isEmpty())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    const QString source = path(QStringLiteral("source.png"));
    ASSERT_TRUE(makePicture(13, 7, QImage::Format_ARGB32, Alpha::Varying).save(source));
    const struct {
        const char* name;
        QStringList options;
        int bitCount;  // makes sure each kind is what it says
    } kinds[] = {
        {"palette4.bmp", {"-alpha", "off", "-colors", "16", "-type", "palette", "BMP3:"}, 4},
        {"palette8.bmp",
         {"-alpha", "off", "-colors", "64", "-type", "palette", "-compress", "none", "BMP3:"},
         8},
        {"palette8_rle.bmp", {"-alpha", "off", "-colors", "64", "-type", "palette", "BMP3:"}, 8},
        {"rgb24.bmp", {"-alpha", "off", "-type", "truecolor", "BMP3:"}, 24},
        {"bgra32_v5.bmp", {"-type", "truecolormatte", "BMP:"}, 32},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const QString file = path(QString::fromLatin1(kind.name));
        QStringList arguments{source};
        // The last option is an output format prefix and not an argument of its own. It is joined
        // to the path, so that BMP3: and the file name reach convert as one argument.
        arguments += kind.options.mid(0, kind.options.size() - 1);
        arguments += kind.options.last() + file;
        ASSERT_TRUE(runImageMagick(arguments));
        EXPECT_EQ(get16(ReadAll(file), 28), std::uint32_t(kind.bitCount));
        const QByteArray expected = imageMagickRgba(file);
        // An empty result means that convert failed; stopping here keeps that from being reported
        // as a wrong picture.
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_TRUE(rgbaBytes(ReadBmp(file)) == expected);
    }
}

// ---------------------------------------------------------------- failures

struct Corruption {
    const char* name;
    // Receives the bytes of a complete, valid file and may overwrite them or change their number.
    std::function<void(Bytes&)> damage;
};

// The damaged file is 3 by 2 pixels in 24 bits: 54 header bytes and two rows of 9 + 3 bytes, 78 in
// all. Removing one byte takes away only padding, and that must fail too. The offsets are 10 for
// the start of the pixels, 14 for the info header's size, 18 width, 22 height, 26 planes, 28 bits
// per pixel and 30 compression. The height 0x80000000 is the lowest signed 32-bit number, whose
// row count does not fit when negated.
const Corruption kCorruptions[] = {
    {"empty", [](Bytes& b) { b.clear(); }},
    {"not_a_bitmap", [](Bytes& b) { b[0] = 'P'; }},
    {"header_cut_off", [](Bytes& b) { b.resize(30); }},
    {"last_pixel_byte_missing", [](Bytes& b) { b.pop_back(); }},
    {"unknown_header_size", [](Bytes& b) { set32(b, 14, 99); }},
    {"zero_width", [](Bytes& b) { set32(b, 18, 0); }},
    {"lowest_height", [](Bytes& b) { set32(b, 22, 0x80000000u); }},
    {"two_planes", [](Bytes& b) { set16(b, 26, 2); }},
    {"seven_bits", [](Bytes& b) { set16(b, 28, 7); }},
    {"run_length_with_24_bits", [](Bytes& b) { set32(b, 30, 1); }},
    {"masks_with_24_bits", [](Bytes& b) { set32(b, 30, 3); }},
    {"pixel_offset_past_the_end", [](Bytes& b) { set32(b, 10, 1u << 20); }},
    {"pixel_offset_inside_the_header", [](Bytes& b) { set32(b, 10, 20); }},
    // Sizes that would ask for gigabytes must fail before anything is allocated.
    {"huge_size",
     [](Bytes& b) {
         // At 3 bytes a pixel this width alone makes a row of 6,442,450,941 bytes, more than 32
         // bits can count, so a size worked out in 32 bits would wrap around.
         set32(b, 18, 0x7FFFFFFF);
         set32(b, 22, 0x7FFFFFFF);
     }},
};

class BmpCorruptTest : public BmpFileTest, public ::testing::WithParamInterface<Corruption> {
protected:
    // A small bitmap of ours, damaged as the case says, in `file` and returned.
    QByteArray writeDamaged() {
        // Starting from a file that the round trip tests show to be readable leaves the damage as
        // the only reason for a failure.
        WriteBmp(makePicture(3, 2, QImage::Format_RGB32, Alpha::Opaque), file);
        Bytes bytes = bytesOf(ReadAll(file));
        GetParam().damage(bytes);
        writeAll(file, qBytes(bytes));
        return qBytes(bytes);
    }
    // path() uses dir, which belongs to the base class and is therefore constructed before this
    // member.
    const QString file = path(QStringLiteral("damaged.bmp"));
};

TEST_P(BmpCorruptTest, IsAnInvalidPictureNamingTheFile) {
    writeDamaged();
    const CaughtFailure error = FailureOf([&] { ReadBmp(file); });
    EXPECT_EQ(error.failure, PictureFailure::InvalidPicture);
    EXPECT_TRUE(error.description.contains(QDir::toNativeSeparators(file)))
        << error.description.toStdString();
}

// The whole message is compared and not just the kind of failure, so both readers must also find
// the same thing wrong. ReadBmpData is given the file's name for this.
TEST_P(BmpCorruptTest, FailsAlikeFromMemory) {
    const QByteArray bytes = writeDamaged();
    const CaughtFailure fromFile = FailureOf([&] { ReadBmp(file); });
    const CaughtFailure fromMemory = FailureOf([&] { ReadBmpData(bytes, file); });
    EXPECT_EQ(fromMemory.failure, fromFile.failure);
    EXPECT_EQ(fromMemory.description, fromFile.description);
}

INSTANTIATE_TEST_SUITE_P(Damage, BmpCorruptTest, ::testing::ValuesIn(kCorruptions),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BmpFileTest, CorruptPalettesAndMasksAreInvalidPictures) {
    // The first case claims 300 colours where 8 bits can number only 256. Of the mask cases, one
    // has red and green sharing the bits 0x0F00, one has a red mask with a gap in it, and one has
    // no bits at all. The size 8193 by 8192 comes to 67,117,056 pixels, 8,192 more than 64 *
    // 1,048,576, from two bytes of data.
    const Bitmap kBad[] = {
        {.width = 1,
         .height = 1,
         .bitCount = 8,
         .palette = {0},
         .colorsUsed = 300,
         .pixels = {0, 0, 0, 0}},
        // A palette of 256 entries declared, but the pixels start after one.
        {.width = 1, .height = 1, .bitCount = 8, .palette = {0}, .pixels = {0, 0, 0, 0}},
        {.width = 1,
         .height = 1,
         .bitCount = 16,
         .compression = 3,
         .masks = {0xFF00, 0x0FF0, 0x000F},
         .pixels = {0, 0, 0, 0}},
        {.width = 1,
         .height = 1,
         .bitCount = 16,
         .compression = 3,
         .masks = {0xF0F0, 0x0F00, 0x000F},
         .pixels = {0, 0, 0, 0}},
        {.width = 1,
         .height = 1,
         .bitCount = 32,
         .compression = 3,
         .masks = {0, 0, 0},
         .pixels = {0, 0, 0, 0}},
        // Run-length pixels without their end.
        {.width = 2,
         .height = 1,
         .bitCount = 8,
         .compression = 1,
         .palette = {0},
         .colorsUsed = 1,
         .pixels = {3, 0}},
        {.width = 2,
         .height = -1,
         .bitCount = 8,
         .compression = 1,
         .palette = {0},
         .colorsUsed = 1,
         .pixels = {0, 1}},
        // A few bytes claiming more than 64 megapixels of runs.
        {.width = 8193,
         .height = 8192,
         .bitCount = 8,
         .compression = 1,
         .palette = {0},
         .colorsUsed = 1,
         .pixels = {0, 1}},
        // Few enough run-length pixels, but a row wider than a picture can hold.
        {.width = 1 << 27,
         .height = 1,
         .bitCount = 8,
         .compression = 1,
         .palette = {0},
         .colorsUsed = 1,
         .pixels = {0, 1}},
    };
    for (std::size_t i = 0; i < std::size(kBad); ++i) {
        // These cases have no names, so the trace shows the index, which is also the number in the
        // file name.
        SCOPED_TRACE(i);
        const QString file = path(QStringLiteral("bad%1.bmp").arg(i));
        writeAll(file, built(kBad[i]));
        EXPECT_EQ(FailureOf([&] { ReadBmp(file); }).failure, PictureFailure::InvalidPicture);
    }
}

TEST_F(BmpFileTest, FileSystemFailuresNameTheFile) {
    const QString missing = path(QStringLiteral("missing.bmp"));
    // Here the folder itself is absent, which is reported as PathNotFound; an absent file in an
    // existing folder is FileNotFound.
    const QString inMissingFolder = path(QStringLiteral("no such folder/out.bmp"));
    const QImage picture = makePicture(2, 2, QImage::Format_RGB32, Alpha::Opaque);
    const struct {
        const char* name;
        // The actions hold references to the local paths and the picture, so they may only run
        // inside this test.
        std::function<void()> action;
        PictureFailure failure;
        QString file;
    } cases[] = {
        {"read missing file", [&] { ReadBmp(missing); }, PictureFailure::FileNotFound, missing},
        {"read a folder", [&] { ReadBmp(dir.path()); }, PictureFailure::FileAccess, dir.path()},
        {"write into missing folder", [&] { WriteBmp(picture, inMissingFolder); },
         PictureFailure::PathNotFound, inMissingFolder},
        {"write over a folder", [&] { WriteBmp(picture, dir.path()); }, PictureFailure::FileAccess,
         dir.path()},
        {"write no picture", [&] { WriteBmp(QImage(), missing); }, PictureFailure::InvalidPicture,
         missing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CaughtFailure error = FailureOf(c.action);
        EXPECT_EQ(error.failure, c.failure);
        EXPECT_TRUE(error.description.contains(QDir::toNativeSeparators(c.file)))
            << error.description.toStdString();
    }
    // The null picture was to be written to this same path, so this shows that the refused write
    // left no file behind.
    EXPECT_FALSE(QFile::exists(missing));
}

}  // namespace
