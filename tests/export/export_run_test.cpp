#include "export/export_run.h"
#include "platform/bmp_file.h"
#include "tests/export/export_fixture.h"
#include "tests/support/fake_automation.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// An export run over the scripted server.
struct FakeRun : ExportFixture {
    explicit FakeRun(OutputFormat format = OutputFormat::Bmp) : ExportFixture(format) {
        fake.registerIn(host.factory);
    }
    void add(const QString& path, std::vector<FakeLayer> layers) {
        fake.documents[path] = std::move(layers);
        host.jobs.append(path);
    }
    FakeAutomation fake;
};

// The document of the worked example: Background; a group Text holding
// Title and a group Inner, which holds Dot.
std::vector<FakeLayer> Poster() {
    return {Pixels("Background"),
            Group("Text", {Pixels("Title", Qt::blue), Group("Inner", {Pixels("Dot", Qt::green)})})};
}

}  // namespace

TEST(ExportRun, EmptyListSaysSoAndTouchesNothing) {
    FakeRun run;
    run.host.folder = "/no/such/folder/";  // also when the folder is bad
    run.start();
    EXPECT_EQ(run.plainMessages(), QStringList{"No files added."});
    EXPECT_EQ(run.host.scriptedDialogs.shown[0].caption, run.host.title);
    EXPECT_EQ(run.fake.created, 0);
    EXPECT_FALSE(run.host.busy);
}

