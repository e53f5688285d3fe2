#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>
#include <set>
#include <utility>

#include <sys/types.h>

class Dialogs;
class JobList;
class JobListHost;
class QWidget;
class TrappedHandler;

// "Add All PSD File(s) In Folder": asks for an extension and a folder, then
// adds every matching file of the folder and all folders below it.
void PushButton6_Click(JobListHost& host);

// A breadth-first walk below a list of folders. Failures are reported in the
// error box and the walk goes on; no folder (same device and inode) is
// entered twice, so links back to an ancestor neither loop nor repeat files.
class FolderWalk {
public:
    FolderWalk(Dialogs& dialogs, QWidget* owner, std::function<void()> yield = {});

    // folders holds entries ending in "/". Afterwards it holds those entries
    // (less any that turned out gone or closed to us), followed by every
    // accepted sub-folder, level by level, each level in directory order.
    void GetSubDirectories2016(QStringList& folders, bool recurse);

private:
    using Identity = std::pair<dev_t, ino_t>;

    void listSubFolders(const QString& folder, QStringList& folders, QStringList& found);
    // Records the folder's identity; false when the walk already has it.
    bool claim(const QString& folder);

    Dialogs& dialogs_;
    QWidget* owner_;
    std::function<void()> yield_;
    std::set<Identity> claimed_;
};

// One-shot walk over the host's dialogs, yielding as the host does.
void GetSubDirectories2016(JobListHost& host, QStringList& folders, bool recurse);

// True for a name that is not valid UTF-8 or holds a code point below 32,
// from 127 to 159, or "?".
bool HasUnsafeChars(QByteArrayView rawName);
bool HasUnsafeChars(const QString& name);

// Adds the files matching pattern of each folder in the list (entries end in
// "/"): "~" names, missing files and hidden writable files (attributes 34)
// are left out. Steps are reported under labels from firstLabel on; returns
// the next free label.
int AddFilesOfFolders(TrappedHandler& handler, int firstLabel, JobList& jobs,
                      const QStringList& folders, const QString& pattern);
// The same, handing each file to `add`, for any of the patterns.
int AddFilesOfFolders(TrappedHandler& handler, int firstLabel,
                      const std::function<void(const QString&)>& add, const QStringList& folders,
                      const QStringList& patterns);
