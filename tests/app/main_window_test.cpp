/*
 * Compares the main window's live widgets with a table of what they should be, then plays events
 * into it and looks at the outcome. Each test makes its own TestWindow, so no pointer, text or
 * focus carries over from one to the next. The table serves two tests: one checks each control
 * against its row, the other derives the expected Tab order from it. The pointer tests send mouse
 * moves straight to a widget and read back which pointer the form then has.
 */
#include "app/main_window.h"
#include "joblist/list_view.h"
#include "platform/picture_box.h"
#include "platform/text_progress_bar.h"
#include "tests/support/test_window.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>

namespace {

// One control as expected: name and parent are object names, and tabIndex is compared with the
// widget's "TabIndex" property, not with Qt's own focus order. The caption is what captionOf
// returns, so it is empty for kinds of widget that have none there.
struct ControlRow {
    const char* name;
    const char* parent;
    const char* caption;
    QRect twips;  // left, top, width, height
    int tabIndex;
};

// The window's control table: container, caption, geometry in twips, tab order.
const ControlRow kControls[] = {
    {"PushButton16", "Form1", "Help", {120, 120, 7800, 405}, 1},
    {"ListView1", "Form1", "", {120, 630, 7800, 1575}, 0},
    {"PushButton1", "Form1", "Add PSD File(s)", {120, 2300, 3840, 405}, 3},
    {"PushButton6", "Form1", "Add All PSD File(s) In Folder", {4080, 2300, 3840, 405}, 4},
    {"PushButton5", "Form1", "Clear List", {120, 2810, 3840, 405}, 5},
    {"PushButton9", "Form1", "Load Sample/Example Files", {4080, 2790, 3840, 405}, 6},
    {"Frame2", "Form1", "Save As", {120, 3300, 7800, 705}, 11},
    {"Option1", "Frame2", "PSD", {240, 300, 975, 255}, 14},
    {"Option2", "Frame2", "JPG", {1440, 300, 975, 255}, 13},
    {"Option3", "Frame2", "BMP", {2640, 300, 975, 255}, 12},
    {"Frame1", "Form1", "Save Results To This Folder", {120, 4095, 7800, 780}, 8},
    {"Text3", "Frame1", "", {240, 300, 6495, 345}, 9},
    {"PushButton4", "Frame1", "...", {6840, 300, 735, 345}, 10},
    {"PushButton7", "Form1", "Start Saving Layers", {120, 5010, 7800, 405}, 7},
    {"ProgressBar1", "Form1", "Progress Bar", {120, 5550, 7800, 405}, 2},
    {"Creator", "Form1", "", {120, 6480, 615, 495}, 15},
};

// Push and radio buttons share the QAbstractButton branch. Anything else than a button, group box
// or progress bar gives an empty string, so the text inside the folder box or the list plays no
// part in the comparison.
QString captionOf(QWidget* w) {
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->title();
    if (auto* p = qobject_cast<TextProgressBar*>(w))
        return p->text();
    return {};
}

// Fifteen twips make a pixel, as at 96 dpi. Position and size are rounded separately, not the
// right and bottom edges: {120, 2300, 3840, 405} becomes {8, 153, 256, 27}, with 153.33 rounded
// down.
QRect expectedPixels(const QRect& t) {
    auto px = [](int v) { return qRound(v / 15.0); };
    return {px(t.x()), px(t.y()), px(t.width()), px(t.height())};
}

// The event is delivered before sendEvent returns, so the caller can check the pointer on its next
// line. sendEvent doesn't take ownership, which lets the event live on the stack. The real mouse
// stays where it is.
void moveMouseOver(QWidget* widget) {
    QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
}

}  // namespace

TEST(MainWindow, ControlsHaveTheirNamesCaptionsContainersGeometryAndTabOrder) {
    TestWindow t;
    Form1& form = *t.form;
    for (const ControlRow& row : kControls) {
        SCOPED_TRACE(row.name);
        auto* widget = form.findChild<QWidget*>(QString::fromLatin1(row.name));
        // Stops the test at a missing control, as the lines below dereference it.
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->parentWidget()->objectName(), QString::fromLatin1(row.parent));
        EXPECT_EQ(captionOf(widget), QString::fromLatin1(row.caption));
        // Geometry is relative to the parent, which is why the controls inside the frames have
        // small offsets in the table.
        EXPECT_EQ(widget->geometry(), expectedPixels(row.twips));
        EXPECT_EQ(widget->property("TabIndex").toInt(), row.tabIndex);
    }
    // Looked up as plain QObjects, so these two need not be widgets; only their presence is
    // checked.
    EXPECT_NE(form.findChild<QObject*>(QStringLiteral("CommonDialog1")), nullptr);
    EXPECT_NE(form.findChild<QObject*>(QStringLiteral("SkinFramework1")), nullptr);
}