TEST(ExportRun, UnusableOutputFolderIsRefused) {
    FakeRun probe;
    QFile file(probe.dir.filePath("a-file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    for (const QString& folder : {QString(), file.fileName(), probe.dir.filePath("missing/")}) {
        SCOPED_TRACE(folder.toStdString());
        FakeRun run;
        run.add("/in/poster.psd", Poster());
        run.host.folder = folder;
        run.start();
        EXPECT_EQ(run.plainMessages(),
                  QStringList{"Folder does not exist. Please select another folder."});
        EXPECT_EQ(run.fake.created, 0);
        EXPECT_TRUE(run.errorLines().empty());
    }
}

TEST(ExportRun, WorkedExampleGivesExactlyItsNamesInEachFormat) {
    const struct {
        OutputFormat format;
        const char* ext;
    } cases[] = {
        {OutputFormat::Psd, "psd"}, {OutputFormat::Jpg, "jpg"}, {OutputFormat::Bmp, "bmp"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ext);
        FakeRun run(c.format);
        run.add("/in/poster.psd", Poster());
        run.start();
        const QString ext = QString::fromLatin1(c.ext);
        QStringList expected = {"poster_1_Background." + ext, "poster_Text_1_Title." + ext,
                                "poster_Text_Inner_1_Dot." + ext};
        expected.sort();
        // No temporary .bmp is left behind, and no file carries a group's index.
        EXPECT_EQ(run.files(), expected);
        EXPECT_TRUE(run.errorLines().empty());
        EXPECT_EQ(run.plainMessages(), QStringList{"Done."});
    }
}

TEST(ExportRun, BmpFilesHoldTheCopiedPixels) {
    FakeRun run(OutputFormat::Bmp);
    run.add("/in/poster.psd", Poster());
    run.start();
    const QImage title = ReadBmp(run.out + "poster_Text_1_Title.bmp");
    EXPECT_EQ(title.convertToFormat(QImage::Format_ARGB32),
              FakeAutomation::pictureOf(Pixels("Title", Qt::blue))
                  .convertToFormat(QImage::Format_ARGB32));
}

TEST(ExportRun, CallsTheServerInItsOrder) {
    FakeRun run(OutputFormat::Psd);
    run.add("/in/p.psd", {Pixels("A")});
    run.start();
    const QString stem = run.out + "p_1_A";
    EXPECT_EQ(run.fake.calls,
              (QStringList{"Open /in/p.psd", "TypeName A", "Copy A", "Open " + stem + ".bmp",
                           "SaveAs " + stem + ".psd", "Close", "Close 2", "quit"}));
    EXPECT_EQ(run.fake.created, 1);
}

TEST(ExportRun, BaseNameIsTheFileNameWithoutItsLastExtension) {
    const struct {
        const char* path;
        const char* file;
    } cases[] = {{"/in/poster.psd", "poster_1_L.bmp"},
                 {"/in/a.b.c.psd", "a.b.c_1_L.bmp"},
                 {"/in/poster", "_1_L.bmp"},
                 {"/in/.hidden.psd", ".hidden_1_L.bmp"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        FakeRun run;
        run.add(c.path, {Pixels("L")});
        run.start();
        EXPECT_EQ(run.files(), QStringList{c.file});
    }
}

TEST(ExportRun, ProgressShowsEachDocumentAndIsResetAtTheEnd) {
    FakeRun run;
    run.add("/in/first.psd", {Pixels("A")});
    run.add("/in/second.psd", {Pixels("B")});
    std::vector<std::pair<double, QString>> seen;
    std::vector<bool> busy;
    run.fake.onCall = [&](const QString& call) {
        if (call.startsWith("Open /in/")) {
            seen.emplace_back(run.host.percent, run.host.caption);
            busy.push_back(run.host.busy);
        }
    };
    run.host.scriptedDialogs.whileShown = [&](const ScriptedDialogs::Shown& s) {
        // "Done." comes after the bar and the pointer are reset.
        EXPECT_EQ(s.text, QStringLiteral("Done."));
        EXPECT_EQ(run.host.caption, QStringLiteral("Progress Bar"));
        EXPECT_EQ(run.host.percent, 0.0);
        EXPECT_FALSE(run.host.busy);
    };
    run.start();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(50.0, QStringLiteral("Processing: first.psd")));
    EXPECT_EQ(seen[1], std::make_pair(100.0, QStringLiteral("Processing: second.psd")));
    EXPECT_EQ(busy, (std::vector<bool>{true, true}));
    EXPECT_EQ(run.plainMessages(), QStringList{"Done."});
}

TEST(ExportRun, EntriesAddedDuringARunWaitButLowerTheProgress) {
    FakeRun run;
    run.add("/in/first.psd", {Pixels("A")});
    run.add("/in/second.psd", {Pixels("B")});
    std::vector<double> percents;
    run.fake.onCall = [&](const QString& call) {
        if (!call.startsWith("Open /in/"))
            return;
        percents.push_back(run.host.percent);
        run.host.jobs.append("/in/late.psd");
    };
    run.start();
    ASSERT_EQ(percents.size(), 2u);
    EXPECT_DOUBLE_EQ(percents[0], 50.0);
    EXPECT_DOUBLE_EQ(percents[1], 2.0 / 3.0 * 100.0);
    EXPECT_FALSE(run.fake.calls.contains("Open /in/late.psd"));
}

TEST(ExportRun, ADocumentThatCannotBeOpenedIsReportedAndTheRunGoesOn) {
    FakeRun run;
    run.host.jobs.append("/in/missing.psd");
    run.add("/in/good.psd", {Pixels("A")});
    run.start();
    // The open fails, then every step that uses the missing document.
    EXPECT_EQ(run.errorLines(), (std::vector<int>{134, 136, 138, 140, 178}));
    EXPECT_EQ(run.files(), QStringList{"good_1_A.bmp"});
    EXPECT_EQ(run.plainMessages(), QStringList{"Done."});
    EXPECT_TRUE(
        run.host.scriptedDialogs.shown[0].text.startsWith("Could not open /in/missing.psd\r\n"));
}

TEST(ExportRun, AFailureInsideANestedGroupSkipsTheRestOfThatTopLevelGroup) {
    FakeRun run;
    FakeLayer broken = Pixels("Broken");
    broken.failCopy = true;
    run.add("/in/p.psd",
            {Group("G", {Pixels("One"), Group("Deep", {broken, Pixels("After")}), Pixels("Later")}),
             Pixels("Next")});
    run.start();
    EXPECT_EQ(run.errorLines(), std::vector<int>{140});
    EXPECT_EQ(run.files(), (QStringList{"p_2_Next.bmp", "p_G_1_One.bmp"}));
    EXPECT_TRUE(run.host.scriptedDialogs.shown[0].text.startsWith("Copy failed for Broken\r\n"));
}

TEST(ExportRun, AnEncoderFailureIsReportedAndTheTemporaryFileStillRemoved) {
    FakeRun run(OutputFormat::Jpg);
    run.add("/in/p.psd", {Pixels("A"), Pixels("B")});
    // A folder where the JPEG should go makes the encoder's save fail.
    ASSERT_TRUE(QDir().mkpath(run.out + "p_1_A.jpg"));
    run.start();
    EXPECT_EQ(run.errorLines(), std::vector<int>{166});
    EXPECT_TRUE(
        run.host.scriptedDialogs.shown[0].text.startsWith("Cannot save the image. GDI+ Error:"));
    EXPECT_EQ(run.files(), (QStringList{"p_1_A.jpg", "p_2_B.jpg"}));
    EXPECT_TRUE(QFileInfo(run.out + "p_1_A.jpg").isDir());
}

TEST(ExportRun, LayersWithoutAPictureAreSkippedQuietlyOnlyInsideGroups) {
    FakeRun run;
    run.add("/in/p.psd", {Pixels("Empty", Qt::red, QSize()),
                          Group("G", {Pixels("Hollow", Qt::red, QSize()), Pixels("Full")})});
    run.start();
    // At top level the write is attempted and fails; inside the group nothing is said.
    EXPECT_EQ(run.errorLines(), std::vector<int>{174});
    EXPECT_EQ(run.files(), QStringList{"p_G_2_Full.bmp"});
}

TEST(ExportRun, WithoutAFormatLayersAreCopiedButNothingIsWritten) {
    FakeRun run(OutputFormat::None);
    run.add("/in/p.psd", {Pixels("A"), Group("G", {Pixels("B")})});
    QStringList captions;
    run.fake.onCall = [&](const QString& call) {
        if (call.startsWith("Copy "))
            captions << run.host.caption;
    };
    run.start();
    EXPECT_EQ(captions, (QStringList{"Saving A", "Saving B"}));
    EXPECT_TRUE(run.files().isEmpty());
    EXPECT_TRUE(run.errorLines().empty());
}

TEST(ExportRun, SameNamedLayersDifferByIndexAndLaterDocumentsOverwrite) {
    FakeRun run;
    run.add("/a/poster.psd", {Pixels("Same", Qt::red), Pixels("Same", Qt::red)});
    run.add("/b/poster.psd", {Pixels("Same", Qt::blue)});
    run.start();
    EXPECT_EQ(run.files(), (QStringList{"poster_1_Same.bmp", "poster_2_Same.bmp"}));
    EXPECT_EQ(ReadBmp(run.out + "poster_1_Same.bmp").pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(ReadBmp(run.out + "poster_2_Same.bmp").pixelColor(0, 0), QColor(Qt::red));
}

TEST(ExportRun, APreExistingFileNamedLikeTheTemporaryBitmapIsReplacedThenRemoved) {
    for (OutputFormat format : {OutputFormat::Psd, OutputFormat::Jpg}) {
        FakeRun run(format);
        run.add("/in/p.psd", {Pixels("A")});
        QFile old(run.out + "p_1_A.bmp");
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("older file");
        old.close();
        run.start();
        EXPECT_FALSE(QFile::exists(run.out + "p_1_A.bmp"));
        EXPECT_TRUE(run.errorLines().empty());
    }
}

TEST(ExportRun, NamesThatCouldLeaveTheOutputFolderFailWithAnErrorNamingThem) {
    FakeRun run;
    run.add("/in/p.psd",
            {Pixels("../escape"), Pixels(".."), Group("a/b", {Pixels("x")}), Pixels("fine")});
    run.start();
    EXPECT_EQ(run.files(), QStringList{"p_4_fine.bmp"});
    EXPECT_TRUE(QDir(run.dir.path()).entryList({"*escape*"}).isEmpty());
    const QStringList boxes = run.host.scriptedDialogs.messages();
    EXPECT_EQ(run.errorLines(), (std::vector<int>{174, 174, 140}));
    ASSERT_GE(boxes.size(), 3);
    EXPECT_TRUE(boxes[0].startsWith("The layer name \"../escape\" cannot be part of a file name"));
    EXPECT_TRUE(boxes[1].startsWith("The layer name \"..\" cannot be part of a file name"));
    EXPECT_TRUE(boxes[2].startsWith("The layer name \"a/b\" cannot be part of a file name"));
}

TEST(ExportRun, AGroupOfMoreThan32767LayersOverflows) {
    FakeRun run;
    FakeLayer huge = Group("Huge", {Pixels("A")});
    huge.reportedCount = 32768;
    run.add("/in/p.psd", {huge, Pixels("After")});
    run.start();
    EXPECT_EQ(run.errorLines(), std::vector<int>{140});
    EXPECT_EQ(run.files(), QStringList{"p_2_After.bmp"});
}

TEST(ExportRun, EmptyGroupsAndDocumentsOfOnlyGroupsWork) {
    FakeRun run;
    run.add("/in/p.psd", {Group("Empty", {}), Group("G", {Pixels("A")})});
    run.start();
    EXPECT_EQ(run.files(), QStringList{"p_G_1_A.bmp"});
    EXPECT_TRUE(run.errorLines().empty());
}

TEST(ExportRun, WithoutAServerEveryStepThatNeedsItIsReported) {
    FakeRun run;
    run.host.factory = automation::Factory();  // nothing registered
    run.add("/in/p.psd", {Pixels("A")});
    run.start();
    EXPECT_EQ(run.errorLines(), (std::vector<int>{106, 134, 136, 138, 140, 178, 184}));
    EXPECT_EQ(run.plainMessages(), QStringList{"Done."});
}

TEST(ExportRun, AFailedLoadNeverSavesThePreviousLayersPicture) {
    FakeRun run(OutputFormat::Jpg);
    run.add("/in/p.psd", {Pixels("A", Qt::red), Pixels("B", Qt::blue)});
    // B's temporary bitmap cannot be written (a folder has its name), so
    // there is nothing to load for it.
    ASSERT_TRUE(QDir().mkpath(run.out + "p_2_B.bmp"));
    run.start();
    EXPECT_EQ(run.files(), (QStringList{"p_1_A.jpg", "p_2_B.bmp"}));
    EXPECT_FALSE(QFileInfo(run.out + "p_2_B.jpg").exists());
    EXPECT_EQ(run.errorLines(), (std::vector<int>{162, 164, 166}));
}
