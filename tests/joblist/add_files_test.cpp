/*
 * Drives two ways into the job list, the file dialog behind PushButton1 and dropping onto
 * ListView1, through a whole Form1, and reads the result back with JobListEntries. The dialog
 * tests queue their answers before the click, since each click uses one up, and then check the
 * entries, the boxes shown and what the dialog was asked for. The drag tests send Qt events
 * straight to the viewport of ListView1, where a scrolling view receives them, and the enter has
 * to come before the move or drop. The drop test also builds a real folder tree on disk.
 */
#include "joblist/add_files.h"
#include "joblist/folder_scan.h"
#include "joblist/job_list.h"
#include "joblist/list_view.h"
#include "platform/common_dialog.h"
#include "tests/joblist/tree_fixture.h"
#include "tests/support/test_window.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

using tree::makeDir;
using tree::makeFile;
using tree::makeLink;

namespace {

const QString kTooMany = QStringLiteral(
    "You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button.");

// The caller owns the result and must keep it alive as long as an event refers to it, because Qt's
// drag events store only the pointer.
QMimeData* urlData(const QList<QUrl>& urls) {
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

// Enters the list with the data and drops it there, as a drag from the file
// manager does: a drop reaches only a widget that accepted the enter.
void drop(Form1& form, const QList<QUrl>& urls) {
    std::unique_ptr<QMimeData> data(urlData(urls));
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(form.ListView1->viewport(), &enter);
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.ListView1->viewport(), &event);
}

}  // namespace

