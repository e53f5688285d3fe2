#include "joblist/list_reorder.h"

#include "joblist/job_list_host.h"

#include <QCursor>
#include <QImageReader>
#include <QPixmap>

#include <utility>

namespace {

// The drag pointer, read afresh from drag.ico at every click. Without a
// readable icon the desktop's own move pointer stands in: the drag does not
// depend on the picture. Said once on the terminal, not in a box that
// would break off the press.
QCursor DragPointer(const QString& iconFile) {
    QImageReader reader(iconFile);
    const QImage icon = reader.read();
    if (icon.isNull()) {
        static bool told = false;
        if (!std::exchange(told, true))
            qWarning("The drag pointer %s cannot be read (%s); the move pointer stands in.",
                     qUtf8Printable(iconFile), qUtf8Printable(reader.errorString()));
        return QCursor(Qt::DragMoveCursor);
    }
    return QCursor(QPixmap::fromImage(icon));
}

}  // namespace

void ListView1_ItemClick(JobListHost& host, int /*clicked*/) {
    JobList& list = host.jobList();
    list.setPointer(DragPointer(host.applicationFolder() + QStringLiteral("/drag.ico")));
    list.setAutomaticDrag(false);
    const int selected = list.selected();
    host.reorderDrag().DraggedItem = selected > 0 ? list.entry(selected) : JobList::Entry();
}

void ListView1_MouseDown(JobListHost& host, int, int, int x, int y) {
    ReorderDrag& drag = host.reorderDrag();
    drag.MouseIsDown = true;
    // A press beside the entries starts no drag: the entry an earlier click
    // picked must not move when the user never pressed on it.
    if (host.jobList().entryAt(x, y) == 0)
        drag.DraggedItem = JobList::Entry();
}

void ListView1_MouseMove(JobListHost& host, int, int, int x, int y) {
    if (!host.isBusy())
        host.showDefaultPointer();
    ReorderDrag& drag = host.reorderDrag();
    if (!drag.MouseIsDown)
        return;

    JobList& list = host.jobList();
    const int hit = list.entryAt(x, y);
    const int dragged = list.position(drag.DraggedItem);
    if (hit == 0 || dragged == 0)
        return;
    const QString draggedText = list.text(dragged);
    const QString hitText = list.text(hit);
    if (draggedText == hitText)
        return;

    list.setText(dragged, hitText);
    list.setText(hit, draggedText);
    list.select(hit);
    drag.DraggedItem = list.entry(hit);

    const int row = host.pointerOnScreen().y();
    if (row < kScrollUpBelowRow) {
        if (hit >= 2)
            list.scrollIntoView(hit - 1);
    } else if (row >= kScrollDownFromRow && hit + 1 <= list.count()) {
        list.scrollIntoView(hit + 1);
    }
}

void ListView1_MouseUp(JobListHost& host, int, int, int, int) {
    host.reorderDrag().MouseIsDown = false;
    host.jobList().setPointer(QCursor(Qt::ArrowCursor));
}
