/*
 * Translates Qt's events into the signals the list's handlers work from: buttons and modifiers
 * become small bit codes, keys become virtual-key codes. On a press the view acts first, so
 * receivers find the selection already updated; a key is reported before the view acts on it.
 * Drags and drops bypass the base class, which leaves the answer to the receiver.
 */
#include "joblist/list_view.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

// The bits add up: left and right held together during a move give 1 + 2 = 3. A press or release
// passes the one button that changed.
int buttonCode(Qt::MouseButtons buttons) {
    int code = 0;
    if (buttons & Qt::LeftButton)
        code |= 1;
    if (buttons & Qt::RightButton)
        code |= 2;
    if (buttons & Qt::MiddleButton)
        code |= 4;
    return code;
}

int shiftCode(Qt::KeyboardModifiers modifiers) {
    int code = 0;
    if (modifiers & Qt::ShiftModifier)
        code |= 1;
    if (modifiers & Qt::ControlModifier)
        code |= 2;
    if (modifiers & Qt::AltModifier)
        code |= 4;
    return code;
}

}  // namespace

ListView::ListView(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSortingEnabled(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAcceptDrops(true);
    // The view takes drops but never starts a drag of its own, which would compete with the
    // reorder by mouse.
    setDragDropMode(QAbstractItemView::DropOnly);
    // Without tracking, Qt reports moves only while a button is held, and the handlers also act on
    // plain hovering.
    setMouseTracking(true);
    // Paths from one folder share their start: the end is what tells them apart.
    setTextElideMode(Qt::ElideMiddle);
    header()->setStretchLastSection(false);
    setHeaderHidden(false);
}

int ListView::keyCode(int qtKey) {
    // For letters and digits Qt's key values equal the virtual-key codes, so they pass unchanged.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return qtKey;
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return qtKey;
    // Both ranges are contiguous: F5 gives 112 + 4 = 116.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 112 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Tab:
        return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Control:
        return 17;
    case Qt::Key_Alt:
        return 18;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Space:
        return 32;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Insert:
        return 45;
    case Qt::Key_Delete:
        return 46;
    default:
        return 0;
    }
}

void ListView::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeWidget::mouseDoubleClickEvent(event);
    emit DblClick();
}

void ListView::keyPressEvent(QKeyEvent* event) {
    emit KeyDown(keyCode(event->key()));
    QTreeWidget::keyPressEvent(event);
}

void ListView::mousePressEvent(QMouseEvent* event) {
    QTreeWidget::mousePressEvent(event);
    // ItemClick goes out before MouseDown, and only for a press on an entry; a press beside the
    // entries sends MouseDown alone.
    if (QTreeWidgetItem* item = itemAt(event->position().toPoint()))
        emit ItemClick(item);
    const QPoint p = event->position().toPoint();
    emit MouseDown(buttonCode(event->button()), shiftCode(event->modifiers()), p.x(), p.y());
}

void ListView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    emit MouseMove(buttonCode(event->buttons()), shiftCode(event->modifiers()), p.x(), p.y());
    // Moving a pressed entry is the reorder drag's, not the view's rubber band.
    if (event->buttons() == Qt::NoButton)
        QTreeWidget::mouseMoveEvent(event);
}

void ListView::mouseReleaseEvent(QMouseEvent* event) {
    QTreeWidget::mouseReleaseEvent(event);
    const QPoint p = event->position().toPoint();
    emit MouseUp(buttonCode(event->button()), shiftCode(event->modifiers()), p.x(), p.y());
}

void ListView::dragEnterEvent(QDragEnterEvent* event) {
    event->acceptProposedAction();
    emit OLEDragOver(event);
}

void ListView::dragMoveEvent(QDragMoveEvent* event) {
    // Accepting comes first so that a receiver's ignore() during the signal has the last word.
    event->acceptProposedAction();
    emit OLEDragOver(event);
}

void ListView::dropEvent(QDropEvent* event) {
    event->acceptProposedAction();
    emit OLEDragDrop(event);
}
