#pragma once

#include "joblist/job_list.h"

class JobListHost;

// Moving entries by mouse: an entry pressed and moved up or down the list
// exchanges its text with each entry the pointer passes over, and the list
// scrolls by one entry when the pointer is high or low on the screen. Built
// from the list's own mouse notifications, never from a drag and drop, so a
// reorder can never turn into a file drop.

// Kept by the window from one notification to the next.
struct ReorderDrag {
    // From a button press in the list until the next release in it.
    bool MouseIsDown = false;
    // The entry being moved; lost when it is removed from the list.
    JobList::Entry DraggedItem;
};

// Screen rows (pixels from the top edge) above which the entry before the one
// under the pointer is scrolled into view, and from which on the one after it.
inline constexpr int kScrollUpBelowRow = 305;
inline constexpr int kScrollDownFromRow = 365;

// `clicked` is the position of the entry clicked; the drag takes the selected one.
void ListView1_ItemClick(JobListHost& host, int clicked);
void ListView1_MouseDown(JobListHost& host, int button, int shift, int x, int y);
void ListView1_MouseMove(JobListHost& host, int button, int shift, int x, int y);
void ListView1_MouseUp(JobListHost& host, int button, int shift, int x, int y);
