#pragma once

#include "joblist/folder_search.h"

#include <QString>
#include <QStringList>

#include <functional>

class Dialogs;
class JobList;
class JobListHost;
class QWidget;
class TrappedHandler;

// "Add All PSD File(s) In Folder": asks for an extension and a folder, then
// adds every matching file of the folder and all folders below it.
void PushButton6_Click(JobListHost& host);

// The walk as the folder module runs it: its own trapping handler reports
// each failure in the error box and the walk goes on. `yield` runs at each
// of its yields (the event loop's by default).
void GetSubDirectories2016(Dialogs& dialogs, QWidget* owner, QStringList& folders, bool recurse,
                           std::function<void()> yield = {});
// The same over the host's dialogs, yielding as the host does.
void GetSubDirectories2016(JobListHost& host, QStringList& folders, bool recurse);

// Adds the files matching pattern of each folder in the list to the job
// list, as the handler's labelled steps from firstLabel on; returns the next
// free label.
int AddFilesOfFolders(TrappedHandler& handler, int firstLabel, JobList& jobs,
                      const QStringList& folders, const QString& pattern);
