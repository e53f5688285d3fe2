// Writers fed a band of rows at a time write the bytes they write for the
// same picture held whole.
#include "pictures/bmp_reader.h"
#include "pictures/bmp_writer.h"
#include "pictures/jpeg_encoder.h"
#include "pictures/output_file.h"
#include "pictures/picture_rows.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdint>

namespace {

// Fills the picture with pseudo-random bytes from a generator seeded by the size alone, so a given
// size yields the same colours on each run.
QImage picture(int width, int height, bool opaque) {
    QImage image(width, height, QImage::Format_RGBA8888);
    std::uint32_t seed = std::uint32_t(width * 31 + height);
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < width * 4; ++x) {
            seed = seed * 1103515245u + 12345u;
            // The top byte is used because the low bits of such a generator repeat after short
            // periods.
            row[x] = uchar(seed >> 24);
            if (x % 4 == 3 && opaque)
                row[x] = 255;
        }
    }
    return image;
}

// The bytes are read back at once, so the next call can reuse the same path.
QByteArray written(const QString& path, const std::function<void(OutputFile&)>& write) {
    WriteWholeFile(path, write);
    return ReadAll(path);
}

}  // namespace

// The 67 pixel wide case needs row padding in 24 bits: 201 bytes become 204.
TEST(BandWriters, BandsGiveTheBytesOfTheWholePicture) {
    const struct {
        const char* name;
        QImage image;
    } cases[] = {
        {"opaque, rows padded", picture(67, 150, true)},
        {"transparent", picture(64, 130, false)},
        {"one row", picture(300, 1, false)},
        {"one column", picture(1, 90, true)},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("out");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage& image = c.image;
        // A source can be called again for a new pass over the rows, while the JPEG writer below
        // is handed a single set of rows.
        const PictureSource source = [&] { return RowsOf(image); };
        const QByteArray wholeBmp =
            written(path, [&](OutputFile& out) { WriteBmpTo(image, out, path); });
        EXPECT_TRUE(written(path, [&](OutputFile& out) { WriteBmpTo(source, out, path); }) ==
                    wholeBmp);
        // This reads the file left by the banded write, the last one to this path. Equal bytes
        // alone would not show an error common to both ways of writing.
        EXPECT_EQ(ReadBmp(path).convertToFormat(QImage::Format_RGBA8888), image);
        for (const int quality : {100, 75}) {
            const QByteArray wholeJpeg =
                written(path, [&](OutputFile& out) { WriteJpegTo(image, out, path, quality); });
            EXPECT_TRUE(written(path,
                                [&](OutputFile& out) {
                                    WriteJpegTo(*RowsOf(image), out, path, quality);
                                }) == wholeJpeg)
                << "quality " << quality;
        }
    }
}
