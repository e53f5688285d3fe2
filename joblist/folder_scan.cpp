#include "joblist/folder_scan.h"

#include "joblist/job_list.h"
#include "joblist/job_list_host.h"
#include "platform/app_error.h"
#include "platform/directory_reader.h"
#include "platform/error_context.h"
#include "platform/event_loop.h"
#include "platform/file_attributes.h"
#include "platform/file_listing.h"
#include "platform/folder_browser.h"
#include "platform/settings_store.h"
#include "platform/shell_utils.h"
#include "platform/trapped_handler.h"
#include "psd/psd_text.h"

#include <QFile>

#include <algorithm>
#include <string_view>

#include <sys/stat.h>

namespace {

// Longest folder path and folder name the walk takes on, in UTF-16 units.
constexpr int kMaxPath = 260;
// Hidden system folders (with or without a reparse point) are never walked.
constexpr int kHiddenSystemFolder =
    FileAttribute::Directory | FileAttribute::System | FileAttribute::Hidden;
constexpr int kHiddenSystemLink = kHiddenSystemFolder | FileAttribute::ReparsePoint;
// A hidden, writable regular file: left out of the job list.
constexpr int kHiddenWritableFile = FileAttribute::Archive | FileAttribute::Hidden;

bool isHiddenSystemFolder(int attributes) {
    return attributes == kHiddenSystemFolder || attributes == kHiddenSystemLink;
}

bool isRoot(const QString& folder) {
    return !folder.isEmpty() && folder.count(QLatin1Char('/')) == folder.size();
}

bool isUnsafeCodePoint(char32_t point) {
    return point < 32 || (point >= 127 && point <= 159) || point == U'?';
}

void removeFirst(QStringList& list, const QString& entry) {
    const qsizetype at = list.indexOf(entry);
    if (at >= 0)
        list.removeAt(at);
}

}  // namespace

FolderWalk::FolderWalk(Dialogs& dialogs, QWidget* owner, std::function<void()> yield)
    : dialogs_(dialogs),
      owner_(owner),
      yield_(yield ? std::move(yield) : std::function<void()>(DoEvents)) {}

bool FolderWalk::claim(const QString& folder) {
    struct stat info {};
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0)
        return false;
    return claimed_.insert({info.st_dev, info.st_ino}).second;
}

void FolderWalk::GetSubDirectories2016(QStringList& folders, bool recurse) {
    TrappedHandler handler(dialogs_, owner_, AddFolderContext(u"GetSubDirectories2016"));
    QStringList found;
    // Entries that cannot be listed leave `folders` as the loop goes on.
    const QStringList entries = folders;
    for (const QString& folder : entries) {
        if (!handler.test(100, [&] { return FolderExists(folder) && folder.size() < kMaxPath; }))
            continue;
        handler.step(102, yield_);
        if (handler.test(104,
                         [&] { return !isRoot(folder) && isHiddenSystemFolder(GetAttr(folder)); }))
            continue;
        handler.step(106, [&] { listSubFolders(folder, folders, found); });
    }
    if (handler.test(108, [&] { return recurse && !found.isEmpty(); }))
        GetSubDirectories2016(found, true);
    for (const QString& sub : found) {
        if (!handler.test(110, [&] { return FolderExists(sub); }))
            continue;
        handler.step(112, yield_);
        if (handler.test(114, [&] { return isRoot(sub) || !isHiddenSystemFolder(GetAttr(sub)); }))
            handler.step(116, [&] { folders.append(sub); });
    }
}

void FolderWalk::listSubFolders(const QString& folder, QStringList& folders, QStringList& found) {
    // The folder itself counts as entered, so a link back to it is not.
    claim(folder);
    try {
        DirectoryReader reader(folder);
        while (const dirent* entry = reader.next()) {
            struct stat info {};
            if (!reader.isFolder(*entry, info))
                continue;
            yield_();
            const QByteArrayView raw(entry->d_name);
            if (HasUnsafeChars(raw))
                continue;
            const QString name = QString::fromUtf8(raw);
            if (name.size() >= kMaxPath || name.contains(QLatin1Char('?')) ||
                name == QLatin1String(".") || name == QLatin1String(".."))
                continue;
            if (!claimed_.insert({info.st_dev, info.st_ino}).second)
                continue;
            found.append(folder + name + QLatin1Char('/'));
        }
    } catch (const AppError& error) {
        // A folder that is gone or closed to us is dropped without a word.
        if (error.number() != ErrorNumber::PermissionDenied &&
            error.number() != ErrorNumber::PathNotFound)
            throw;
        removeFirst(folders, folder);
    }
}

