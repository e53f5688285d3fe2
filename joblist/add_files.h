#pragma once

#include <QStringList>

class JobListHost;
class QDragMoveEvent;
class QDropEvent;

// "Add PSD File(s)": adds the files chosen in the file dialog.
void PushButton1_Click(JobListHost& host);

// Refuses a drag that carries no local files.
void ListView1_OLEDragOver(JobListHost& host, QDragMoveEvent* event);

// Adds dropped files as they are, and the files of dropped folders and of
// every folder below them.
void ListView1_OLEDragDrop(JobListHost& host, QDropEvent* event);

// Adds paths as a drop adds them, for documents handed over when the program
// starts ("Open with").
void AddDroppedPaths(JobListHost& host, const QStringList& paths);
