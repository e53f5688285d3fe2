#include "joblist/folder_search.h"

#include "platform/app_error.h"
#include "platform/directory_reader.h"
#include "platform/file_attributes.h"
#include "platform/file_listing.h"
#include "platform/labelled_steps.h"
#include "platform/shell_utils.h"
#include "psd/text_encoding.h"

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

FolderWalk::FolderWalk(LabelledSteps& steps, std::function<void()> yield)
    : steps_(steps), yield_(yield ? std::move(yield) : std::function<void()>([] {})) {}

void FolderWalk::skip(const QString& folder) { claim(folder); }

bool FolderWalk::claim(const QString& folder) {
    struct stat info {};
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0)
        return false;
    return claimed_.insert({info.st_dev, info.st_ino}).second;
}

void FolderWalk::GetSubDirectories2016(QStringList& folders, bool recurse) {
    LabelledSteps& handler = steps_;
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

int AddFilesOfFolders(LabelledSteps& handler, int firstLabel,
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

QStringList SearchFolders(const QStringList& paths, const QStringList& patterns,
                          const std::function<void(const QString& reason)>& failed,
                          const QString& skipped) {
    ReportingSteps steps(failed);
    QStringList folders;
    for (const QString& path : paths)
        folders.append(path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/'));
    FolderWalk walk(steps);
    if (!skipped.isEmpty())
        walk.skip(skipped);
    walk.GetSubDirectories2016(folders, true);
    QStringList files;
    AddFilesOfFolders(
        steps, 120, [&](const QString& file) { files.append(file); }, folders, patterns);
    return files;
}
