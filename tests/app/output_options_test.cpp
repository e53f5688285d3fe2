// Choices are stored the moment they are made; a store that cannot be written
// is reported and the program goes on. The folder button and Help.
#include "app/output_options.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "platform/settings_store.h"
#include "platform/vendor.h"
#include "tests/support/test_window.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

// A regular file where the settings folder should be makes every write fail,
// for root too.
struct BlockedSettings {
    // Blocks from the start. The work is in block() because ASSERT_TRUE returns from its function
    // and can't be used in a constructor.
    explicit BlockedSettings(TestWindow& t) : blocker(t.dir.filePath("settings")) { block(); }
    // The folder has to go first, since a file can't be created under the name of an existing
    // directory. It can be called again after unblock() and a successful write.
    void block() {
        QDir(blocker).removeRecursively();  // the folder a successful write made
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Removes only the file; the settings folder comes back with the next successful write.
    void unblock() { ASSERT_TRUE(QFile::remove(blocker)); }
    QString blocker;
};

// The place each error message names, from "in" up to the double carriage return that ends that
// part, in the order shown. Messages without such a place are left out, so the result can be
// shorter than messages().
QStringList errorContexts(const TestWindow& t) {
    QStringList contexts;
    for (const QString& text : t.dialogs.messages()) {
        const qsizetype at = text.indexOf("in Brintmoor");
        if (at >= 0)
            contexts << text.mid(at, text.indexOf("\r\r") - at);
    }
    return contexts;
}

}  // namespace

TEST(OutputOptions, AFailedOptionWriteIsReportedAndTheProgramGoesOn) {
    const struct {
        const char* handler;
        // A pointer to member, because each case makes a window of its own and the button is only
        // known once that exists.
        QRadioButton* Form1::*option;
    } cases[] = {
        {"Option1_Click", &Form1::Option1},
        {"Option2_Click", &Form1::Option2},
        {"Option3_Click", &Form1::Option3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.handler);
        TestWindow t;
        BlockedSettings blocked(t);
        QTest::mouseClick((*t.form).*c.option, Qt::LeftButton);
        // The choice holds in the window although it could not be stored.
        EXPECT_TRUE(((*t.form).*c.option)->isChecked());
        EXPECT_EQ(errorContexts(t),
                  QStringList{QStringLiteral("in Brintmoor2021/08/31.Form1.%1 at line 100")
                                  .arg(QString::fromLatin1(c.handler))});
    }
}

TEST(OutputOptions, AFailingFolderBoxIsReportedOnceUntilAWriteSucceeds) {
    TestWindow t;
    BlockedSettings blocked(t);
    // Four key strokes change the box four times, and each write fails, yet one report is
    // expected.
    QTest::keyClicks(t.form->Text3, "/out");
    EXPECT_EQ(errorContexts(t),
              QStringList{"in Brintmoor2021/08/31.Form1.Text3_Change at line 100"});

    blocked.unblock();
    // This write succeeds, which stores the whole text, adds no message and makes the next failure
    // worth reporting again.
    QTest::keyClicks(t.form->Text3, "/");
    EXPECT_EQ(t.settings->read("Folder"), QStringLiteral("/out/"));
    EXPECT_EQ(t.dialogs.messages().size(), 1);

    blocked.block();
    // The "x" brings the second report, the "y" is quiet again: two in all.
    QTest::keyClicks(t.form->Text3, "x");
    QTest::keyClicks(t.form->Text3, "y");
    EXPECT_EQ(errorContexts(t).size(), 2);
}

TEST(OutputOptions, AtStartUpAFailedWriteIsReportedOnceAtItsStep) {
    TestWindow t;
    BlockedSettings blocked(t);
    // Called after the blocking, so its own writes are the ones that fail. It runs to its end
    // despite them, as the four steps in order show.
    Form_Load(*t.form);
    const QStringList contexts = errorContexts(t);
    // The sample list cannot be recorded either, and is tried again at 124.
    EXPECT_EQ(contexts, (QStringList{"in Brintmoor2021/08/31.Form1.Form_Load at line 108",
                                     "in Brintmoor2021/08/31.Form1.Form_Load at line 124",
                                     "in Brintmoor2021/08/31.Form1.Form_Load at line 132",
                                     "in Brintmoor2021/08/31.Form1.Form_Load at line 136"}));
    EXPECT_TRUE(t.form->Option1->isChecked());
    // The folder's failure was shown: typing stays quiet until a write succeeds.
    QTest::keyClicks(t.form->Text3, "z");
    // Still the four from start-up, so loading and typing share the memory of a reported folder
    // failure.
    EXPECT_EQ(errorContexts(t).size(), 4);
    blocked.unblock();
    QTest::keyClicks(t.form->Text3, "w");
    // Compared with the box and not with a fixed text, so it holds whatever folder start-up put
    // there.
    EXPECT_EQ(t.settings->read("Folder"), t.form->Text3->text());
}

TEST(OutputOptions, TheFolderButtonPutsTheChosenFolderInTheBoxWithOneSeparator) {
    const struct {
        const char* what;
        const char* chosen;  // empty: cancelled
        const char* box;     // the box and "Folder" afterwards
    } cases[] = {
        {"a folder", "/data/out", "/data/out/"},
        {"the root keeps its single separator", "/", "/"},
        {"cancelled: nothing changes", "", "/before/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestWindow t;
        // A known text beforehand, so that a cancelled choice can be seen to leave it. A chosen
        // folder replaces it and gets a separator only if it lacks one: "/data/out" gains it, "/"
        // does not.
        t.form->Text3->setText("/before/");
        // The answer must be ready before the click, which asks for the folder straight away.
        t.dialogs.folderAnswers = {QString::fromUtf8(c.chosen)};
        t.form->PushButton4->click();
        // Stops here if no dialog came, as the lines below read the first one.
        ASSERT_EQ(t.dialogs.shown.size(), 1u);
        EXPECT_EQ(t.dialogs.shown[0].kind, ScriptedDialogs::Kind::BrowseFolder);
        EXPECT_EQ(t.dialogs.shown[0].text, QStringLiteral("Select Folder"));
        EXPECT_EQ(t.dialogs.shown[0].caption, QString());  // nothing preselected
        EXPECT_EQ(t.form->Text3->text(), QString::fromUtf8(c.box));
        EXPECT_EQ(t.settings->read("Folder"), QString::fromUtf8(c.box));
    }
}

TEST(OutputOptions, HelpNamesTheContactPageUnderTheApplicationTitle) {
    TestWindow t;
    // Given a title of its own, the box must take its caption from the title as it is at the
    // click.
    t.form->setApplicationTitle("Tessaply by Velmora");
    t.form->PushButton16->click();
    ASSERT_EQ(t.dialogs.shown.size(), 1u);
    const ScriptedDialogs::Shown& box = t.dialogs.shown[0];
    EXPECT_EQ(box.text, "Questions? Please contact Team Velmora at " + Vendor::kContactPage);
    EXPECT_EQ(box.caption, QStringLiteral("Tessaply by Velmora"));
    EXPECT_EQ(box.buttons, DialogButtons::Ok);
    EXPECT_EQ(box.icon, DialogIcon::None);
}
