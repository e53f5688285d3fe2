#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>
#include <set>
#include <utility>

#include <sys/types.h>

class Dialogs;
class Form1;
class JobList;
class QWidget;
class TrappedHandler;

// "Add All PSD File(s) In Folder": asks for an extension and a folder, then
// adds every matching file of the folder and all folders below it.
void PushButton6_Click(Form1& form);

// The folder chooser as the job list uses it. It keeps the folder to preselect
// for as long as it is open.
class FolderBrowser {
public:
    explicit FolderBrowser(Dialogs& dialogs) : dialogs_(dialogs) {}

    // The chosen folder without a trailing separator ("/" stays "/"), empty on
    // cancel. start is preselected when the chooser opens.
    QString BrowseForFolder(QWidget* owner, const QString& prompt, const QString& start);

    // The start folder followed by one NUL, as the chooser was given it.
    const QString& InitialBrowseFolder() const { return initialBrowseFolder_; }

private:
    Dialogs& dialogs_;
    QString initialBrowseFolder_;
};

// One-shot use of a FolderBrowser over the window's dialogs.
QString BrowseForFolder(Form1& owner, const QString& prompt, const QString& start);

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

// One-shot walk over the window's dialogs, yielding to the event loop.
void GetSubDirectories2016(Form1& form, QStringList& folders, bool recurse);

// Names of the files in folder matching pattern ("*" and "?" wildcards, case
// sensitive; "*.*" matches every name), hidden ones included, in directory
// order. Folders and names that are not valid UTF-8 are left out. A missing
// folder has no files; other failures throw AppError.
QStringList ListFiles(const QString& folder, const QString& pattern);

// True when pattern matches the whole name.
bool MatchesPattern(const QString& name, const QString& pattern);

// True when path is an existing regular file (a link to one counts). Needs no
// access to the file itself.
bool IsExistingFile(const QString& path);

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
