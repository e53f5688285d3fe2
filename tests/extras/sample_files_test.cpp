// The sample list: its scramble, its way through the settings file, and the
// button that loads the samples into the job list.
#include "extras/sample_files.h"
#include "app/main_window.h"
#include "app/window_sample_files_host.h"
#include "extras/sample_files_host.h"
#include "joblist/job_list.h"
#include "platform/app_error.h"
#include "platform/file_listing.h"
#include "platform/settings_store.h"
#include "tests/support/app_errors.h"
#include "tests/support/test_window.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>

namespace {

const QString kQuestion = QStringLiteral(
    "Would you like this software to open the folder where these sample files are stored (so "
    "that you can view them before working with them)?");

// Each code is narrowed to one raw byte, so 128 to 255 work as well as ASCII, and a 0 is kept as a
// byte instead of ending the text as it would in a literal.
QByteArray bytes(std::initializer_list<int> codes) {
    QByteArray out;
    for (int c : codes)
        out.append(char(c));
    return out;
}

// Creates the file empty. A failed ASSERT returns only from this helper, not from the test that
// called it, so the caller runs on with the failure recorded.
void touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

// An application folder of its own with the given files in Samples/.
struct AppFolder {
    // The member dir is set up before this body runs, so samplesFolder() is already valid here.
    // EXPECT is used because an ASSERT needs a plain return, which a constructor does not allow.
    explicit AppFolder(const QStringList& samples) {
        EXPECT_TRUE(QDir(dir.path()).mkpath("Samples"));
        for (const QString& name : samples)
            touch(samplesFolder() + name);
    }
    QString path() const { return dir.path(); }
    // The trailing slash matters: callers append bare names to it, and the folder's URL is
    // compared with it included.
    QString samplesFolder() const { return dir.path() + "/Samples/"; }
    // Deletes the folder with all its files when the AppFolder goes, so it has to live as long as
    // the window or host that works on it.
    QTemporaryDir dir;
};

// An empty text is handled apart because splitting it would give a list with one empty entry, not
// an empty list.
QStringList recordedSamples(SettingsStore& settings) {
    const QString joined = UnscrambledSampleList(settings.read("Snapshot"));
    return joined.isEmpty() ? QStringList() : joined.split('|');
}

}  // namespace

// The sum of text byte and key byte stays as it is up to 255 and loses 255 above that: 200 + 100 =
// 300 becomes 45, while 155 + 100 = 255 stays.
TEST(SampleFiles, ScrambleShiftsByTheRepeatingKeyAndWrapsBy255) {
    const struct {
        const char* what;
        QByteArray text, key, scrambled;
    } cases[] = {
        {"200 under 100 passes 255 and loses 255", bytes({200}), "d", bytes({45})},
        {"a sum of exactly 255 stays", bytes({155}), "d", bytes({255})},
        {"the key starts again after its last byte", bytes({1, 1, 1, 1, 1}), "ab",
         bytes({98, 99, 98, 99, 98})},
        {"the highest code under the highest key", bytes({255}), bytes({255}), bytes({255})},
        {"ASCII under the sample key", "/a", kSampleKey.toByteArray(), bytes({47 + 113, 97 + 117})},
        {"nothing", "", "quorvane", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ScrambleText(c.text, c.key), c.scrambled);
        // The way back subtracts the key and adds 255 when nothing positive is left: 45 - 100 =
        // -55 becomes 200, and 255 - 255 = 0 becomes 255.
        EXPECT_EQ(UnscrambleText(c.scrambled, c.key), c.text);
    }
    // Every byte but 0 comes back, at every key position; 0 comes back as 255.
    QByteArray all;
    // Round r starts at byte 255 * r, and 255 leaves 7 when divided by 8. With a key of eight
    // bytes each round therefore begins at another key position, and eight rounds bring each code
    // under each key byte.
    for (int round = 0; round < 8; ++round)
        for (int code = 1; code <= 255; ++code)
            all.append(char(code));
    const QByteArray scrambled = ScrambleText(all, kSampleKey);
    // Codes from 1 up and key bytes from 1 up give sums of 2 to 510, which end between 1 and 255
    // after the wrap, so a zero byte cannot arise.
    EXPECT_FALSE(scrambled.contains('\0'));
    EXPECT_EQ(UnscrambleText(scrambled, kSampleKey), all);
    // 0 + 100 is stored as 100, just as 255 + 100 - 255 is, so the way back cannot tell the two
    // apart and settles on 255.
    EXPECT_EQ(UnscrambleText(ScrambleText(bytes({0}), "d"), "d"), bytes({255}));

    // An empty key has no byte to shift by, so both directions must raise an error as soon as
    // there is text to work on.
    EXPECT_EQ(ErrorOf([] { ScrambleText("x", ""); }).number, ErrorNumber::InvalidProcedureCall);
    EXPECT_EQ(ErrorOf([] { UnscrambleText("x", ""); }).number, ErrorNumber::InvalidProcedureCall);
}

