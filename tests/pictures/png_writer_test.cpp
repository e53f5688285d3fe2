#include "pictures/png_writer.h"

#include "pictures/output_file.h"
#include "pictures/pixel_workers.h"
#include "pictures/scale.h"
#include "tests/support/visible_pixels.h"

#include "tests/pictures/picture_failures.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include <zlib.h>

namespace {

// A picture with every kind of alpha: opaque, soft, and fully transparent
// pixels that still carry a colour.
QImage softPicture(QImage::Format format) {
    QImage straight(7, 5, QImage::Format_RGBA8888);
    for (int y = 0; y < straight.height(); ++y)
        for (int x = 0; x < straight.width(); ++x)
            straight.setPixelColor(x, y, QColor(x * 36, y * 60, 200, (x * 40 + y * 13) % 256));
    return straight.convertToFormat(format);
}

QImage readBack(const QString& path) {
    QImageReader reader(path, "png");
    return reader.read().convertToFormat(QImage::Format_RGBA8888);
}

// The bytes of a PNG file's IDAT chunks.
std::size_t DeflatedBytes(const QByteArray& file) {
    std::size_t total = 0;
    for (qsizetype at = 8; at + 8 <= file.size();) {
        const auto* head = reinterpret_cast<const std::uint8_t*>(file.constData() + at);
        const std::size_t length = std::size_t(head[0]) << 24 | std::size_t(head[1]) << 16 |
                                   std::size_t(head[2]) << 8 | head[3];
        if (file.mid(at + 4, 4) == "IDAT")
            total += length;
        at += qsizetype(length) + 12;
    }
    return total;
}

int PaethOf(int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// What the usual tools make of an RGBA picture at their default: each row
// with the one of the five filters whose bytes lie nearest 0 in sum,
// deflated by zlib at level 6. Returns the zlib stream's size.
std::size_t UsualToolsDeflatedBytes(const QImage& picture) {
    const int rowBytes = picture.width() * 4;
    const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(rowBytes), 0);
    std::vector<std::uint8_t> rows, candidate(static_cast<std::size_t>(rowBytes));
    for (int y = 0; y < picture.height(); ++y) {
        const uchar* row = picture.constScanLine(y);
        const uchar* prior = y > 0 ? picture.constScanLine(y - 1) : zeros.data();
        std::vector<std::uint8_t> best;
        long bestSum = -1;
        for (int kind = 0; kind < 5; ++kind) {
            long sum = 0;
            for (int i = 0; i < rowBytes; ++i) {
                const int a = i >= 4 ? row[i - 4] : 0, b = prior[i], c = i >= 4 ? prior[i - 4] : 0;
                const int predicted[5] = {0, a, b, (a + b) / 2, PaethOf(a, b, c)};
                candidate[std::size_t(i)] = std::uint8_t(row[i] - predicted[kind]);
                sum += std::abs(int(std::int8_t(candidate[std::size_t(i)])));
            }
            if (bestSum < 0 || sum < bestSum) {
                bestSum = sum;
                best = candidate;
                best.insert(best.begin(), std::uint8_t(kind));
            }
        }
        rows.insert(rows.end(), best.begin(), best.end());
    }
    uLongf size = compressBound(uLong(rows.size()));
    std::vector<Bytef> deflated(size);
    EXPECT_EQ(compress2(deflated.data(), &size, rows.data(), uLong(rows.size()), 6), Z_OK);
    return size;
}

}  // namespace

// Stored files hold every pixel as it is; deflated ones every pixel that can
// be seen, and black where nothing can.
TEST(PngFile, EveryLevelAndPictureFormatReadsBackAsTheSameStraightRgba) {
    const QImage::Format formats[] = {QImage::Format_RGBA8888, QImage::Format_ARGB32,
                                      QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32,
                                      QImage::Format_Grayscale8};
    QTemporaryDir dir;
    for (const int level : {kPngStoredLevel, 1, kPngDefaultLevel, kPngBestLevel}) {
        for (const QImage::Format format : formats) {
            SCOPED_TRACE(testing::Message() << "level " << level << ", format " << int(format));
            const QImage picture = softPicture(format);
            const QString path = dir.filePath("layer.png");
            WritePng(picture, path, level);
            const QByteArray bytes = ReadAll(path);
            ASSERT_GT(bytes.size(), 26);
            EXPECT_EQ(bytes.at(24), 8);  // bit depth
            EXPECT_EQ(bytes.at(25), 6);  // colour type: RGB with alpha
            const QImage expected = picture.convertToFormat(QImage::Format_RGBA8888);
            if (level == kPngStoredLevel)
                EXPECT_EQ(readBack(path), expected);
            else
                EXPECT_EQ(readBack(path), VisiblePixels(expected));
        }
    }
}

