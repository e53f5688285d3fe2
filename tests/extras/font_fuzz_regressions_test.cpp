// Every input in fuzz/regressions/font/ once made the font fuzzer fail, or walks
// one of the reader's edge cases: read from the file and from memory it must
// give the same tables, and the component must show what the read kept, in the
// normal and the sanitizer builds alike.
#include "extras/font_tables.h"
#include "extras/windows_locale.h"
#include "tests/extras/font_fixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

QStringList regressionInputs() {
    const QDir dir(QStringLiteral(TESSAPLY_SOURCE_DIR "/fuzz/regressions/font"));
    QStringList files;
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
        files += dir.filePath(name);
    return files;
}

TEST(FontFuzzRegressions, FileAndMemoryReadAlikeAndTheComponentShowsIt) {
    const QStringList files = regressionInputs();
    ASSERT_FALSE(files.isEmpty()) << "no inputs in fuzz/regressions/font";
    const std::uint32_t locale = GetSystemDefaultLCID();
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        QFile in(file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        const ExactBytes exact(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));

        FontTables fromFile, fromMemory;
        FontFileSource fileSource(file);
        FontMemorySource memorySource(exact.view());
        const bool fileComplete = ReadFontTables(fileSource, fromFile);
        EXPECT_EQ(ReadFontTables(memorySource, fromMemory), fileComplete);
        EXPECT_TRUE(fromFile == fromMemory);

        CFontPreview font;
        font.setFontFile(file);
        EXPECT_EQ(font.ValidTrueTypeFile(), fromFile.valid);
        const QStringList names = NamesOf(font);
        for (std::uint16_t id = 0; id < 8; ++id)
            EXPECT_EQ(names[id], GetNameString(fromFile, id, locale)) << "name " << id;
        std::printf("%s: %s, %s, family \"%s\"\n", qPrintable(QFileInfo(file).fileName()),
                    fromFile.valid ? "valid" : "not valid", fileComplete ? "read" : "stopped",
                    qPrintable(names[1]));
    }
}

}  // namespace
