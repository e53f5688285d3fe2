#pragma once

#include <QPersistentModelIndex>
#include <QString>

class QCursor;
class QTreeWidget;

// The job list: the documents the next export run processes, one entry per
// full path, addressed by 1-based position, in the order they were added.
// Duplicates are allowed and the list is never sorted.
class JobList {
public:
    explicit JobList(QTreeWidget& view);

    void append(const QString& path);
    int count() const;
    // Text of entry i (1-based); throws AppError for a position not in the list.
    QString text(int i) const;
    void setText(int i, const QString& text);
    // Position of the selected entry, 0 when none is selected.
    int selected() const;
    void select(int i);
    void remove(int i);
    void clear();

    // A reference to one entry: it follows the entry when others are removed
    // before it, and is lost with it.
    using Entry = QPersistentModelIndex;
    Entry entry(int i) const;
    // The entry's position, 0 when it has been removed.
    int position(const Entry& entry) const;
    // Position of the entry under the point (the list's own coordinates), 0 when none.
    int entryAt(int x, int y) const;
    // Scrolls the list as little as makes entry i fully visible.
    void scrollIntoView(int i);

    // The list's own pointer, over the entries.
    void setPointer(const QCursor& pointer);
    // Whether pressing an entry and moving starts the list's automatic drag.
    void setAutomaticDrag(bool on);

    QTreeWidget& view() { return view_; }

private:
    void checkPosition(int i) const;

    QTreeWidget& view_;
};