TEST(SampleFiles, ScrambleYieldsOncePerByte) {
    int yields = 0;
    // Nine ASCII characters and an é of two UTF-8 bytes make 11, which shows that bytes are
    // counted and not characters.
    ScrambleText("/Samples/é", kSampleKey, [&] { ++yields; });
    EXPECT_EQ(yields, 11);
    yields = 0;
    UnscrambleText("abc", kSampleKey, [&] { ++yields; });
    EXPECT_EQ(yields, 3);
}

// What one store writes, a fresh store reading the same file gets back exactly.
TEST(SampleFiles, StoredListsComeBackExactlyThroughTheSettingsFile) {
    // The two orders give each code a different follower, n + 1 in one and n - 1 in the other, so
    // an escape that runs into the next character shows up in at least one more combination.
    QString everyCode, everyCodeBackwards;
    for (int code = 1; code <= 255; ++code) {
        everyCode += QChar(code);
        everyCodeBackwards.prepend(QChar(code));
    }
    // In Qt's INI format a leading @ marks typed values, and quotes, commas, semicolons and
    // backslashes have a meaning of their own; all must come back as plain text. The literal with
    // the controls is cut into pieces because a C++ hex escape swallows every hex digit that
    // follows it.
    const QString storedForms[] = {
        everyCode,
        everyCodeBackwards,
        QStringLiteral("  spaces around  "),
        QStringLiteral("@at the start"),
        QStringLiteral("@@ByteArray(x)"),
        QStringLiteral("\x01"
                       "0\x0a"
                       "f\x1f"
                       "9\x7f"
                       "A"),  // controls before hex digits
        QStringLiteral("a;b,c=d\"e\\f#g"),
        QString(),
    };
    QTemporaryDir dir;
    const QString file = dir.filePath("Velmora.ini");
    for (const QString& stored : storedForms) {
        SCOPED_TRACE(stored.toStdString());
        // The writing store is a temporary that is gone at the end of this statement, so the next
        // line reads from the file and not from its memory.
        SettingsStore(file).write("Snapshot", stored);
        // The default "absent" tells a stored empty text from an entry that was never written.
        EXPECT_EQ(SettingsStore(file).read("Snapshot", "absent"), stored);
    }

    // Paths as they are stored: valid UTF-8 without "|", also beyond U+00FF.
    const QStringList paths = {
        "/opt/tessaply/Samples/Poster.psd",
        "/home/zoë/Programme/Tessaply/Samples/Caf\u00e9 Menu.psd",
        "/srv/\u65e5\u672c\u8a9e/\u30b5\u30f3\u30d7\u30eb.psd",
        "/tmp/\U0001F3A8 art/\u0416\u0443\u043a.psd",
        "/odd/;,=\"\\#@ []{}$`'!&.psd",
        "/odd/tab\there/line\nbreak/\x7f.psd",
        "@/not even absolute.psd",
    };
    // Gathers over all rounds whether a stored character fell into 1 to 31 or 127 to 159. A UTF-8
    // byte of 165 under a key byte of 113, for example, gives 278 - 255 = 23.
    bool controlCodes = false;
    // The last round stores all the paths joined by the separator, the form in which a real list
    // is kept.
    for (const QString& path : paths + QStringList{paths.join('|')}) {
        SCOPED_TRACE(path.toStdString());
        const QString stored = ScrambledSampleList(path);
        for (QChar c : stored)
            controlCodes |= c.unicode() < 32 || (c.unicode() >= 127 && c.unicode() < 160);
        SettingsStore(file).write("Snapshot", stored);
        EXPECT_EQ(UnscrambledSampleList(SettingsStore(file).read("Snapshot")), path);
    }
    // The paths above do scramble to control codes, which the file must keep.
    EXPECT_TRUE(controlCodes);
}

