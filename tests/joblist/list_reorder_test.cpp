// Reordering the job list by mouse: the pressed entry's text travels with the
// pointer, the list scrolls near the screen's thresholds, and the pointers
// change as the drag starts and ends.
#include "joblist/list_reorder.h"
#include "app/window_job_list_host.h"
#include "joblist/job_list.h"
#include "joblist/list_view.h"
#include "tests/support/test_window.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

namespace {

void fill(Form1& form, int count) {
    for (int i = 1; i <= count; ++i)
        form.jobList().append(QStringLiteral("/in/%1.psd").arg(i));
}

// Uses the same pattern as fill, so texts({1, 3, 2}) reads as the original numbers in their new
// order.
QStringList texts(std::initializer_list<int> numbers) {
    QStringList out;
    for (int n : numbers)
        out << QStringLiteral("/in/%1.psd").arg(n);
    return out;
}

// Positions count from 1 while the widget's items count from 0. The result is in viewport
// coordinates, as the mouse helpers need.
QPoint centreOf(Form1& form, int position) {
    return form.ListView1->visualItemRect(form.ListView1->topLevelItem(position - 1)).center();
}

// A mouse event on the list's entries, as the desktop sends it.
void mouse(Form1& form, QEvent::Type type, QPoint at, Qt::MouseButton button,
           Qt::MouseButtons held) {
    // Item views receive mouse events on their viewport, not on the outer widget, so the event is
    // addressed there and its position is relative to it.
    QWidget* viewport = form.ListView1->viewport();
    QMouseEvent event(type, QPointF(at), viewport->mapToGlobal(QPointF(at)), button, held,
                      Qt::NoModifier);
    // sendEvent delivers before it returns, so the event may live on the stack and the list can be
    // checked right after the call.
    QCoreApplication::sendEvent(viewport, &event);
}

void press(Form1& form, int position) {
    mouse(form, QEvent::MouseButtonPress, centreOf(form, position), Qt::LeftButton, Qt::LeftButton);
}
// Qt reports a move with no causing button; the held button appears only in the last argument.
void moveHeld(Form1& form, int position) {
    mouse(form, QEvent::MouseMove, centreOf(form, position), Qt::NoButton, Qt::LeftButton);
}
// The released button is the cause of the event and no longer among those held.
void release(Form1& form, int position) {
    mouse(form, QEvent::MouseButtonRelease, centreOf(form, position), Qt::LeftButton, Qt::NoButton);
}

// Position of the first entry the list shows.
int topRow(Form1& form) { return form.ListView1->indexAt(QPoint(1, 1)).row() + 1; }

// Position of the last entry the list shows whole.
int bottomRow(Form1& form) {
    // An entry cut off at the lower edge does not count, since its rectangle is not fully inside.
    // With no whole entry the result is 0.
    const QRect shown = form.ListView1->viewport()->rect();
    int last = 0;
    for (int i = 1; i <= form.jobList().count(); ++i)
        if (shown.contains(form.ListView1->visualItemRect(form.ListView1->topLevelItem(i - 1))))
            last = i;
    return last;
}

}  // namespace