TEST(MainWindow, FocusChainFollowsTheTabOrder) {
    TestWindow t;
    Form1& form = *t.form;
    // Only controls that take focus are in the chain; frames, the bar and the
    // picture box keep their tab index but are passed over.
    std::vector<std::pair<int, QWidget*>> byTab;
    for (const ControlRow& row : kControls) {
        QWidget* w = form.findChild<QWidget*>(QString::fromLatin1(row.name));
        if (w->focusPolicy() & Qt::TabFocus)
            byTab.emplace_back(row.tabIndex, w);
    }
    // The 16 rows less the two frames, the bar and the picture box. Without this count, controls
    // that lost their Tab focus would just drop out of the comparison below.
    ASSERT_EQ(byTab.size(), 12u);
    // The table is not in tab order: the three options stand there as 14, 13, 12, so Tab reaches
    // them from BMP to PSD.
    std::sort(byTab.begin(), byTab.end(), [](auto& a, auto& b) { return a.first < b.first; });
    // Compares neighbours only; the step from the last control back to the first is not looked at.
    for (size_t i = 0; i + 1 < byTab.size(); ++i) {
        // The next widget of our own in the focus chain is the next by tab index.
        QWidget* next = byTab[i].second->nextInFocusChain();
        // Widgets without the property, such as the inner parts of a compound widget, are stepped
        // over. Qt's focus chain is a ring, so the walk ends at the latest on the widget it began
        // with, which meets both conditions.
        while (next &&
               (next->property("TabIndex").isNull() || !(next->focusPolicy() & Qt::TabFocus)))
            next = next->nextInFocusChain();
        EXPECT_EQ(next, byTab[i + 1].second)
            << byTab[i].second->objectName().toStdString() << " -> "
            << (next ? next->objectName().toStdString() : "none");
    }
}

TEST(MainWindow, FixedWhiteClientAreaWithCreatorBelowIt) {
    TestWindow t;
    Form1& form = *t.form;
    // The 520 pixel wide controls with a margin of 8 on either side give 536.
    EXPECT_EQ(form.size(), QSize(536, 405));
    // Equal limits are what keeps the user from resizing the window.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_EQ(form.palette().color(QPalette::Window), QColor(Qt::white));
    // Its 6480 twips are 432 pixels, below the 405 of the client area and so out of sight.
    EXPECT_GE(form.Creator->geometry().top(), 405);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
}

TEST(MainWindow, FontsAreArialBold) {
    TestWindow t;
    Form1& form = *t.form;
    for (QPushButton* button : form.findChildren<QPushButton*>()) {
        SCOPED_TRACE(button->objectName().toStdString());
        // family() is the name asked for, not the font found for it, so this holds on a machine
        // without that font too.
        EXPECT_EQ(button->font().family(), QStringLiteral("Arial"));
        // pointSizeF is -1 for a font sized in pixels, so the sizes must be set in points; at 96
        // dpi 11.25 points are 15 pixels.
        EXPECT_DOUBLE_EQ(button->font().pointSizeF(), 11.25);
        EXPECT_TRUE(button->font().bold());
    }
    for (QWidget* w : {static_cast<QWidget*>(form.ListView1), static_cast<QWidget*>(form.Frame1),
                       static_cast<QWidget*>(form.Option1), static_cast<QWidget*>(form.Text3)}) {
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_EQ(w->font().family(), QStringLiteral("Arial"));
        EXPECT_DOUBLE_EQ(w->font().pointSizeF(), 9.0);
        EXPECT_TRUE(w->font().bold());
    }
}

