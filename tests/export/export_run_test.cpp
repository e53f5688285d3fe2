#include "export/window/export_run.h"
#include "pictures/bmp_reader.h"
#include "pictures/bmp_writer.h"
#include "tests/export/export_fixture.h"
#include "tests/support/fake_automation.h"
#include "tests/support/test_files.h"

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
    ASSERT_EQ(run.fake.calls.size(), 8);
    const QString opened = run.fake.calls[3];
    // The layer passes through a bitmap of a name of its own, hidden in the output folder.
    EXPECT_TRUE(opened.startsWith("Open " + run.out + ".tessaply-") && opened.endsWith(".bmp"))
        << opened.toStdString();
    EXPECT_EQ(run.fake.calls,
              (QStringList{"Open /in/p.psd", "TypeName A", "Copy A", opened,
                           "SaveAs " + run.out + "p_1_A.psd", "Close", "Close 2", "quit"}));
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

TEST(ExportRun, LayersWithoutAPictureAreReportedByNameOnlyAtTopLevel) {
    const struct {
        OutputFormat format;
        std::vector<int> lines;
    } cases[] = {
        {OutputFormat::Psd, {148, 150, 152, 154}},
        {OutputFormat::Jpg, {162, 164, 166}},
        {OutputFormat::Bmp, {174}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.format));
        FakeRun run(c.format);
        run.add("/in/p.psd", {Pixels("Empty", Qt::red, QSize()),
                              Group("G", {Pixels("Hollow", Qt::red, QSize()), Pixels("Full")})});
        run.start();
        // At top level the write is attempted and each failing step reported,
        // the first naming the layer; inside the group nothing is said.
        EXPECT_EQ(run.errorLines(), c.lines);
        ASSERT_FALSE(run.errors().isEmpty());
        EXPECT_TRUE(run.errors()[0].startsWith("The layer \"Empty\" has no pixels to save\r\n"))
            << run.errors()[0].toStdString();
        // No temporary picture is left behind.
        const QString ext = c.format == OutputFormat::Psd   ? "psd"
                            : c.format == OutputFormat::Jpg ? "jpg"
                                                            : "bmp";
        EXPECT_EQ(run.files(), QStringList{"p_G_2_Full." + ext});
    }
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

TEST(ExportRun, NoFileIsWrittenTwiceInOneRun) {
    const struct {
        const char* name;
        std::vector<std::pair<QString, std::vector<FakeLayer>>> documents;
        QStringList files;  // in claim order
    } cases[] = {
        {"same-named layers differ by their index",
         {{"/a/p.psd", {Pixels("Same", Qt::red), Pixels("Same", Qt::blue)}}},
         {"p_1_Same.bmp", "p_2_Same.bmp"}},
        {"sibling groups of one name",
         {{"/a/p.psd", {Group("G", {Pixels("A", Qt::red)}), Group("G", {Pixels("A", Qt::blue)})}}},
         {"p_G_1_A.bmp", "p_G_1_A (2).bmp"}},
        {"a group and a layer named alike",
         {{"/a/p.psd", {Pixels("1_X", Qt::red), Group("1", {Pixels("X", Qt::blue)})}}},
         {"p_1_1_X.bmp", "p_1_1_X (2).bmp"}},
        {"documents of one base name from two folders",
         {{"/a/poster.psd", {Pixels("Same", Qt::red)}},
          {"/b/poster.psd", {Pixels("Same", Qt::blue)}}},
         {"poster_1_Same.bmp", "poster_1_Same (2).bmp"}},
        {"the lowest free number",
         {{"/a/p.psd", {Pixels("A", Qt::red)}},
          {"/b/p.psd", {Pixels("A (2)", Qt::blue)}},
          {"/c/p.psd", {Pixels("A", Qt::green)}}},
         {"p_1_A.bmp", "p_1_A (2).bmp", "p_1_A (3).bmp"}},
        {"one document listed twice keeps its names",
         {{"/a/p.psd", {Pixels("A", Qt::red)}},
          {"/b/p.psd", {Pixels("A", Qt::blue)}},
          {"/a/p.psd", {Pixels("A", Qt::red)}}},
         {"p_1_A.bmp", "p_1_A (2).bmp"}},
    };
    const QColor colours[] = {Qt::red, Qt::blue, Qt::green, Qt::yellow};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRun run;
        for (const auto& [path, layers] : c.documents)
            run.add(path, layers);
        run.start();
        QStringList sorted = c.files;
        sorted.sort();
        EXPECT_EQ(run.files(), sorted);
        EXPECT_TRUE(run.errors().isEmpty());
        // Each file holds the layer it was claimed for: nothing was overwritten.
        QList<QColor> seen;
        for (const QString& file : c.files)
            seen << ReadBmp(run.out + file).pixelColor(0, 0);
        for (int i = 0; i < seen.size(); ++i)
            EXPECT_EQ(seen[i], colours[i]) << c.files[i].toStdString();
    }
}

