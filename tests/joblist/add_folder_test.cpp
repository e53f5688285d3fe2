/*
 * Drives the add-folder button of a real form over a scratch directory tree, with the input box
 * and the folder chooser answered from scripted lists. Answers have to be queued before the click,
 * because the click runs the whole sequence: ask for an extension, ask for a folder, store both,
 * scan, fill the job list. Afterwards the tests compare the list, the recorded dialogs and the
 * stored settings. Expected paths follow the file system's own listing order, so no sorting is
 * assumed.
 */
#include "joblist/folder_scan.h"
#include "joblist/job_list.h"
#include "platform/settings_store.h"
#include "tests/joblist/tree_fixture.h"
#include "tests/support/test_window.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSettings>
#include <QTimer>

using tree::makeDir;
using tree::makeFile;
using tree::makeLink;

namespace {

const QString kPrompt = QStringLiteral(
    "Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all doc "
    "files, etc.)");

// root/ with files of every kind the scan must tell apart, one visible and
// one hidden sub-folder, a folder with a control character and a link back.
struct DocumentTree {
    // Must stay ahead of root: members are initialised in declaration order, and root's path is
    // asked of this object.
    tree::Scratch scratch;
    QString root;

    DocumentTree() : root(scratch.path("root")) {
        auto in = [&](const QByteArray& relative) { return tree::native(root) + '/' + relative; };
        makeDir(tree::native(root));
        for (const char* name : {"one.psd", "two.PSD", "~lock.psd", ".hidden.psd", "note.txt",
                                 "\xc3\xbc.psd", "ctl\x01.psd", "bad\xff.psd"})
            makeFile(in(name));
        makeFile(in(".hidden-locked.psd"), 0444);
        makeFile(in("locked.psd"), 0444);
        makeLink("one.psd", in("link.psd"));
        // A folder whose own name matches *.psd. It must never appear as a file, yet the file
        // inside it must be found.
        makeDir(in("dir.psd"));
        makeFile(in("dir.psd/inner.psd"));
        makeDir(in(".hid"));
        makeFile(in(".hid/in-hidden.psd"));
        makeDir(in("ctl\x01dir"));
        makeFile(in("ctl\x01dir/lost.psd"));
        // The target "." resolves to the folder holding the link, which is root itself. A walk
        // that followed it would list the same files again without end.
        makeLink(".", in("loop"));
    }

    // Files of root (names given) in directory order, then those of the
    // sub-folders the walk takes, in the order it takes them.
    QStringList expected(const QStringList& rootNames, bool withSubFolders = true) const {
        QStringList paths;
        for (const QString& name : tree::inDirectoryOrder(root, rootNames))
            paths << root + "/" + name;
        // Used for the txt case: the sub-folders hold only .psd files, so they add nothing there.
        if (!withSubFolders)
            return paths;
        for (const QString& folder : tree::inDirectoryOrder(root, {"dir.psd", ".hid"}))
            paths << root + "/" + folder + (folder == ".hid" ? "/in-hidden.psd" : "/inner.psd");
        return paths;
    }
};

}  // namespace

