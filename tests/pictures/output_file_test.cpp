#include "pictures/output_file.h"

#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Everything in the folder but the names given: what a write left behind.
QStringList leftovers(const QString& folder, const QStringList& expected) {
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                               QDir::NoDotAndDotDot);
    for (const QString& name : expected)
        names.removeAll(name);
    return names;
}

}  // namespace

TEST(OutputFile, WritesANewFileAndRenamesItOverItsTarget) {
    enum class Before { Nothing, File, LinkToOutside, ReadOnlyFile, Folder, MissingFolder };
    const struct {
        const char* name;
        Before before;
        bool commits;
        int error;  // of the open or the commit
    } cases[] = {
        {"new file", Before::Nothing, true, 0},
        {"existing file replaced", Before::File, true, 0},
        {"link replaced, never followed", Before::LinkToOutside, true, 0},
        {"read-only file kept", Before::ReadOnlyFile, false, EACCES},
        {"folder of that name kept", Before::Folder, false, EISDIR},
        {"missing folder", Before::MissingFolder, false, ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString outside = dir.filePath("outside.txt");
        writeFile(outside, "outside");
        const QString folder = dir.filePath("out");
        ASSERT_TRUE(QDir().mkpath(folder));
        QString target = folder + "/layer.bmp";
        switch (c.before) {
        case Before::Nothing:
            break;
        case Before::File:
            writeFile(target, "old");
            break;
        case Before::LinkToOutside:
            ASSERT_TRUE(QFile::link(outside, target));
            break;
        case Before::ReadOnlyFile:
            writeFile(target, "old");
            QFile::setPermissions(target, QFile::ReadOwner);
            break;
        case Before::Folder:
            ASSERT_TRUE(QDir().mkpath(target));
            break;
        case Before::MissingFolder:
            target = folder + "/missing/layer.bmp";
            break;
        }

        OutputFile out(target);
        const bool committed = out.isOpen() && out.write("new", 3) && out.commit();
        EXPECT_EQ(committed, c.commits);
        EXPECT_EQ(out.error(), c.error);
        EXPECT_EQ(ReadAll(outside), QByteArray("outside"));
        if (c.commits) {
            EXPECT_FALSE(QFileInfo(target).isSymLink());
            EXPECT_EQ(ReadAll(target), QByteArray("new"));
        } else if (c.before == Before::ReadOnlyFile) {
            EXPECT_EQ(ReadAll(target), QByteArray("old"));
        }
        EXPECT_EQ(leftovers(folder, {"layer.bmp"}), QStringList());
    }
}

TEST(OutputFile, AnUnfinishedWriteLeavesTheOldFileAndNoPart) {
    QTemporaryDir dir;
    const QString target = dir.filePath("layer.bmp");
    writeFile(target, "old");
    {
        OutputFile out(target);
        ASSERT_TRUE(out.write("half", 4));
        // Dropped without a commit, as a writer that fails halfway does.
    }
    EXPECT_EQ(ReadAll(target), QByteArray("old"));
    EXPECT_EQ(leftovers(dir.path(), {"layer.bmp"}), QStringList());
}

TEST(OutputFile, UniqueFilesAreNewHiddenAndOfTheirOwnName) {
    QTemporaryDir dir;
    int error = 0;
    const QString first = CreateUniqueFile(dir.path(), ".bmp", &error);
    const QString second = CreateUniqueFile(dir.path() + "/", ".bmp", &error);
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(first, second);
    for (const QString& path : {first, second}) {
        const QFileInfo info(path);
        EXPECT_EQ(info.absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
        EXPECT_TRUE(info.fileName().startsWith('.'));
        EXPECT_TRUE(info.fileName().endsWith(".bmp"));
        EXPECT_EQ(info.size(), 0);
    }
    EXPECT_TRUE(CreateUniqueFile(dir.filePath("missing"), ".bmp", &error).isEmpty());
    EXPECT_EQ(error, ENOENT);
}

// Pieces of every size reach the file in order through the one buffer, and
// fields are filled in afterwards wherever their bytes are by then: still in
// the buffer, already in the file, or across the two.
TEST(OutputFile, BufferedPiecesAndLaterFieldsGiveTheBytesWritten) {
    constexpr std::size_t kBuffer = OutputFile::kBufferBytes;
    const struct {
        const char* name;
        std::vector<std::size_t> pieces;  // appended in turn, then claimed stretches
        std::size_t claimed;              // bytes produced in place at the end
        std::vector<std::pair<std::uint64_t, std::size_t>> fields;  // offset, length
    } cases[] = {
        {"small pieces, a field in the buffer", {3, 5, 100}, 0, {{4, 4}}},
        {"a piece larger than the buffer", {10, kBuffer + 7, 20}, 0, {{2, 6}, {kBuffer + 12, 8}}},
        {"a field in the file and one across both",
         {kBuffer - 2, 10, kBuffer / 2},
         0,
         {{0, 4}, {kBuffer - 4, 8}, {kBuffer + 100, 4}}},
        {"bytes produced in place after a nearly full buffer",
         {kBuffer - 3},
         4096,
         {{kBuffer - 5, 10}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString target = dir.filePath("out.bin");
        QByteArray expected;
        OutputFile out(target);
        ASSERT_TRUE(out.isOpen());
        char next = 0;
        const auto pattern = [&](std::size_t size) {
            QByteArray bytes(qsizetype(size), Qt::Uninitialized);
            for (char& b : bytes)
                b = next++;
            return bytes;
        };
        for (const std::size_t size : c.pieces) {
            const QByteArray piece = pattern(size);
            ASSERT_TRUE(out.write(piece.constData(), size_t(piece.size())));
            expected += piece;
        }
        if (c.claimed > 0) {
            unsigned char* space = out.claim(c.claimed);
            ASSERT_NE(space, nullptr);
            ASSERT_GE(out.claimable(), c.claimed);
            const QByteArray piece = pattern(c.claimed);
            std::memcpy(space, piece.constData(), c.claimed);
            out.produced(c.claimed);
            expected += piece;
        }
        EXPECT_EQ(out.size(), std::uint64_t(expected.size()));
        for (const auto& [offset, length] : c.fields) {
            const QByteArray field(qsizetype(length), '\x7f');
            ASSERT_TRUE(out.writeAt(offset, field.constData(), length));
            expected.replace(qsizetype(offset), qsizetype(length), field);
        }
        ASSERT_TRUE(out.commit()) << out.error();
        EXPECT_TRUE(ReadAll(target) == expected);
    }
}

TEST(OutputFile, AFieldPastTheEndIsRefusedAndNothingIsCommitted) {
    QTemporaryDir dir;
    const QString target = dir.filePath("out.bin");
    OutputFile out(target);
    ASSERT_TRUE(out.write("abcd", 4));
    EXPECT_FALSE(out.writeAt(2, "xyz", 3));
    EXPECT_EQ(out.error(), EINVAL);
    EXPECT_FALSE(out.write("e", 1));
    EXPECT_FALSE(out.commit());
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(leftovers(dir.path(), {}), QStringList());
}