void GetSubDirectories2016(JobListHost& host, QStringList& folders, bool recurse) {
    FolderWalk walk(host.dialogs(), host.owner(), [&host] { host.yield(); });
    walk.GetSubDirectories2016(folders, recurse);
}

bool HasUnsafeChars(QByteArrayView rawName) {
    bool unsafe = false;
    const std::string_view bytes(rawName.data(), size_t(rawName.size()));
    if (!psd::forEachCodePoint(
            bytes, [&](char32_t point) { unsafe = unsafe || isUnsafeCodePoint(point); }))
        return true;
    return unsafe;
}

bool HasUnsafeChars(const QString& name) {
    if (!name.isValidUtf16())
        return true;
    for (const QChar c : name)
        if (isUnsafeCodePoint(c.unicode()))
            return true;
    return false;
}

int AddFilesOfFolders(TrappedHandler& handler, int firstLabel, JobList& jobs,
                      const QStringList& folders, const QString& pattern) {
    return AddFilesOfFolders(
        handler, firstLabel, [&jobs](const QString& path) { jobs.append(path); }, folders,
        QStringList{pattern});
}

int AddFilesOfFolders(TrappedHandler& handler, int firstLabel,
                      const std::function<void(const QString&)>& add, const QStringList& folders,
                      const QStringList& patterns) {
    const int label = firstLabel;
    for (const QString& entry : folders) {
        QString folder;
        handler.step(label, [&] { folder = entry.chopped(1); });
        QStringList names;
        handler.step(label + 2, [&] {
            if (patterns.size() == 1) {
                names = ListFiles(folder, patterns.constFirst());
                return;
            }
            for (const QString& name : ListFiles(folder, QStringLiteral("*.*")))
                if (std::any_of(patterns.begin(), patterns.end(),
                                [&](const QString& p) { return MatchesPattern(name, p); }))
                    names.append(name);
        });
        for (const QString& name : names) {
            if (handler.test(label + 4, [&] { return name.startsWith(QLatin1Char('~')); }))
                continue;
            const QString path = folder + QLatin1Char('/') + name;
            if (handler.test(label + 6, [&] {
                    return IsExistingFile(path) && GetAttr(path) != kHiddenWritableFile;
                }))
                handler.step(label + 8, [&] { add(PathCollapse(path)); });
        }
    }
    return label + 10;
}

void PushButton6_Click(JobListHost& host) {
    TrappedHandler handler(host.dialogs(), host.owner(), FormHandlerContext(u"PushButton6_Click"));
    QString answer;
    handler.step(100, [&] {
        const QString prompt = QStringLiteral("Enter file extension to load:") +
                               QStringLiteral("\r\r") +
                               QStringLiteral(
                                   "(* for all files, txt for all txt files, doc for all "
                                   "doc files, etc.)");
        const QString preset =
            host.settings().read(QStringLiteral("Extension"), QStringLiteral("psd"));
        answer = host.dialogs().inputBox(host.owner(), prompt, host.applicationTitle(), preset);
    });
    if (handler.test(102, [&] { return answer.isEmpty(); }))
        return;
    handler.step(104, [&] { host.settings().write(QStringLiteral("Extension"), answer); });

    QString lastFolder;
    handler.step(
        106, [&] { lastFolder = host.settings().read(QStringLiteral("LastFolder"), QString()); });
    QString chosen;
    handler.step(108, [&] {
        chosen = BrowseForFolder(host.dialogs(), host.owner(),
                                 QStringLiteral("Please select folder:"), lastFolder);
    });
    if (handler.test(110, [&] { return chosen.isEmpty(); }))
        return;
    handler.step(112, [&] { host.settings().write(QStringLiteral("LastFolder"), chosen); });

    handler.step(114, [&] { host.setBusy(true); });
    QStringList folders;
    handler.step(116, [&] { folders = {chosen + QLatin1Char('/')}; });
    handler.step(118, [&] { GetSubDirectories2016(host, folders, true); });
    const int next =
        AddFilesOfFolders(handler, 120, host.jobList(), folders, QStringLiteral("*.") + answer);
    handler.step(next, [&] { host.setBusy(false); });
}
