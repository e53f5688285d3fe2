#include "joblist/job_list.h"

#include "platform/app_error.h"

#include <QCursor>
#include <QTreeWidget>

JobList::JobList(QTreeWidget& view) : view_(view) {}

void JobList::append(const QString& path) {
    auto* item = new QTreeWidgetItem(QStringList{path});
    view_.addTopLevelItem(item);
}

int JobList::count() const { return view_.topLevelItemCount(); }

void JobList::checkPosition(int i) const {
    if (i < 1 || i > count())
        throw AppError(ErrorNumber::SubscriptOutOfRange,
                       QStringLiteral("Index out of bounds: entry %1 of %2").arg(i).arg(count()));
}

QString JobList::text(int i) const {
    checkPosition(i);
    return view_.topLevelItem(i - 1)->text(0);
}

void JobList::setText(int i, const QString& text) {
    checkPosition(i);
    view_.topLevelItem(i - 1)->setText(0, text);
}

int JobList::selected() const {
    const QList<QTreeWidgetItem*> items = view_.selectedItems();
    if (items.isEmpty())
        return 0;
    return view_.indexOfTopLevelItem(items.constFirst()) + 1;
}

void JobList::select(int i) {
    checkPosition(i);
    QTreeWidgetItem* item = view_.topLevelItem(i - 1);
    view_.setCurrentItem(item);
    item->setSelected(true);
}

void JobList::remove(int i) {
    checkPosition(i);
    delete view_.takeTopLevelItem(i - 1);
}

void JobList::clear() { view_.clear(); }

JobList::Entry JobList::entry(int i) const {
    checkPosition(i);
    return Entry(view_.model()->index(i - 1, 0));
}

int JobList::position(const Entry& entry) const {
    if (!entry.isValid() || entry.model() != view_.model())
        return 0;
    return entry.row() + 1;
}

int JobList::entryAt(int x, int y) const {
    QTreeWidgetItem* item = view_.itemAt(x, y);
    return item ? view_.indexOfTopLevelItem(item) + 1 : 0;
}

void JobList::scrollIntoView(int i) {
    checkPosition(i);
    view_.scrollToItem(view_.topLevelItem(i - 1), QAbstractItemView::EnsureVisible);
}

void JobList::setPointer(const QCursor& pointer) { view_.viewport()->setCursor(pointer); }

void JobList::setAutomaticDrag(bool on) { view_.setDragEnabled(on); }
