#include "export/window/file_deletion.h"
#include "export/window/export_run.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {
void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}
}  // namespace

TEST(KillFile, DeletesExactlyTheNamedFileNeverExpandingWildcards) {
    QTemporaryDir dir;
    const QString star = dir.filePath("*.bmp");
    const QString question = dir.filePath("a?.bmp");
    for (const QString& name : {star, question, dir.filePath("ab.bmp"), dir.filePath("c.bmp")})
        touch(name);
    KillFile(star);
    KillFile(question);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
              (QStringList{"ab.bmp", "c.bmp"}));
}

TEST(KillFile, RemovesReadOnlyFilesAndLeavesFoldersAndMissingPathsAlone) {
    QTemporaryDir dir;
    const QString readOnly = dir.filePath("locked.bmp");
    touch(readOnly);
    QFile::setPermissions(readOnly, QFile::ReadOwner);
    KillFile(readOnly);
    EXPECT_FALSE(QFile::exists(readOnly));

    const QString folder = dir.filePath("folder.bmp");
    ASSERT_TRUE(QDir().mkdir(folder));
    KillFile(folder);
    EXPECT_TRUE(QDir(folder).exists());

    KillFile(dir.filePath("missing.bmp"));  // never raises
    EXPECT_FALSE(FsoDeleteFile(dir.filePath("missing.bmp")));
}

TEST(GetFileName, IsTheTextAfterTheLastSeparator) {
    EXPECT_EQ(GetFileName("/in/poster.psd"), QStringLiteral("poster.psd"));
    EXPECT_EQ(GetFileName("poster.psd"), QStringLiteral("poster.psd"));
    EXPECT_EQ(GetFileName("/in/"), QString());
}
