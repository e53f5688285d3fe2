#pragma once

// Searching folders for files: a breadth-first walk below a list of folders
// and the files of each that match a pattern. The window's "Add All" and
// folder drops run its steps as labelled steps of their handlers; the
// command line runs the plain SearchFolders.

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>
#include <set>
#include <utility>

#include <sys/types.h>

class LabelledSteps;

// A breadth-first walk below a list of folders. Failures go to the steps
// (the error box, or a callback) and the walk goes on; no folder (same
// device and inode) is entered twice, so links back to an ancestor neither
// loop nor repeat files.
class FolderWalk {
public:
    explicit FolderWalk(LabelledSteps& steps, std::function<void()> yield = {});

    // The walk never enters `folder`, so nothing below it is found either.
    void skip(const QString& folder);

    // folders holds entries ending in "/". Afterwards it holds those entries
    // (less any that turned out gone or closed to us), followed by every
    // accepted sub-folder, level by level, each level in directory order.
    void GetSubDirectories2016(QStringList& folders, bool recurse);

private:
    using Identity = std::pair<dev_t, ino_t>;

    void listSubFolders(const QString& folder, QStringList& folders, QStringList& found);
    // Records the folder's identity; false when the walk already has it.
    bool claim(const QString& folder);

    LabelledSteps& steps_;
    std::function<void()> yield_;
    std::set<Identity> claimed_;
};

// True for a name that is not valid UTF-8 or holds a code point below 32,
// from 127 to 159, or "?".
bool HasUnsafeChars(QByteArrayView rawName);
bool HasUnsafeChars(const QString& name);

// Hands `add` the files matching any of the patterns of each folder in the
// list (entries end in "/"): "~" names, missing files and hidden writable
// files (attributes 34) are left out. Steps are labelled from firstLabel on;
// returns the next free label.
int AddFilesOfFolders(LabelledSteps& steps, int firstLabel,
                      const std::function<void(const QString&)>& add, const QStringList& folders,
                      const QStringList& patterns);

// The files matching any of the patterns in the given folders and every
// folder below them, in the order "Add All" adds them. The folder `skipped`
// (and so all below it) is never entered unless it is one of the folders
// given. A failure is told to `failed` with its reason, and the search goes on.
QStringList SearchFolders(const QStringList& folders, const QStringList& patterns,
                          const std::function<void(const QString& reason)>& failed,
                          const QString& skipped = {});
