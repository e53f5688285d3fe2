/*
 * Tests the path and folder helpers: collapsing doubled separators, finding the desktop, choosing
 * an output folder and checking that a path exists. DesktopOverride stands in for the user's real
 * folders while it is in scope, so it is created before the helper is called in each pass. Files
 * and folders are made in temporary directories.
 */
#include "platform/shell_utils.h"
#include "platform/app_error.h"
#include "tests/support/desktop_override.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>

namespace {

// Standard strings let a failed comparison print readable text.
std::string show(const QString& text) { return text.toStdString(); }

}  // namespace

TEST(ShellUtils, PathCollapseInBothForms) {
    const QChar slash(u'/');
    const QChar backslash(u'\\');
    // Past the start of the path, each pair of separators becomes one in a single pass from the
    // left: three give two, four give two, five give three. The leading run is handled apart and
    // ends up with the length the form asks for, so a lone leading backslash even grows to two.
    const struct {
        const char* path;
        // Only this character is collapsed, so C:/a//b is unchanged in the Windows form.
        QChar separator;
        LeadingSeparators leading;
        const char* collapsed;
    } cases[] = {
        // Linux form: an absolute path keeps one leading separator.
        {"", slash, LeadingSeparators::One, ""},
        {"/", slash, LeadingSeparators::One, "/"},
        {"////", slash, LeadingSeparators::One, "/"},
        {"//a", slash, LeadingSeparators::One, "/a"},
        {"///a//b", slash, LeadingSeparators::One, "/a/b"},
        {"a/b", slash, LeadingSeparators::One, "a/b"},
        {"a//b", slash, LeadingSeparators::One, "a/b"},
        {"a///b", slash, LeadingSeparators::One, "a//b"},  // pairs, one pass
        {"a////b", slash, LeadingSeparators::One, "a//b"},
        {"a/////b", slash, LeadingSeparators::One, "a///b"},
        {"/data//x.psd//", slash, LeadingSeparators::One, "/data/x.psd/"},
        {"a\\\\b", slash, LeadingSeparators::One, "a\\\\b"},  // not a separator here
        // Windows form: a network path keeps two.
        {"", backslash, LeadingSeparators::Two, ""},
        {"\\", backslash, LeadingSeparators::Two, "\\\\"},
        {"\\\\\\\\", backslash, LeadingSeparators::Two, "\\\\"},
        {"\\\\server\\\\share\\a.psd", backslash, LeadingSeparators::Two,
         "\\\\server\\share\\a.psd"},
        {"\\\\\\server\\x", backslash, LeadingSeparators::Two, "\\\\server\\x"},
        {"\\x", backslash, LeadingSeparators::Two, "\\\\x"},
        {"C:\\\\", backslash, LeadingSeparators::Two, "C:\\"},
        {"C:\\a\\\\\\b", backslash, LeadingSeparators::Two, "C:\\a\\\\b"},
        {"C:\\a\\\\\\\\b", backslash, LeadingSeparators::Two, "C:\\a\\\\b"},
        {"C:/a//b", backslash, LeadingSeparators::Two, "C:/a//b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) +
                     (c.separator == slash ? " (Linux form)" : " (Windows form)"));
        EXPECT_EQ(show(PathCollapse(QString::fromUtf8(c.path), c.separator, c.leading)),
                  c.collapsed);
    }
    // The Linux form is the default.
    EXPECT_EQ(show(PathCollapse(QStringLiteral("//a//b"))), "/a/b");
}

TEST(ShellUtils, SpecialFolderBufferAndDesktop) {
    QTemporaryDir scratch;
    // Lengths are set at the edge of the buffer: the scratch path, a slash and 510 less the
    // scratch length make 511 characters, and the NUL makes 512. One more character no longer
    // fits.
    const struct {
        QString desktop;
        bool fits;
    } cases[] = {
        {scratch.path() + QString::fromUtf8("/Schreibtisch \xc3\xbc"), true},
        // With its NUL the path fills the 512-character buffer exactly.
        {scratch.path() + "/" + QString(510 - scratch.path().size(), QLatin1Char('d')), true},
        {scratch.path() + "/" + QString(511 - scratch.path().size(), QLatin1Char('d')), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desktop.size());
        DesktopOverride override(c.desktop);
        const QString buffer = GetSpecialFolderPath(SpecialFolder::Desktop);
        // A path that is too long is not cut short: the buffer comes back empty, and
        // GetDesktopFolder turns that into an error.
        if (!c.fits) {
            EXPECT_TRUE(buffer.isEmpty());
            try {
                GetDesktopFolder();
                ADD_FAILURE() << "no error";
            } catch (const AppError& e) {
                EXPECT_EQ(e.number(), ErrorNumber::InvalidProcedureCall);
            }
            continue;
        }
        // Must hold before the buffer is indexed below.
        ASSERT_EQ(buffer.size(), 512);
        EXPECT_EQ(show(buffer.left(c.desktop.size())), show(c.desktop));
        EXPECT_EQ(buffer[c.desktop.size()], QChar(u'\0'));
        // After the NUL the rest is spaces, 511 less the path length of them. For the longest path
        // that is none.
        EXPECT_EQ(show(buffer.mid(c.desktop.size() + 1)), std::string(511 - c.desktop.size(), ' '));
        // The folder ends before the NUL, without the padding, and gains a closing slash.
        EXPECT_EQ(show(GetDesktopFolder()), show(c.desktop + "/"));
    }
    // An unknown folder number gives an empty result instead of an error.
    EXPECT_TRUE(GetSpecialFolderPath(999).isEmpty());
}

TEST(ShellUtils, DefaultOutputFolderIsTheDesktopWhenItExistsElseHome) {
    QTemporaryDir scratch;
    const QString home = scratch.filePath("home");
    const QString desktop = scratch.filePath(QString::fromUtf8("home/Bureau \xc3\xa9"));
    const struct {
        const char* name;
        bool desktopExists;
        QString expected;
    } cases[] = {
        {"desktop present", true, desktop + "/"},
        {"desktop missing", false, home + "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made in each pass, since the fallback case needs a home without a desktop in it.
        ASSERT_TRUE(QDir().mkpath(home));
        // The first case leaves the desktop folder behind, so the second has to remove it to reach
        // the fallback.
        if (c.desktopExists)
            ASSERT_TRUE(QDir().mkpath(desktop));
        else
            QDir(desktop).removeRecursively();
        DesktopOverride override(desktop, home);
        EXPECT_EQ(show(DefaultOutputFolder()), show(c.expected));
    }
}

TEST(ShellUtils, PathExistsForFilesAndFolders) {
    QTemporaryDir scratch;
    QFile file(scratch.filePath(QString::fromUtf8("\xc3\xbc.psd")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(QDir(scratch.path()).mkdir("folder"));
    // A link whose target is absent: the entry is there, but following it finds nothing, so it
    // counts as missing.
    ASSERT_TRUE(QFile::link(scratch.filePath("nowhere"), scratch.filePath("dangling")));
    // A closing slash on a folder does no harm, and an empty path does not exist.
    const struct {
        QString path;
        bool exists;
    } cases[] = {
        {file.fileName(), true},
        {scratch.filePath("folder"), true},
        {scratch.filePath("folder/"), true},
        {scratch.filePath("missing.psd"), false},
        {scratch.filePath("dangling"), false},
        {QString(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(show(c.path));
        EXPECT_EQ(PathExists(c.path), c.exists);
    }
}