// Pictures of many strips, each deflated on its own: the stream they make
// decodes whole and is the same for any number of threads.
TEST(PngFile, StripsJoinIntoOneStreamWhateverTheThreads) {
    const struct {
        const char* name;
        int width, height;
    } sizes[] = {
        {"narrow and tall", 61, 9000},
        {"wide", 5000, 97},
        {"one row wider than a strip", 70000, 3},
    };
    QTemporaryDir dir;
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.name);
        QImage picture(size.width, size.height, QImage::Format_RGBA8888);
        std::uint32_t seed = 12345;
        for (int y = 0; y < picture.height(); ++y) {
            uchar* row = picture.scanLine(y);
            for (int x = 0; x < picture.width() * 4; ++x) {
                seed = seed * 1103515245u + 12345u;
                // Noise in some stretches, flat colour in others.
                row[x] = (y / 100 + x / 4096) % 2 ? uchar(seed >> 24) : uchar(x % 4 * 60);
            }
        }
        for (const PngRowFilters filters :
             {PngRowFilters::RowByRow, PngRowFilters::WeighedAgainstUp}) {
            const QString alone = dir.filePath("alone.png");
            const QString shared = dir.filePath("shared.png");
            PixelWorkers workers(3);
            for (const auto& [path, threads] :
                 {std::pair{alone, (PixelWorkers*)nullptr}, std::pair{shared, &workers}})
                WriteWholeFile(path, [&](OutputFile& out) {
                    WritePngTo(*RowsOf(picture), out, path, kPngDefaultLevel, threads, nullptr,
                               filters);
                });
            EXPECT_TRUE(ReadAll(alone) == ReadAll(shared));
            EXPECT_EQ(readBack(alone), VisiblePixels(picture));
        }
    }
}

TEST(PngFile, FailuresNameTheFileAndLeaveWhatWasThere) {
    QTemporaryDir dir;
    const QString blocker = dir.filePath("a-file");
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("kept");
    }
    const QString readOnly = dir.filePath("read-only.png");
    {
        QFile file(readOnly);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ReadGroup));
    const struct {
        const char* name;
        QImage picture;
        QString path;
        PictureFailure failure;
        QString text;
    } cases[] = {
        {"no picture", QImage(), dir.filePath("none.png"), PictureFailure::InvalidPicture,
         "there is no picture to write"},
        {"a missing folder", softPicture(QImage::Format_RGBA8888), dir.filePath("no/such.png"),
         PictureFailure::PathNotFound, "Path not found"},
        {"below a regular file", softPicture(QImage::Format_RGBA8888), blocker + "/layer.png",
         PictureFailure::PathNotFound, "Path not found"},
        {"a read-only file", softPicture(QImage::Format_RGBA8888), readOnly,
         PictureFailure::PermissionDenied, "Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CaughtFailure error = FailureOf([&] { WritePng(c.picture, c.path); });
        EXPECT_EQ(error.failure, c.failure);
        EXPECT_TRUE(error.description.contains(c.text)) << error.description.toStdString();
        EXPECT_TRUE(error.description.contains(c.path)) << error.description.toStdString();
    }
    EXPECT_EQ(ReadAll(readOnly), QByteArray("old"));
    EXPECT_EQ(ReadAll(blocker), QByteArray("kept"));
    EXPECT_FALSE(QFile::exists(dir.filePath("none.png")));
    // Nothing half-written is left beside the targets.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// An enlarged flat panel: each row holds only a handful of colours, but every
// row is its neighbour above plus a little. Kept unfiltered for their few
// colours, such rows deflate several times worse than the differences a filter
// leaves: the file must come out well under plain deflate of the rows as they are.
TEST(PngFile, SmoothRowsOfFewColoursAreFiltered) {
    constexpr int kWidth = 600, kHeight = 300;
    QImage picture(kWidth, kHeight, QImage::Format_RGBA8888);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int run = x / 75;  // eight runs of one colour each
            picture.setPixelColor(x, y, QColor((run * 30 + y / 2) % 256, run * 17, 90 + run, 255));
        }
    std::vector<std::uint8_t> unfiltered;
    for (int y = 0; y < kHeight; ++y) {
        unfiltered.push_back(0);
        unfiltered.insert(unfiltered.end(), picture.constScanLine(y),
                          picture.constScanLine(y) + std::size_t(kWidth) * 4);
    }
    uLongf unfilteredBytes = compressBound(uLong(unfiltered.size()));
    std::vector<Bytef> deflated(unfilteredBytes);
    ASSERT_EQ(compress2(deflated.data(), &unfilteredBytes, unfiltered.data(),
                        uLong(unfiltered.size()), 6),
              Z_OK);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("panel.png"));
    WritePng(picture, path);
    EXPECT_EQ(readBack(path), picture);
    EXPECT_LT(QFileInfo(path).size(), qint64(unfilteredBytes) / 2);
}

// An enlarged photograph deflates no larger than the usual tools make it.
// Judged by the sum of differences alone, its rows would each get the filter
// that leaves the smallest numbers and come out some percent larger: the
// rows of an enlargement repeat along their differences from the row above.
TEST(PngFile, AnEnlargedPictureIsNoLargerThanTheUsualToolsMakeIt) {
    QImage small(160, 120, QImage::Format_RGBA8888);
    std::uint32_t seed = 99;
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x) {
            seed = seed * 1103515245u + 12345u;
            const int grain = int(seed >> 27);  // a little noise on a smooth gradient
            small.setPixel(
                x, y, qRgb((x + grain) % 256, (y * 2 + grain) % 256, (x + y + grain * 3) % 256));
        }
    const QImage enlarged = ReadWhole(*ScaledRows(RowsOf(small), QPoint(0, 0), 2.0));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("enlarged.png"));
    WriteWholeFile(path, [&](OutputFile& out) {
        WritePngTo(*RowsOf(enlarged), out, path, kPngDefaultLevel, nullptr, nullptr,
                   PngRowFilters::WeighedAgainstUp);
    });
    EXPECT_EQ(readBack(path), enlarged);
    EXPECT_LE(DeflatedBytes(ReadAll(path)), UsualToolsDeflatedBytes(enlarged));
}