TEST(MainWindow, JobListIsAReportListWithItsTooltip) {
    TestWindow t;
    Form1& form = *t.form;
    EXPECT_EQ(
        form.ListView1->toolTip(),
        QStringLiteral("Drag and drop files here. Double-click item to remove it. Move | line "
                       "to right and out of window to reveal full names."));
    // Unsorted, rows stay in the order they were put in; without root decoration no room is kept
    // for expand arrows in a flat list.
    EXPECT_FALSE(form.ListView1->isSortingEnabled());
    EXPECT_FALSE(form.ListView1->rootIsDecorated());
    // Documents of one folder differ at the end of their paths, so that end stays in sight.
    EXPECT_EQ(form.ListView1->textElideMode(), Qt::ElideMiddle);
}

TEST(MainWindow, ProgressBarShowsItsTextAndADoubleValue) {
    TestWindow t;
    TextProgressBar& bar = *t.form->ProgressBar1;
    EXPECT_TRUE(bar.isTextVisible());
    EXPECT_EQ(bar.text(), QStringLiteral("Progress Bar"));
    // A third of 100 has no exact integer: percent() must give back the double, while value()
    // holds the whole 33.
    bar.setPercent(100.0 / 3.0);
    EXPECT_DOUBLE_EQ(bar.percent(), 100.0 / 3.0);
    EXPECT_EQ(bar.value(), 33);
}

TEST(MainWindow, ButtonsSetTheCustomPointerAndTheBackgroundTheDefault) {
    TestWindow t;
    Form1& form = *t.form;
    const QList<QPushButton*> buttons = {form.PushButton1, form.PushButton4, form.PushButton5,
                                         form.PushButton6, form.PushButton7, form.PushButton9,
                                         form.PushButton16};
    for (QPushButton* button : buttons) {
        SCOPED_TRACE(button->objectName().toStdString());
        // Starts from the other pointer each time, so that the expected one can only come from
        // this move.
        form.setMousePointer(Form1::Pointer::Default);
        moveMouseOver(button);
        EXPECT_EQ(form.mousePointer(), Form1::Pointer::Custom);
    }
    for (QWidget* background : {static_cast<QWidget*>(&form), static_cast<QWidget*>(form.Frame1),
                                static_cast<QWidget*>(form.Frame2)}) {
        SCOPED_TRACE(background->objectName().toStdString());
        form.setMousePointer(Form1::Pointer::Custom);
        moveMouseOver(background);
        EXPECT_EQ(form.mousePointer(), Form1::Pointer::Default);
    }
}

TEST(MainWindow, ControlsWithoutFeedbackLeaveThePointerAlone) {
    TestWindow t;
    Form1& form = *t.form;
    for (QWidget* quiet : {static_cast<QWidget*>(form.Option1), static_cast<QWidget*>(form.Text3),
                           static_cast<QWidget*>(form.ProgressBar1)}) {
        SCOPED_TRACE(quiet->objectName().toStdString());
        // Custom is the pointer that a move over the background turns into the default, so a
        // control treated as background would show here.
        form.setMousePointer(Form1::Pointer::Custom);
        moveMouseOver(quiet);
        EXPECT_EQ(form.mousePointer(), Form1::Pointer::Custom);
    }
}

TEST(MainWindow, HoverNeverDisturbsTheBusyPointer) {
    TestWindow t;
    Form1& form = *t.form;
    // Set once, before the loop: the widgets include buttons, which otherwise set Custom, and
    // backgrounds, which otherwise set Default, and the hourglass must outlast them all.
    form.setMousePointer(Form1::Pointer::Hourglass);
    for (QWidget* w :
         {static_cast<QWidget*>(form.PushButton7), static_cast<QWidget*>(&form),
          static_cast<QWidget*>(form.Frame1), static_cast<QWidget*>(form.PushButton4)}) {
        moveMouseOver(w);
        EXPECT_EQ(form.mousePointer(), Form1::Pointer::Hourglass);
        // The cursor the user sees must agree with the pointer the form reports.
        EXPECT_EQ(form.cursor().shape(), Qt::WaitCursor);
    }
}

TEST(MainWindow, ClosingEndsTheProgramAtOnceWithoutAsking) {
    TestWindow t;
    t.form->show();
    t.form->setMousePointer(Form1::Pointer::Hourglass);  // also during a long operation
    t.form->close();
    // The window's request to end the program is counted here, and must come exactly once.
    EXPECT_EQ(t.endProgramCalls, 1);
    EXPECT_TRUE(t.dialogs.shown.empty());
}
