/*
 * Checks how entries leave the job list: by Delete key, by double-click and by the clear button.
 * The handlers work on the form's job list host, and the tests either call them directly or send
 * real Qt events through the widgets. Positions count from 1 and removal acts on the selected
 * position. The form's mouse pointer doubles as the busy state, so setting the hourglass is enough
 * to block all three.
 */
#include "joblist/list_removal.h"
#include "app/window_job_list_host.h"
#include "joblist/job_list.h"
#include "joblist/list_view.h"
#include "platform/app_error.h"
#include "tests/support/test_window.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QPushButton>
#include <QTest>

namespace {

void fill(Form1& form, const QStringList& paths) {
    for (const QString& p : paths)
        form.jobList().append(p);
}

}  // namespace

TEST(JobList, KeepsInsertionOrderAndDuplicates) {
    TestWindow t;
    fill(*t.form, {"/in/b.psd", "/in/a.psd", "/in/b.psd"});
    EXPECT_EQ(JobListEntries(*t.form), (QStringList{"/in/b.psd", "/in/a.psd", "/in/b.psd"}));
    t.form->jobList().setText(2, "/in/c.psd");
    EXPECT_EQ(t.form->jobList().text(2), QStringLiteral("/in/c.psd"));
    // With three entries the valid positions are 1 to 3; 4 and 0 are the nearest ones outside on
    // either side.
    EXPECT_THROW(t.form->jobList().text(4), AppError);
    EXPECT_THROW(t.form->jobList().text(0), AppError);
}

TEST(JobList, DeleteKeyAndDoubleClickRemoveTheSelectedEntry) {
    struct Case {
        const char* action;
        std::function<void(Form1&)> remove;
    };
    // The first route goes through the widget and its key translation, the second enters at the
    // handler.
    const Case cases[] = {
        {"Delete key", [](Form1& f) { QTest::keyClick(f.ListView1, Qt::Key_Delete); }},
        {"double-click", [](Form1& f) { ListView1_DblClick(f.jobListHost()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        TestWindow t;
        fill(*t.form, {"/a.psd", "/b.psd", "/c.psd"});
        t.form->jobList().select(2);
        c.remove(*t.form);
        // The former third entry moves up to position 2.
        EXPECT_EQ(JobListEntries(*t.form), (QStringList{"/a.psd", "/c.psd"}));
    }
}

TEST(JobList, OnlyTheDeleteKeyRemoves) {
    TestWindow t;
    fill(*t.form, {"/a.psd", "/b.psd"});
    t.form->jobList().select(1);
    for (int key : {8, 45, 13, 68 /* D */, 0})
        ListView1_KeyDown(t.form->jobListHost(), key);
    EXPECT_EQ(t.form->jobList().count(), 2);
    QTest::keyClick(t.form->ListView1, Qt::Key_Backspace);
    EXPECT_EQ(t.form->jobList().count(), 2);
    // Handlers take these small codes, not Qt's key values, so the list view has to translate
    // before it passes a key on.
    EXPECT_EQ(ListView::keyCode(Qt::Key_Delete), 46);
    EXPECT_EQ(ListView::keyCode(Qt::Key_Backspace), 8);
}

TEST(JobList, NothingHappensWithoutSelectionOrEntries) {
    TestWindow t;
    ListView1_KeyDown(t.form->jobListHost(), 46);
    ListView1_DblClick(t.form->jobListHost());
    EXPECT_EQ(t.form->jobList().count(), 0);
    fill(*t.form, {"/a.psd", "/b.psd"});
    // Entries without a selection are a separate case from the empty list above: there is
    // something to remove, but nothing says which.
    t.form->ListView1->clearSelection();
    ListView1_KeyDown(t.form->jobListHost(), 46);
    ListView1_DblClick(t.form->jobListHost());
    EXPECT_EQ(t.form->jobList().count(), 2);
    EXPECT_TRUE(t.dialogs.shown.empty());
}

TEST(JobList, RemovingOneOfTwoDuplicatesKeepsTheOther) {
    TestWindow t;
    fill(*t.form, {"/a.psd", "/a.psd"});
    // Removal goes by position. Removing by text would take both entries.
    t.form->jobList().select(1);
    ListView1_KeyDown(t.form->jobListHost(), 46);
    EXPECT_EQ(JobListEntries(*t.form), QStringList{"/a.psd"});
}

TEST(JobList, RemovalAndClearingAreRefusedWhileBusy) {
    TestWindow t;
    Form1& form = *t.form;
    fill(form, {"/a.psd", "/b.psd"});
    form.jobList().select(1);
    // No long operation is started; the pointer alone makes the form count as busy.
    form.setMousePointer(Form1::Pointer::Hourglass);
    ListView1_KeyDown(form.jobListHost(), 46);
    ListView1_DblClick(form.jobListHost());
    form.PushButton5->click();
    EXPECT_EQ(form.jobList().count(), 2);

    // Once the long operation is over the same actions work.
    form.setMousePointer(Form1::Pointer::Default);
    // No new select is needed: the refused attempts left entry 1 selected, so this removes /a.psd.
    ListView1_KeyDown(form.jobListHost(), 46);
    EXPECT_EQ(JobListEntries(form), QStringList{"/b.psd"});
    form.PushButton5->click();
    EXPECT_EQ(form.jobList().count(), 0);
    EXPECT_TRUE(t.dialogs.shown.empty());
}

TEST(JobList, ClearIsAllowedUnderTheCustomPointer) {
    TestWindow t;
    fill(*t.form, {"/a.psd"});
    // Only the hourglass means busy. Any check for "not the default pointer" would wrongly refuse
    // here.
    t.form->setMousePointer(Form1::Pointer::Custom);
    PushButton5_Click(t.form->jobListHost());
    EXPECT_EQ(t.form->jobList().count(), 0);
}
