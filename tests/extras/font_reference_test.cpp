// The font inspector against fontTools: every TrueType file of the Debian font
// packages the set-up installs, and our test font, must give the same names 0
// to 7 under the same choice and the same OS/2 style bits.
#include "extras/windows_locale.h"
#include "tests/extras/font_fixture.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <cstdio>

namespace {

// Compares CFontPreview with a Python script that reads the same font files. The package manager
// lists the files, one script run returns a JSON object keyed by path, and each file is then
// loaded into a fresh CFontPreview and checked against its entry. Both helper programs go through
// run, which records a failure and returns no output if one goes wrong.
const QStringList kFontPackages = {QStringLiteral("fonts-dejavu-core"),
                                   QStringLiteral("fonts-liberation2")};

// A program that cannot start, takes over two minutes, crashes or exits non-zero adds a test
// failure but does not stop the test; callers must cope with the empty result.
QByteArray run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString()
                      << " failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return process.readAllStandardOutput();
}

// The package listing also names folders and other files, and ends in a line break that splits off
// an empty piece; the suffix check drops them all.
QStringList trueTypeFilesOf(const QString& package) {
    QStringList files;
    for (const QByteArray& line :
         run(QStringLiteral("dpkg-query"), {QStringLiteral("-L"), package}).split('\n'))
        if (line.endsWith(".ttf"))
            files += QString::fromUtf8(line);
    return files;
}

TEST(FontReference, NamesAndStyleBitsMatchFontTools) {
    QStringList files{kProbeFont};
    for (const QString& package : kFontPackages) {
        const QStringList packaged = trueTypeFilesOf(package);
        EXPECT_FALSE(packaged.isEmpty()) << package.toStdString() << " has no TrueType files";
        files += packaged;
    }
    // Names are chosen by language, so the script needs the system's locale to make the same
    // choice.
    const std::uint32_t locale = GetSystemDefaultLCID();
    const QByteArray json =
        run(QStringLiteral("/usr/bin/python3"),
            QStringList{QStringLiteral(TESSAPLY_SOURCE_DIR "/tests/extras/font_reference.py"),
                        QString::number(locale)} +
                files);
    const QJsonObject reference = QJsonDocument::fromJson(json).object();
    // Output that is not JSON parses to an empty object and stops here. Keys are unique, so a path
    // listed twice would also make the sizes differ.
    ASSERT_EQ(reference.size(), files.size());

    int matched = 0;
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const QJsonObject expected = reference.value(file).toObject();
        CFontPreview font;
        font.setFontFile(file);
        EXPECT_TRUE(font.ValidTrueTypeFile());
        const QStringList names = NamesOf(font);
        bool same = true;
        for (int id = 0; id < 8; ++id) {
            // An entry the script left out reads as an empty string, which matches a name the font
            // lacks.
            const QString want = expected["names"][QString::number(id)].toString();
            EXPECT_EQ(names[id], want) << "name " << id;
            same = same && names[id] == want;
        }
        const std::pair<bool, const char*> bits[] = {{font.Bold(), "bold"},
                                                     {font.Italic(), "italic"},
                                                     {font.Underlined(), "underlined"},
                                                     {font.StrikeOut(), "strikeOut"}};
        for (const auto& [value, key] : bits) {
            EXPECT_EQ(value, expected[QLatin1String(key)].toBool()) << key;
            same = same && value == expected[QLatin1String(key)].toBool();
        }
        // Adds 1 when all eight names and four bits agree; the count is just for the printed
        // summary.
        matched += same;
    }
    std::printf("fontTools comparison: %d of %lld font files matched (locale 0x%04X)\n", matched,
                static_cast<long long>(files.size()), locale);
}

}  // namespace
