// The font inspector over the font database: adding a face only when it is
// not available, removing it again, the announcements, ignored paths, and the
// system locale's identifier.
#include "extras/windows_locale.h"
#include "tests/extras/font_fixture.h"
#include "tests/support/sfnt_builder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// The font tests load files into CFontPreview and compare what it reports with effects outside the
// object: whether FaceAvailable finds the family and how many changes FontChangeCounter has seen.
// A face that loading added goes away when another path is set or the object is destroyed.
// Availability outlives the object, so a probe face left behind would make a later check that
// expects it absent fail. The locale test stands apart and checks a table against WindowsLocaleId.
TEST(FontPreview, AFaceNotYetAvailableIsAddedWhileHeldAndAnnouncedOnlyWhenAsked) {
    for (const bool broadcast : {true, false}) {
        SCOPED_TRACE(broadcast ? "Broadcast" : "no Broadcast");
        ASSERT_FALSE(FaceAvailable(kProbeFamily));
        FontChangeCounter changes;
        {
            CFontPreview font;
            EXPECT_FALSE(font.Broadcast());
            // Set before the load, because adding the face is what gets announced.
            font.setBroadcast(broadcast);
            font.setFontFile(kProbeFont);
            EXPECT_EQ(font.FontFile(), kProbeFont);
            EXPECT_TRUE(font.ValidTrueTypeFile());
            // Stays false although FaceAvailable is true below: a face that the object itself
            // added does not count as installed.
            EXPECT_FALSE(font.Installed());
            EXPECT_EQ(font.FaceName(), kProbeFamily);
            EXPECT_EQ(font.FamilyName(), kProbeFamily);
            EXPECT_TRUE(FaceAvailable(kProbeFamily));
            EXPECT_EQ(changes.count, broadcast ? 1 : 0);
        }
        EXPECT_FALSE(FaceAvailable(kProbeFamily));
        EXPECT_EQ(changes.count, broadcast ? 2 : 0);
    }
}

TEST(FontPreview, AnotherFileReleasesTheAddedOne) {
    FontChangeCounter changes;
    CFontPreview font;
    font.setBroadcast(true);
    font.setFontFile(kProbeFont);
    ASSERT_TRUE(FaceAvailable(kProbeFamily));
    font.setFontFile(kDejaVuSans);
    EXPECT_FALSE(FaceAvailable(kProbeFamily));
    // One change for adding the probe face and one for releasing it; the second file is already
    // available and adds none.
    EXPECT_EQ(changes.count, 2);
    EXPECT_TRUE(font.Installed());
    EXPECT_EQ(font.FaceName(), "DejaVu Sans");
}

TEST(FontPreview, AnAvailableFaceIsNeitherAddedNorRemoved) {
    FontChangeCounter changes;
    {
        CFontPreview font;
        font.setBroadcast(true);
        font.setFontFile(kDejaVuSans);
        EXPECT_TRUE(font.ValidTrueTypeFile());
        EXPECT_TRUE(font.Installed());
        EXPECT_EQ(font.FaceName(), "DejaVu Sans");
        EXPECT_EQ(font.FamilyName(), "DejaVu Sans");
    }
    EXPECT_EQ(changes.count, 0);
    EXPECT_TRUE(FaceAvailable("DejaVu Sans"));
}

// A folder, a missing path or a pipe is ignored: the previous file and its
// values stay. Letting go of a file the object added comes first all the same.
TEST(FontPreview, PathsThatAreNotFilesAreIgnored) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pipe = dir.filePath("pipe.ttf");
    // Opening a pipe for reading blocks until a writer appears, so code that tried to read this
    // one would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    for (const QString& path : {dir.path(), dir.filePath("missing.ttf"), pipe}) {
        SCOPED_TRACE(path.toStdString());
        CFontPreview installed;
        installed.setFontFile(kDejaVuSans);
        installed.setFontFile(path);
        EXPECT_EQ(installed.FontFile(), kDejaVuSans);
        EXPECT_EQ(installed.FamilyName(), "DejaVu Sans");
        EXPECT_EQ(installed.FaceName(), "DejaVu Sans");
        EXPECT_TRUE(installed.ValidTrueTypeFile());

        CFontPreview added;
        added.setFontFile(kProbeFont);
        ASSERT_TRUE(FaceAvailable(kProbeFamily));
        added.setFontFile(path);
        EXPECT_FALSE(FaceAvailable(kProbeFamily));
        EXPECT_EQ(added.FontFile(), kProbeFont);
        // Releasing the added face empties the name and clears the valid flag, yet FontFile still
        // gives the old path.
        EXPECT_EQ(added.FaceName(), "");
        EXPECT_FALSE(added.ValidTrueTypeFile());
    }
}

// What a file does not hold never comes from the file before it.
TEST(FontPreview, ANewFileStartsFromACleanSlate) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString noHead = dir.filePath("no-head.ttf");
    // 0x21 sets bits 0 and 5, italic and bold, but without a "head" table neither these bits nor
    // the name may be taken over.
    const sfnt::Bytes bytes =
        sfnt::build({sfnt::os2(0x21), sfnt::name({sfnt::windowsName(1, u"Stale")})});
    QFile file(noHead);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    // Closing flushes the buffered bytes, which must be on disk before the font is loaded by path.
    file.close();

    CFontPreview font;
    font.setFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
    ASSERT_TRUE(font.Bold());
    font.setFontFile(noHead);
    EXPECT_EQ(font.FontFile(), noHead);
    EXPECT_FALSE(font.ValidTrueTypeFile());
    EXPECT_FALSE(font.Installed());
    EXPECT_EQ(font.FaceName(), "");
    EXPECT_EQ(NamesOf(font), QStringList(8));
    EXPECT_FALSE(font.Bold());
}

TEST(FontPreview, WindowsLocaleIdentifiers) {
    struct Case {
        const char* locale;
        std::uint32_t id;
    };
    // The low ten bits hold the language and the rest the region: 0x0C07 is language 7 with region
    // 3. A region without its own entry falls back, as de_LU does to 0x0407, and "tlh" gives the
    // same value as "C".
    const Case cases[] = {
        {"C", 0x0409},     {"en_US", 0x0409}, {"en_GB", 0x0809}, {"de_DE", 0x0407},
        {"de_AT", 0x0C07}, {"de_LU", 0x0407}, {"ja_JP", 0x0411}, {"zh_CN", 0x0804},
        {"zh_TW", 0x0404}, {"el_GR", 0x0408}, {"ru_RU", 0x0419}, {"tlh", 0x0409},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowsLocaleId(QLocale(QString::fromLatin1(c.locale))), c.id) << c.locale;
}

}  // namespace