TEST(AddFolder, AddsMatchingFilesOfTheFolderAndBelow) {
    DocumentTree tree;
    // Left out on purpose are ~lock.psd and the name with the byte 0xff. Both exist in root and
    // would match by extension, but the scan is expected to pass over them.
    const QStringList psd{"one.psd",
                          ".hidden-locked.psd",
                          "locked.psd",
                          QString::fromUtf8("\xc3\xbc.psd"),
                          QString::fromUtf8("ctl\x01.psd"),
                          "link.psd"};
    const struct {
        const char* answer;
        QStringList added;
    } cases[] = {
        // Extensions match without regard to case.
        {"psd", tree.expected(psd + QStringList{"two.PSD"})},
        {"*", tree.expected(psd + QStringList{"two.PSD", "note.txt"})},
        {"txt", tree.expected({"note.txt"}, false)},
        {"PSD", tree.expected(psd + QStringList{"two.PSD"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        TestWindow t;
        t.form->setApplicationTitle("Title");
        t.dialogs.inputAnswers.push_back(c.answer);
        t.dialogs.folderAnswers.push_back(tree.root);
        bool busyDuringScan = false;
        // A zero timer fires only when events are processed. The flag can therefore turn true only
        // if the click handles events while the form is marked busy; a scan that blocked
        // throughout would leave it false.
        QTimer::singleShot(0, [&] { busyDuringScan = t.form->isBusy(); });
        t.form->PushButton6->click();

        EXPECT_EQ(tree::utf8(JobListEntries(*t.form)), tree::utf8(c.added));
        EXPECT_TRUE(busyDuringScan);
        EXPECT_EQ(t.form->mousePointer(), Form1::Pointer::Default);
        ASSERT_EQ(t.dialogs.shown.size(), 2u);  // the input box and the folder chooser, no message
        EXPECT_EQ(t.dialogs.shown[0].text, kPrompt);
        EXPECT_EQ(t.dialogs.shown[0].caption, QStringLiteral("Title"));
        // Settings do not carry over between windows: the preset is psd again even after the round
        // that stored "*".
        EXPECT_EQ(t.dialogs.shown[0].preset, QStringLiteral("psd"));
        EXPECT_EQ(t.dialogs.shown[1].text, QStringLiteral("Please select folder:"));
        // For the folder chooser the recorded caption is the start folder, empty here because no
        // LastFolder was written.
        EXPECT_EQ(t.dialogs.shown[1].caption, QString());
        EXPECT_EQ(t.settings->read("Extension"), QString::fromUtf8(c.answer));
        EXPECT_EQ(t.settings->read("LastFolder"), tree.root);
    }
}

TEST(AddFolder, StoredAnswersArePresetAndCancelStopsEarly) {
    DocumentTree tree;
    TestWindow t;
    // The leading space checks that the stored text reaches the input box untrimmed.
    t.settings->write("Extension", " txt");
    t.settings->write("LastFolder", tree.root + "/dir.psd");

    // Cancel in the input box: nothing more is asked or stored.
    t.form->PushButton6->click();
    ASSERT_EQ(t.dialogs.shown.size(), 1u);
    EXPECT_EQ(t.dialogs.shown[0].preset, QStringLiteral(" txt"));
    EXPECT_EQ(t.settings->read("Extension"), QStringLiteral(" txt"));

    // Cancel in the folder chooser: the answer is kept verbatim, the folder is not.
    t.dialogs.shown.clear();
    // Only the input box gets an answer. The chooser finds none queued and so counts as cancelled.
    t.dialogs.inputAnswers.push_back("p s d");
    t.form->PushButton6->click();
    ASSERT_EQ(t.dialogs.shown.size(), 2u);
    EXPECT_EQ(t.dialogs.shown[1].caption, tree.root + "/dir.psd");
    EXPECT_EQ(t.settings->read("Extension"), QStringLiteral("p s d"));
    EXPECT_EQ(t.settings->read("LastFolder"), tree.root + "/dir.psd");
    EXPECT_EQ(t.form->jobList().count(), 0);
    EXPECT_EQ(t.form->mousePointer(), Form1::Pointer::Default);
}

TEST(AddFolder, ChosenFolderWithTrailingSeparatorIsStoredWithout) {
    DocumentTree tree;
    TestWindow t;
    t.dialogs.inputAnswers.push_back("psd");
    t.dialogs.folderAnswers.push_back(tree.root + "/dir.psd/");
    t.form->PushButton6->click();
    EXPECT_EQ(t.settings->read("LastFolder"), tree.root + "/dir.psd");
    // Folder and file name are joined by exactly one separator, although the answer already ended
    // in one.
    EXPECT_EQ(tree::utf8(JobListEntries(*t.form)),
              tree::utf8(QStringList{tree.root + "/dir.psd/inner.psd"}));
}