TEST(SampleFiles, BuildSampleListRecordsTheSamplesFolderInListingOrder) {
    AppFolder app(
        {"Poster.psd", "notes.txt", ".hidden.psd", "Caf\u00e9 \u65e5\u672c.psd", "split|name.psd"});
    ASSERT_TRUE(QDir(app.samplesFolder()).mkdir("Sub"));
    touch(app.samplesFolder() + "Sub/inner.psd");
    TestWindow t(app.path());
    BuildSampleList(t.form->sampleFilesHost());

    // Files only, each under its full path, in the order the folder lists them;
    // a name holding the separator cannot be recorded.
    QStringList expected;
    // The order of a folder listing depends on the file system, so the expected list is taken from
    // the same listing instead of being written down.
    for (const QString& name : ListFiles(app.samplesFolder(), "*.*"))
        if (!name.contains('|'))
            expected << app.samplesFolder() + name;
    // Five files less the one with the separator in its name leave four. The hidden file and the
    // text file count; Sub and the file inside it do not.
    ASSERT_EQ(expected.size(), 4);
    EXPECT_EQ(recordedSamples(*t.settings), expected);
    EXPECT_EQ(UnscrambledSampleList(t.settings->read("Snapshot")), expected.join('|'));
}

TEST(SampleFiles, NoSamplesAreRecordedAsAnEmptyText) {
    for (bool folderExists : {false, true}) {
        SCOPED_TRACE(folderExists ? "empty Samples folder" : "no Samples folder");
        QTemporaryDir app;
        if (folderExists) {
            ASSERT_TRUE(QDir(app.path()).mkdir("Samples"));
        }
        TestWindow t(app.path());
        BuildSampleList(t.form->sampleFilesHost());
        // Reading back an empty text and not "absent" proves that the entry is written even when
        // there is nothing to record.
        EXPECT_EQ(t.settings->read("Snapshot", "absent"), QString());
    }
}

TEST(SampleFiles, RecordedPathsSurviveASecondStartExactly) {
    const QStringList names = {"Caf\u00e9.psd", "\u65e5\u672c \U0001F3A8.psd", "a;b=c,d.psd",
                               "\u00ff\u00fe\u00e0.psd", " lead.psd"};
    AppFolder app(names);
    QString settingsFile;
    {
        TestWindow first(app.path());
        BuildSampleList(first.form->sampleFilesHost());
        settingsFile = first.settingsFile();
        // The copy is taken while the first window still lives, so the second start does not
        // depend on what becomes of that window's own file.
        QFile::copy(settingsFile, app.dir.filePath("kept.ini"));
    }
    TestWindow second(app.path(), app.dir.filePath("kept.ini"));
    // BuildSampleList is not called for the second window here, so the entries have to come from
    // the kept settings file.
    second.form->PushButton9->click();
    QStringList entries = JobListEntries(*second.form);
    QStringList expected;
    for (const QString& name : names)
        expected << app.samplesFolder() + name;
    // The listing order is not fixed, so both sides are sorted and only the exact paths count.
    std::sort(entries.begin(), entries.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries, expected);
}

TEST(SampleFiles, TheButtonAddsEachExistingSampleOnceAndAlwaysAsks) {
    AppFolder app({"a.psd", "b.psd", "c.psd"});
    TestWindow t(app.path());
    Form1& form = *t.form;
    form.setApplicationTitle("Tessaply by Velmora");
    BuildSampleList(form.sampleFilesHost());
    const QStringList recorded = recordedSamples(*t.settings);
    ASSERT_EQ(recorded.size(), 3);

    // One sample is gone; one is listed already, one only in other letter case.
    const QString gone = recorded[1];
    ASSERT_TRUE(QFile::remove(gone));
    form.jobList().append(recorded[2]);
    // The extension alone makes the upper-case path differ from the recorded one. Paths are
    // compared by exact case, so recorded[0] is still to be added below.
    form.jobList().append(recorded[0].toUpper());

    form.PushButton9->click();
    EXPECT_EQ(JobListEntries(form), (QStringList{recorded[2], recorded[0].toUpper(), recorded[0]}));
    // By now each sample that exists is listed, so a second click must leave the list alone and
    // still ask.
    form.PushButton9->click();
    EXPECT_EQ(JobListEntries(form), (QStringList{recorded[2], recorded[0].toUpper(), recorded[0]}));

    ASSERT_EQ(t.dialogs.shown.size(), 2u);
    for (const auto& box : t.dialogs.shown) {
        EXPECT_EQ(box.text, kQuestion);
        EXPECT_EQ(box.caption, QStringLiteral("Tessaply by Velmora"));
        EXPECT_EQ(box.buttons, DialogButtons::YesNo);
        EXPECT_EQ(box.icon, DialogIcon::None);
    }
    EXPECT_TRUE(t.openedUrls.empty());  // both answered No
}

