#pragma once

#include <QString>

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

    QTreeWidget& view() { return view_; }

private:
    void checkPosition(int i) const;

    QTreeWidget& view_;
};
