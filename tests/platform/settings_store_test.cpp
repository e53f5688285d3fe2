#include "platform/settings_store.h"
#include "platform/app_error.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <string>

namespace {

std::string show(const QString& text) { return text.toStdString(); }

// A store opened on a copy of the file reads what reached the disk, not what
// the writing store keeps in memory. Each copy has a name of its own: the
// settings library keeps files it has read by name, and takes one rewritten
// within the same moment at the same size for unchanged.
QString readFromDisk(const SettingsStore& store, const QString& key, const QString& fallback) {
    static int copies = 0;
    const QString copy = store.fileName() + QStringLiteral(".copy%1").arg(++copies);
    EXPECT_TRUE(QFile::copy(store.fileName(), copy));
    SettingsStore fresh(copy);
    return fresh.read(key, fallback);
}

}  // namespace

TEST(SettingsStore, ValuesRoundTripThroughTheFile) {
    QTemporaryDir dir;
    SettingsStore store(dir.filePath("settings/Velmora.ini"));
    const char* values[] = {
        "psd",
        "",
        "/home/user/Bilder/\xc3\x9c"
        "bersicht \xe6\x97\xa5\xe6\x9c\xac",
        "a, b, c",
        "@Variant(x)",
        "semi;colon # hash = equals",
        "\"quoted\" and back\\slash",
        "  spaced  ",
        "two\r\nlines",
    };
    for (const char* value : values) {
        SCOPED_TRACE(value);
        store.write("Folder", QString::fromUtf8(value));
        EXPECT_EQ(show(store.read("Folder", "default")), value);
        EXPECT_EQ(show(readFromDisk(store, "Folder", "default")), value);
    }
    EXPECT_TRUE(ReadAll(store.fileName()).contains("[Tessaply]"));
}

TEST(SettingsStore, NonAsciiIsStoredAsUtf8Text) {
    QTemporaryDir dir;
    SettingsStore store(dir.filePath("Velmora.ini"));
    store.write("LastFolder", QString::fromUtf8("/data/\xc3\xbc"));
    EXPECT_TRUE(ReadAll(store.fileName()).contains("/data/\xc3\xbc"));
}

TEST(SettingsStore, AbsentReadsTheDefaultEmptyReadsEmpty) {
    QTemporaryDir dir;
    SettingsStore store(dir.filePath("Velmora.ini"));
    EXPECT_EQ(show(store.read("LastFolder", "fallback")), "fallback");
    EXPECT_EQ(show(store.read("Option", 1)), "1");
    EXPECT_EQ(show(store.read("ShowAgain", 0)), "0");
    EXPECT_EQ(show(store.read("Snapshot", true)), "True");

    store.write("LastFolder", "");
    store.write("Option", "");
    EXPECT_TRUE(store.read("LastFolder", "fallback").isEmpty());
    EXPECT_TRUE(store.read("Option", 1).isEmpty());
    EXPECT_TRUE(readFromDisk(store, "LastFolder", "fallback").isEmpty());
    // Keys live in their section, apart from the same names elsewhere.
    EXPECT_EQ(show(store.read("Extension", "psd")), "psd");
}

TEST(SettingsStore, EveryWriteReachesTheFileAtOnce) {
    QTemporaryDir dir;
    SettingsStore store(dir.filePath("Velmora.ini"));
    store.write("Option", "2");
    EXPECT_TRUE(ReadAll(store.fileName()).contains("Option=2"));
    store.write("Option", "3");
    EXPECT_TRUE(ReadAll(store.fileName()).contains("Option=3"));
}

TEST(SettingsStore, FailedWriteRaisesAClearErrorAndLaterWritesRecover) {
    QTemporaryDir dir;
    // A file where the settings folder should be: no process may create the
    // settings file there, root included.
    QFile blocker(dir.filePath("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString path = dir.filePath("blocked/Velmora.ini");
    SettingsStore store(path);
    try {
        store.write("Folder", "/data");
        ADD_FAILURE() << "no error";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), ErrorNumber::PathFileAccessError);
        EXPECT_TRUE(e.description().contains("Folder")) << show(e.description());
        EXPECT_TRUE(e.description().contains(path)) << show(e.description());
    }

    ASSERT_TRUE(QFile::remove(dir.filePath("blocked")));
    EXPECT_NO_THROW(store.write("Folder", "/data/again"));
    EXPECT_EQ(show(readFromDisk(store, "Folder", "")), "/data/again");
}