TEST(ListReorder, ASlowDragCarriesTheEntryOnePlaceAtATime) {
    TestWindow t(QStringLiteral(TESSAPLY_APP_DIR));
    Form1& form = *t.form;
    fill(form, 5);
    // Scrolling looks at the pointer's place on the screen, not at the event's position. Row 330
    // lies between the thresholds at 304 and 365, so the list stands still and the entries keep
    // their places under the test.
    QCursor::setPos(700, 330);  // between the scroll thresholds

    press(form, 3);
    EXPECT_EQ(form.jobList().selected(), 3);
    moveHeld(form, 2);
    // Entries 3 and 2 trade texts and the selection follows the dragged one, so the next move
    // starts from position 2. Two such steps turn 1 2 3 into 1 3 2 and then 3 1 2.
    EXPECT_EQ(JobListEntries(form), texts({1, 3, 2, 4, 5}));
    EXPECT_EQ(form.jobList().selected(), 2);
    moveHeld(form, 2);  // the same entry again: the texts are equal now
    EXPECT_EQ(JobListEntries(form), texts({1, 3, 2, 4, 5}));
    moveHeld(form, 1);
    EXPECT_EQ(JobListEntries(form), texts({3, 1, 2, 4, 5}));
    EXPECT_EQ(form.jobList().selected(), 1);
    release(form, 1);

    // Moving on without the button changes nothing; the drag never became a drop.
    mouse(form, QEvent::MouseMove, centreOf(form, 4), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(JobListEntries(form), texts({3, 1, 2, 4, 5}));
    // Qt's own drag and drop stays off for the list; the reordering is done by the mouse handlers
    // alone.
    EXPECT_FALSE(form.ListView1->dragEnabled());
}

TEST(ListReorder, AFastDragExchangesWithTheEntryUnderThePointerOnly) {
    TestWindow t;
    Form1& form = *t.form;
    fill(form, 4);
    QCursor::setPos(700, 330);
    press(form, 1);
    // One jump from 1 to 4 swaps just these two. Entries 2 and 3 are not shifted, as they would be
    // if the entry were taken out and inserted again.
    moveHeld(form, 4);
    EXPECT_EQ(JobListEntries(form), texts({4, 2, 3, 1}));
    EXPECT_EQ(form.jobList().selected(), 4);
}

TEST(ListReorder, NothingMovesWithoutAHeldButtonADifferentTextOrADraggedEntry) {
    // Each case starts with a press on entry 1 and then takes away one condition for a move. The
    // duplicate needs no extra step: the entry under the pointer has the same text as the dragged
    // one.
    const struct {
        const char* what;
        QStringList entries;
        std::function<void(Form1&)> before;  // after the press on entry 1
    } cases[] = {
        {"a duplicate of the dragged text", {"/a.psd", "/b.psd", "/a.psd"}, nullptr},
        {"the button released", {"/a.psd", "/b.psd", "/c.psd"}, [](Form1& f) { release(f, 1); }},
        {"the dragged entry removed",
         {"/a.psd", "/b.psd", "/c.psd"},
         [](Form1& f) { f.jobList().remove(1); }},
        {"a press beside the entries after one on an entry",
         {"/a.psd", "/b.psd", "/c.psd"},
         [](Form1& f) {
             release(f, 1);
             // Three entries do not fill the list, so a point just above its lower edge hits none
             // of them; entryAt confirms this with 0.
             const QPoint below(5, f.ListView1->viewport()->height() - 2);
             ASSERT_EQ(f.jobList().entryAt(below.x(), below.y()), 0);
             mouse(f, QEvent::MouseButtonPress, below, Qt::LeftButton, Qt::LeftButton);
         }},
        {"the list cleared and filled again",
         {"/a.psd", "/b.psd", "/c.psd"},
         [](Form1& f) {
             // The new entries take the old positions, so a drag remembered from before the
             // clearing would move /x.psd, which was never pressed.
             f.jobList().clear();
             for (const char* p : {"/x.psd", "/y.psd", "/z.psd"})
                 f.jobList().append(p);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestWindow t;
        Form1& form = *t.form;
        for (const QString& e : c.entries)
            form.jobList().append(e);
        QCursor::setPos(700, 330);
        press(form, 1);
        // The duplicate case has no function, and calling an empty std::function would throw.
        if (c.before)
            c.before(form);
        // Taken after the extra step, since some of the steps change the list themselves.
        const QStringList before = JobListEntries(form);
        moveHeld(form, form.jobList().count());
        EXPECT_EQ(JobListEntries(form), before);
    }
}

TEST(ListReorder, ScrollsByOneEntryOnlyBeyondTheScreenThresholds) {
    // The rows sit on both sides of each threshold: 304 still scrolls up and 305 does not, 364
    // does not scroll and 365 scrolls down.
    const struct {
        int screenRow;
        bool scrollsUp;    // the entry before the hit one comes into view
        bool scrollsDown;  // the entry after it does
    } cases[] = {
        {300, true, false},  {304, true, false}, {305, false, false},
        {364, false, false}, {365, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screenRow);
        TestWindow t;
        Form1& form = *t.form;
        JobListHost& host = form.jobListHost();
        fill(form, 12);
        QCursor::setPos(700, c.screenRow);
        // Stops here if the platform did not really move the pointer, as the scroll results would
        // then mean nothing.
        ASSERT_EQ(host.pointerOnScreen().y(), c.screenRow);

        // Upwards: the hit entry is the first one shown.
        form.ListView1->scrollToItem(form.ListView1->topLevelItem(4),
                                     QAbstractItemView::PositionAtTop);
        ASSERT_EQ(topRow(form), 5);
        // The handlers are called in the order a real click gives: selection, item click, button
        // down, then the move. Entry 6 is dragged onto 5, the first one shown, so scrolling up has
        // to reveal 4.
        form.jobList().select(6);
        ListView1_ItemClick(host, 6);
        ListView1_MouseDown(host, 1, 0, centreOf(form, 6).x(), centreOf(form, 6).y());
        ListView1_MouseMove(host, 1, 0, centreOf(form, 5).x(), centreOf(form, 5).y());
        // The exchange happens in every case; the screen row decides only about scrolling.
        EXPECT_EQ(form.jobList().text(5), QStringLiteral("/in/6.psd"));
        EXPECT_EQ(topRow(form), c.scrollsUp ? 4 : 5);

        // Downwards: the hit entry is the last one shown whole.
        form.ListView1->scrollToTop();
        // Measured, not assumed, because the number of entries that fit depends on the size of the
        // rows.
        const int last = bottomRow(form);
        ASSERT_GE(last, 2);
        form.jobList().select(last - 1);
        ListView1_ItemClick(host, last - 1);
        ListView1_MouseMove(host, 1, 0, centreOf(form, last).x(), centreOf(form, last).y());
        EXPECT_EQ(bottomRow(form), c.scrollsDown ? last + 1 : last);
        ListView1_MouseUp(host, 1, 0, 0, 0);
    }
}

TEST(ListReorder, AtTheListsEndsThereIsNothingToScrollTo) {
    for (int row : {300, 365}) {
        SCOPED_TRACE(row);
        TestWindow t;
        Form1& form = *t.form;
        JobListHost& host = form.jobListHost();
        fill(form, 2);
        QCursor::setPos(700, row);
        // The entry under the pointer is the one at the end being scrolled towards, and 3 - hit is
        // the other. Row 300 drags entry 2 onto 1, and row 365 drags entry 1 onto 2.
        const int hit = row < 305 ? 1 : 2;
        form.jobList().select(3 - hit);
        ListView1_ItemClick(host, 3 - hit);
        ListView1_MouseDown(host, 1, 0, centreOf(form, 3 - hit).x(), centreOf(form, 3 - hit).y());
        ListView1_MouseMove(host, 1, 0, centreOf(form, hit).x(), centreOf(form, hit).y());
        EXPECT_EQ(form.jobList().text(hit), QStringLiteral("/in/%1.psd").arg(3 - hit));
        // Neither position 0 nor position 3 exists. The exchange must still happen, with no
        // attempt to bring such an entry into view.
        EXPECT_EQ(topRow(form), 1);
    }
}

TEST(ListReorder, TheListShowsTheDragPointerWhilePressedAndTheArrowAfter) {
    TestWindow t(QStringLiteral(TESSAPLY_APP_DIR));
    Form1& form = *t.form;
    fill(form, 3);
    QWidget* entries = form.ListView1->viewport();

    press(form, 2);
    EXPECT_EQ(entries->cursor().shape(), Qt::BitmapCursor);
    // The icon is converted to the pixmap's format first, because images in different formats do
    // not compare equal.
    EXPECT_EQ(entries->cursor().pixmap().toImage(),
              QImage(QStringLiteral(TESSAPLY_APP_DIR "/drag.ico"))
                  .convertToFormat(entries->cursor().pixmap().toImage().format()));
    release(form, 2);
    EXPECT_EQ(entries->cursor().shape(), Qt::ArrowCursor);
    // A second press shows that the release did not lose the drag pointer for later drags.
    press(form, 1);
    EXPECT_EQ(entries->cursor().shape(), Qt::BitmapCursor);
    // The window's own pointer is not the list's.
    EXPECT_EQ(form.mousePointer(), Form1::Pointer::Default);
}

TEST(ListReorder, WithoutItsIconTheDragStillWorks) {
    TestWindow t;  // an application folder without drag.ico
    Form1& form = *t.form;
    fill(form, 3);
    QCursor::setPos(700, 330);
    press(form, 3);
    // Qt's built-in drag pointer stands in when the icon cannot be loaded, and no message is
    // shown.
    EXPECT_EQ(form.ListView1->viewport()->cursor().shape(), Qt::DragMoveCursor);
    moveHeld(form, 2);
    moveHeld(form, 1);
    release(form, 1);
    EXPECT_EQ(JobListEntries(form), texts({3, 1, 2}));
    EXPECT_TRUE(t.dialogs.shown.empty());
}

TEST(ListReorder, MovingOverTheListUndoesTheHoverPointerButNotTheBusyOne) {
    const struct {
        Form1::Pointer before, after;
    } cases[] = {
        {Form1::Pointer::Custom, Form1::Pointer::Default},
        {Form1::Pointer::Default, Form1::Pointer::Default},
        {Form1::Pointer::Hourglass, Form1::Pointer::Hourglass},
    };
    for (const auto& c : cases) {
        // The pointer is a scoped enum, which has to be converted before it can be printed in the
        // trace.
        SCOPED_TRACE(int(c.before));
        TestWindow t;
        Form1& form = *t.form;
        fill(form, 2);
        // Through the desktop's own event path, which only passes moves
        // without a button to a control that asks for them.
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        int listMoves = 0;
        QObject::connect(form.ListView1, &ListView::MouseMove, [&] { ++listMoves; });
        form.setMousePointer(c.before);
        // Two places: a move to where the pointer already is does not count.
        QTest::mouseMove(form.ListView1->viewport(), centreOf(form, 1));
        QTest::mouseMove(form.ListView1->viewport(), centreOf(form, 2));
        // Guards the check below: in two of the three cases the pointer is expected to stay the
        // same, which would also hold if no move had reached the list.
        EXPECT_GE(listMoves, 1);
        EXPECT_EQ(form.mousePointer(), c.after);
    }
}