TEST(SampleFiles, WithNothingRecordedTheButtonAddsNothingAndStillAsks) {
    const struct {
        const char* what;
        const char* stored;  // null: never written
    } cases[] = {{"no Snapshot", nullptr}, {"an empty Snapshot", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A sample does lie in the folder, which shows that the button goes by the record and not
        // by what is on disk.
        AppFolder app({"a.psd"});
        TestWindow t(app.path());
        if (c.stored)
            t.settings->write("Snapshot", c.stored);
        t.form->PushButton9->click();
        EXPECT_EQ(t.form->jobList().count(), 0);
        EXPECT_EQ(t.dialogs.messages(), QStringList{kQuestion});
    }
}

// The desktop is asked whatever it then makes of the folder, and its answer is
// not looked at: no box follows the question, and nothing else happens.
TEST(SampleFiles, YesAsksTheDesktopToOpenTheSamplesFolderAndNothingMore) {
    const struct {
        const char* what;
        bool folderExists;
        bool desktopOpens;
    } cases[] = {
        {"the desktop opens it", true, true},
        {"the desktop cannot", true, false},
        {"the folder is gone", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AppFolder app({"a.psd"});
        TestWindow t(app.path());
        BuildSampleList(t.form->sampleFilesHost());
        const QString recorded = t.settings->read("Snapshot");
        if (!c.folderExists) {
            // The folder goes only after its sample was recorded, so the record names a file that
            // no longer exists: nothing is added, yet the desktop is still asked.
            ASSERT_TRUE(QDir(app.samplesFolder()).removeRecursively());
        }
        t.openUrlSucceeds = c.desktopOpens;
        t.dialogs.messageAnswers = {DialogAnswer::Yes};
        t.form->PushButton9->click();
        EXPECT_EQ(t.openedUrls, std::vector<QUrl>{QUrl::fromLocalFile(app.samplesFolder())});
        EXPECT_EQ(t.dialogs.messages(), QStringList{kQuestion});
        EXPECT_EQ(t.dialogs.shown.size(), 1u);
        const QStringList added =
            c.folderExists ? QStringList{app.samplesFolder() + "a.psd"} : QStringList();
        EXPECT_EQ(JobListEntries(*t.form), added);
        // Loading only reads the record; a click must not rewrite it, not even when the recorded
        // file has gone.
        EXPECT_EQ(t.settings->read("Snapshot"), recorded);
    }
}

namespace {

// The job list's host whose list fails on its second append.
class FailingListHost final : public SampleFilesHost {
public:
    // The dialogs are held by reference and must outlive the host, while the settings store is the
    // host's own.
    FailingListHost(ScriptedDialogs& dialogs, const QString& settingsFile, const QString& app)
        : dialogs_(dialogs), settings_(settingsFile), app_(app) {}
    Dialogs& dialogs() override { return dialogs_; }
    QWidget* owner() override { return nullptr; }
    QString applicationTitle() const override { return "Title"; }
    SettingsStore& settings() override { return settings_; }
    QString applicationFolder() const override { return app_; }
    int jobCount() const override { return int(entries.size()); }
    // Jobs are numbered from 1 to jobCount(), so job 1 is entries[0].
    QString jobText(int i) const override { return entries.at(i - 1); }
    void appendJob(const QString& path) override {
        // Throws before anything is added, so the size stays at 1 and each further append would
        // fail as well.
        if (entries.size() == 1)
            throw AppError(ErrorNumber::OutOfMemory, "Out of memory");
        entries << path;
    }
    void openUrl(const QUrl&) override {}
    void yield() override {}

    QStringList entries;

private:
    ScriptedDialogs& dialogs_;
    SettingsStore settings_;
    QString app_;
};

}  // namespace

TEST(SampleFiles, AFailureWhileLoadingIsReportedAndKeepsWhatWasAdded) {
    AppFolder app({"a.psd", "b.psd", "c.psd"});
    ScriptedDialogs dialogs;
    // The settings file lies beside Samples and not in it, so it cannot turn up as a sample.
    FailingListHost host(dialogs, app.dir.filePath("Velmora.ini"), app.path());
    BuildSampleList(host);
    // The handler is called directly, with no window around it, so it must catch the error itself;
    // one that escaped would fail the test.
    PushButton9_Click(host);
    ASSERT_EQ(host.entries.size(), 1);
    // Which of the three samples comes first depends on the listing, so only the folder is
    // checked.
    EXPECT_TRUE(host.entries[0].startsWith(app.samplesFolder()));
    // The handler ends at the failure: no question follows.
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages()[0].startsWith(
        "Out of memory\r\nin Brintmoor2021/08/31.Form1.PushButton9_Click at line 100\r\r"));
    EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("Application Error"));
}
