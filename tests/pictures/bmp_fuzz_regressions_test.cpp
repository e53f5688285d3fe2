// Every input in fuzz/regressions/bmp/ once made the BMP reader fail, or walks one
// of its edge cases: read from the file and from memory, each must give the same
// picture or the same PictureError, in the normal and the sanitizer builds alike.
#include "pictures/bmp_reader.h"
#include "pictures/picture_error.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <optional>

namespace {

// A picture or an error: what the reader made of one input.
struct Outcome {
    QImage picture;
    std::optional<PictureError> error;
};

template <class Read>
Outcome outcomeOf(Read read) {
    try {
        return {read(), std::nullopt};
    } catch (const PictureError& e) {
        return {QImage(), e};
    }
}

QStringList regressionInputs() {
    const QDir dir(QStringLiteral(TESSAPLY_SOURCE_DIR "/fuzz/regressions/bmp"));
    QStringList files;
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
        files += dir.filePath(name);
    return files;
}

TEST(BmpFuzzRegressions, EveryInputGivesAPictureOrAnErrorAlikeFromFileAndMemory) {
    const QStringList files = regressionInputs();
    ASSERT_FALSE(files.isEmpty()) << "no inputs in fuzz/regressions/bmp";
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        QFile in(file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        // Any other exception or a crash fails here; the sanitizers catch bad memory use.
        const Outcome fromFile = outcomeOf([&] { return ReadBmp(file); });
        const Outcome fromMemory = outcomeOf([&] { return ReadBmpData(bytes, file); });
        if (fromFile.error) {
            EXPECT_TRUE(fromFile.error->description().contains(QDir::toNativeSeparators(file)))
                << fromFile.error->description().toStdString();
            ASSERT_TRUE(fromMemory.error) << "read from memory without an error";
            EXPECT_EQ(fromMemory.error->failure(), fromFile.error->failure());
            EXPECT_EQ(fromMemory.error->description(), fromFile.error->description());
        } else {
            EXPECT_FALSE(fromFile.picture.isNull());
            ASSERT_FALSE(fromMemory.error) << fromMemory.error->description().toStdString();
            EXPECT_TRUE(fromMemory.picture == fromFile.picture);
        }
        std::printf("%s: %s\n", qPrintable(QFileInfo(file).fileName()),
                    fromFile.error ? qPrintable(fromFile.error->description()) : "read");
    }
}

}  // namespace