TEST(ExportRun, AUsersFileNamedLikeALayersBitmapIsNeverTouched) {
    for (OutputFormat format : {OutputFormat::Psd, OutputFormat::Jpg}) {
        for (bool readOnly : {false, true}) {
            SCOPED_TRACE(int(format) * 2 + readOnly);
            FakeRun run(format);
            run.add("/in/p.psd", {Pixels("A")});
            const QString earlier = run.out + "p_1_A.bmp";
            QFile old(earlier);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("an earlier BMP run's file");
            old.close();
            if (readOnly)
                QFile::setPermissions(earlier, QFile::ReadOwner);
            run.start();
            EXPECT_EQ(ReadAll(earlier), QByteArray("an earlier BMP run's file"));
            EXPECT_EQ(run.files().size(), 2) << run.files().join(", ").toStdString();
            EXPECT_TRUE(run.errors().isEmpty());
        }
    }
}

TEST(ExportRun, ARefusedLayerNameIsReportedOnceAtTheFirstStepThatWrites) {
    const struct {
        OutputFormat format;
        int line;
        const char* ext;
    } cases[] = {{OutputFormat::Psd, 148, "psd"},
                 {OutputFormat::Jpg, 162, "jpg"},
                 {OutputFormat::Bmp, 174, "bmp"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ext);
        FakeRun run(c.format);
        run.add("/in/p.psd", {Pixels("../escape"), Pixels(".."), Group("a/b", {Pixels("x")}),
                              Pixels(QString("nul") + QChar(u'\0')), Pixels("fine")});
        run.start();
        // "." and ".." stand after "p_2_", inside the folder.
        const QString ext = QString::fromLatin1(c.ext);
        EXPECT_EQ(run.files(), (QStringList{"p_2_.." + QLatin1Char('.') + ext, "p_5_fine." + ext}));
        EXPECT_TRUE(QDir(run.dir.path()).entryList({"*escape*"}).isEmpty());
        EXPECT_EQ(run.errorLines(), (std::vector<int>{c.line, 140, c.line}));
        const QStringList boxes = run.errors();
        ASSERT_EQ(boxes.size(), 3);
        EXPECT_TRUE(
            boxes[0].startsWith("The layer name \"../escape\" cannot be part of a file name"));
        EXPECT_TRUE(boxes[1].startsWith("The layer name \"a/b\" cannot be part of a file name"));
        EXPECT_TRUE(boxes[2].startsWith("The layer name \"nul\\0\" cannot be part of a file name"));
    }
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
    // B copies no picture, so there is nothing to load for it.
    run.add("/in/p.psd", {Pixels("A", Qt::red), Pixels("B", Qt::blue, QSize())});
    run.start();
    EXPECT_EQ(run.files(), QStringList{"p_1_A.jpg"});
    EXPECT_EQ(run.errorLines(), (std::vector<int>{162, 164, 166}));
}

TEST(ExportRun, ASecondStartDuringARunDoesNothing) {
    FakeRun run;
    run.add("/in/first.psd", {Pixels("A")});
    run.add("/in/second.psd", {Pixels("B")});
    // The run yields to the window, where the user clicks again.
    run.host.onYield = [&] { PushButton7_Click(run.host); };
    run.start();
    EXPECT_EQ(run.plainMessages(), QStringList{"Done."});
    EXPECT_EQ(run.fake.calls.filter("Open /in/").size(), 2);
    EXPECT_EQ(run.fake.created, 1);
    // Once the run is over, the next click starts one.
    run.host.onYield = nullptr;
    run.start();
    EXPECT_EQ(run.plainMessages(), (QStringList{"Done.", "Done."}));
}

TEST(ExportRun, AFolderTypedWithoutItsFinalSeparatorGetsTheFilesInside) {
    FakeRun run;
    run.add("/in/p.psd", {Pixels("A")});
    run.host.folder = run.out.chopped(1);
    run.start();
    EXPECT_EQ(run.files(), QStringList{"p_1_A.bmp"});
    EXPECT_TRUE(QDir(run.dir.path()).entryList({"outp*"}).isEmpty());
    EXPECT_EQ(run.host.folder, run.out.chopped(1));
}

TEST(ExportRun, EachLayerIsCopiedWithNoEarlierLayersPictureHeld) {
    FakeRun run(OutputFormat::Jpg);
    // At top level and inside a group.
    run.add("/in/p.psd", {Pixels("A"), Pixels("B"), Group("G", {Pixels("C"), Pixels("D")})});
    QStringList heldAtCopy;
    run.fake.onCall = [&](const QString& call) {
        if (call.startsWith("Copy ") && !run.host.scratch.isNull())
            heldAtCopy.append(call);
    };
    run.start();
    EXPECT_EQ(run.files(), (QStringList{"p_1_A.jpg", "p_2_B.jpg", "p_G_1_C.jpg", "p_G_2_D.jpg"}));
    EXPECT_EQ(heldAtCopy, QStringList());
}

TEST(ExportRun, TheLastLayersPictureIsLetGoWhenTheRunEnds) {
    FakeRun run(OutputFormat::Jpg);
    run.add("/in/p.psd", {Pixels("A")});
    run.start();
    EXPECT_TRUE(run.host.scratch.isNull());
    EXPECT_TRUE(run.host.memoryClipboard.picture().isNull());
    EXPECT_FALSE(run.host.running);
}