TEST(AddFiles, FileDialogFlows) {
    // Each path has 49 characters, so 1000 of them come to 49000, and even the bare names to
    // 36000; both exceed the dialog's MaxFileSize of 30000.
    QStringList many;
    for (int i = 0; i < 1000; ++i)
        many << QStringLiteral("/data/photos/a-rather-long-document-name-%1.psd")
                    .arg(i, 4, 10, QLatin1Char('0'));
    // An empty choice stands for a cancelled dialog. A double slash must not be tidied away, and
    // files at the root must not gain one.
    const struct {
        const char* name;
        QStringList chosen;
        QStringList added;
        QStringList messages;
    } cases[] = {
        {"cancel", {}, {}, {}},
        {"one file, kept as given", {"/data//one.psd"}, {"/data//one.psd"}, {}},
        {"several files", {"/data/a.psd", "/data/b c.psd"}, {"/data/a.psd", "/data/b c.psd"}, {}},
        {"several files at the root", {"/a.psd", "/b.psd"}, {"/a.psd", "/b.psd"}, {}},
        {"too many files", many, {}, {kTooMany}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestWindow t;
        t.form->setApplicationTitle("Title");
        t.dialogs.fileAnswers.push_back(c.chosen);
        t.form->PushButton1->click();

        EXPECT_EQ(tree::utf8(JobListEntries(*t.form)), tree::utf8(c.added));
        EXPECT_EQ(t.dialogs.messages(), c.messages);
        if (!c.messages.isEmpty()) {
            EXPECT_EQ(t.dialogs.shown.back().caption, QStringLiteral("Title"));
            EXPECT_EQ(t.dialogs.shown.back().buttons, DialogButtons::Ok);
        }
        ASSERT_EQ(t.dialogs.fileRequests.size(), 1u);
        const FileDialogRequest& request = t.dialogs.fileRequests[0];
        EXPECT_EQ(request.title,
                  QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"));
        EXPECT_EQ(request.filter, QStringLiteral("Photoshop Files (*.psd)|*.psd|"));
        EXPECT_TRUE(request.multiSelect);
        EXPECT_EQ(t.form->CommonDialog1->MaxFileSize, 30000);
        EXPECT_EQ(t.form->CommonDialog1->Flags,
                  CommonDialog::AllowMultiselect | CommonDialog::Explorer |
                      CommonDialog::LongNames | CommonDialog::ReadOnly);
    }
}

TEST(AddFiles, PreviousNamesDoNotSurviveACancel) {
    TestWindow t;
    t.dialogs.fileAnswers.push_back({"/data/a.psd"});
    // The second dialog is cancelled. Were the first choice still held, this click would load it a
    // second time.
    t.dialogs.fileAnswers.push_back({});
    t.form->PushButton1->click();
    t.form->PushButton1->click();
    EXPECT_EQ(tree::utf8(JobListEntries(*t.form)), tree::utf8(QStringList{"/data/a.psd"}));
}

TEST(AddFiles, DragOverRefusesDataWithoutLocalFiles) {
    TestWindow t;
    const struct {
        const char* name;
        std::function<QMimeData*()> data;
        bool accepted;
    } cases[] = {
        {"local file", [] { return urlData({QUrl::fromLocalFile("/data/a.psd")}); }, true},
        {"local and remote",
         [] {
             return urlData(
                 {QUrl("https://example.com/a.psd"), QUrl::fromLocalFile("/data/a.psd")});
         },
         true},
        {"remote only", [] { return urlData({QUrl("https://example.com/a.psd")}); }, false},
        {"text",
         [] {
             auto* data = new QMimeData;
             data->setText("/data/a.psd");
             return data;
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QMimeData> data(c.data());
        QWidget* viewport = t.form->ListView1->viewport();
        // Move is offered along with copy, so the check of the drop action below can tell which of
        // the two the list took.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, data.get(),
                              Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &enter);
        EXPECT_EQ(enter.isAccepted(), c.accepted);
        EXPECT_EQ(enter.dropAction(), c.accepted ? Qt::CopyAction : Qt::IgnoreAction);
        if (!c.accepted)
            continue;
        // Moving on within the list asks again.
        QDragMoveEvent move(QPoint(20, 20), Qt::CopyAction | Qt::MoveAction, data.get(),
                            Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &move);
        EXPECT_TRUE(move.isAccepted());
        // Ends this drag before the next case enters the same list.
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(viewport, &leave);
    }
}

TEST(AddFiles, DropAddsFilesAsGivenAndWalksFolders) {
    tree::Scratch scratch;
    const QString base = scratch.path();
    auto raw = [&](const QByteArray& relative) { return tree::native(base) + '/' + relative; };
    makeDir(raw("drop"));
    // Only a.psd, c.txt and the umlaut name are expected from the folder: names starting with ~
    // and ordinary dot files are passed over, while the extension does not matter.
    for (const char* name : {"a.psd", "~b.psd", ".h.psd", "c.txt", "\xc3\xbc.PSD"})
        makeFile(raw(QByteArray("drop/") + name));
    // Read-only, and for that reason expected in the list although its name starts with a dot like
    // .h.psd.
    makeFile(raw("drop/.locked.psd"), 0444);
    makeDir(raw("drop/sub"));
    makeFile(raw("drop/sub/d.psd"));
    // Points back at its own parent folder. Nothing beneath it is expected, so links met on the
    // walk are not followed, which would otherwise go round in circles.
    makeLink("../drop", raw("drop/sub/back"));
    makeFile(raw("lone.psd"));
    makeFile(raw("~tilde.psd"));
    // A link dropped by itself is walked, unlike one met inside a folder, and its files appear
    // under the link's path.
    makeLink("drop", raw("linkdir"));

    // Files of the dropped folder, as `folder` (its path as dropped) shows them.
    auto folderFiles = [&](const QString& folder) {
        QStringList files;
        // A folder's own files come first, in directory order, and those of its subfolders after
        // them.
        for (const QString& name : tree::inDirectoryOrder(
                 base + "/drop",
                 {"a.psd", "c.txt", QString::fromUtf8("\xc3\xbc.PSD"), ".locked.psd"}))
            files << folder + "/" + name;
        files << folder + "/sub/d.psd";
        return files;
    };

    TestWindow t;
    // Starts as true so that a timer that never fires fails the test. It can fire only while
    // events are processed, so the drop has to let them run, with the form not marked busy.
    bool busyDuringDrop = true;
    QTimer::singleShot(0, [&] { busyDuringDrop = t.form->isBusy(); });
    // A file dropped directly is taken as given, even if it is missing or starts with ~. The web
    // address is skipped, and the slash after linkdir must not be doubled in the entries.
    drop(*t.form,
         {QUrl::fromLocalFile(base + "/lone.psd"), QUrl::fromLocalFile(base + "/drop"),
          QUrl::fromLocalFile(base + "/missing.psd"), QUrl("https://example.com/x.psd"),
          QUrl::fromLocalFile(base + "/~tilde.psd"), QUrl::fromLocalFile(base + "/linkdir/")});

    const QStringList expected = QStringList{base + "/lone.psd"} + folderFiles(base + "/drop") +
                                 QStringList{base + "/missing.psd", base + "/~tilde.psd"} +
                                 folderFiles(base + "/linkdir");
    EXPECT_EQ(tree::utf8(JobListEntries(*t.form)), tree::utf8(expected));
    EXPECT_TRUE(t.dialogs.shown.empty());
    EXPECT_FALSE(busyDuringDrop);
    EXPECT_EQ(t.form->mousePointer(), Form1::Pointer::Default);
}
