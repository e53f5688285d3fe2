#include "pictures/png_writer.h"

#include "tests/pictures/picture_failures.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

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

}  // namespace

TEST(PngFile, EveryLevelAndPictureFormatReadsBackAsTheSameStraightRgba) {
    const QImage::Format formats[] = {QImage::Format_RGBA8888, QImage::Format_ARGB32,
                                      QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32,
                                      QImage::Format_Grayscale8};
    QTemporaryDir dir;
    for (const int level : {kPngStoredLevel, 1, kPngBestLevel}) {
        for (const QImage::Format format : formats) {
            SCOPED_TRACE(testing::Message() << "level " << level << ", format " << int(format));
            const QImage picture = softPicture(format);
            const QString path = dir.filePath("layer.png");
            WritePng(picture, path, level);
            const QByteArray bytes = ReadAll(path);
            ASSERT_GT(bytes.size(), 26);
            EXPECT_EQ(bytes.at(24), 8);  // bit depth
            EXPECT_EQ(bytes.at(25), 6);  // colour type: RGB with alpha
            EXPECT_EQ(readBack(path), picture.convertToFormat(QImage::Format_RGBA8888));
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
