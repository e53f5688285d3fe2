// The table of output formats read back through its lookups: what -f
// takes, the files' extension, the names the help and messages list.
#include "export/output_formats.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <set>

// Names and aliases go into one set, so an alias that repeats another format's name fails as well.
// Each spelling is looked up as written and in capitals. The extension comes from the main name,
// so a format chosen by its alias still gets the main name's ending.
TEST(OutputFormats, EveryNameAndAliasGivesItsFormatWhoseFilesEndInThatName) {
    std::set<QString> taken;
    for (const OutputFormatEntry& entry : kOutputFormats) {
        const QString name = QLatin1String(entry.name);
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(taken.insert(name).second) << "named twice";
        QStringList spellings{name, name.toUpper()};
        if (entry.alias) {
            EXPECT_TRUE(taken.insert(QLatin1String(entry.alias)).second) << "named twice";
            spellings +=
                {QLatin1String(entry.alias), QString(QLatin1String(entry.alias)).toUpper()};
        }
        for (const QString& spelling : spellings)
            EXPECT_EQ(FormatNamed(spelling), entry.format) << spelling.toStdString();
        EXPECT_EQ(NameOf(entry.format).toStdString(), entry.name);
        // -f X writes files ending in .X; an alias, its format's.
        EXPECT_EQ(ExtensionOf(entry.format).toStdString(), '.' + name.toStdString());
    }
    // Near misses show that the whole text must match: a name cut short, one with a letter or a
    // space added, and one with the dot of an extension.
    for (const char* other : {"", "gif", "jp", "pngx", "psd ", ".png"})
        EXPECT_EQ(FormatNamed(QLatin1String(other)), std::nullopt) << other;
    EXPECT_EQ(ExtensionOf(OutputFormat::None).toStdString(), "");
    EXPECT_EQ(NameOf(OutputFormat::None).toStdString(), "");
    EXPECT_FALSE(Takes(OutputFormat::None, EncoderOption::PngLevel));
    EXPECT_FALSE(Takes(OutputFormat::None, EncoderOption::Quality));
}

// Commas separate all but the last two names, which the word joins; a single name stands without
// either.
TEST(OutputFormats, ListsJoinTheLastNameWithItsWord) {
    EXPECT_EQ(FormatNames().toStdString(), "psd, jpg, bmp, png or webp");
    EXPECT_EQ(FormatsTaking(EncoderOption::PngLevel).toStdString(), "PNG");
    EXPECT_EQ(FormatsTaking(EncoderOption::Quality).toStdString(), "JPG and WebP");
}
