/*
 * Derives an attribute mask from a file's mode bits and its name. Both public functions turn the
 * path into native bytes without trailing slashes and hand them to readAttributes, which answers a
 * mask, or -1 and an errno. GetAttr turns that errno into an AppError; FolderExists drops it and
 * answers false. Nothing is cached, so each call asks the file system again.
 */
#include "platform/file_attributes.h"

#include "platform/app_error.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// Stopping at one character keeps "/" from becoming empty; "/tmp//" becomes "/tmp".
QByteArray nativeEntryPath(const QString& path) {
    QByteArray native = QFile::encodeName(path);
    // "dir/" names the folder itself; lstat would follow a link named so.
    while (native.size() > 1 && native.endsWith('/'))
        native.chop(1);
    return native;
}

// Without a slash lastIndexOf gives -1, so mid(0) takes the whole text as the name.
bool isHiddenName(const QByteArray& nativePath) {
    const qsizetype slash = nativePath.lastIndexOf('/');
    const QByteArray name = nativePath.mid(slash + 1);
    return name.startsWith('.') && name != "." && name != "..";
}

// A regular file of mode 0444 gives 32 + 1 = 33. Anything neither folder nor regular file, such as
// a socket, gets no type bit.
int attributesOfMode(mode_t mode) {
    int attributes = 0;
    if (S_ISDIR(mode))
        attributes |= FileAttribute::Directory;
    else if (S_ISREG(mode))
        attributes |= FileAttribute::Archive;
    if (!(mode & S_IWUSR))
        attributes |= FileAttribute::ReadOnly;
    return attributes;
}

// The attributes, or -1 with the errno of the failed lookup.
int readAttributes(const QByteArray& native, int& error) {
    struct stat entry {};
    if (native.isEmpty()) {
        error = ENOENT;
        return -1;
    }
    if (::lstat(native.constData(), &entry) != 0) {
        error = errno;
        return -1;
    }
    int attributes = 0;
    // A link to a folder its owner may write gives 1024 + 16 = 1040, so FolderExists holds for it
    // too.
    if (S_ISLNK(entry.st_mode)) {
        attributes |= FileAttribute::ReparsePoint;
        struct stat target {};
        // A dangling link has only its own bit.
        if (::stat(native.constData(), &target) == 0)
            attributes |= attributesOfMode(target.st_mode);
    } else {
        attributes |= attributesOfMode(entry.st_mode);
    }
    // For a link this looks at the link's own name, not its target's.
    if (isHiddenName(native))
        attributes |= FileAttribute::Hidden;
    return attributes;
}

// "a.txt" is looked up in ".", "/a" in "/" and "/x/a" in "/x". stat follows links, so a linked
// parent folder counts.
bool parentFolderExists(const QByteArray& native) {
    const qsizetype slash = native.lastIndexOf('/');
    const QByteArray parent = slash < 0    ? QByteArray(".")
                              : slash == 0 ? QByteArray("/")
                                           : native.left(slash);
    struct stat info {};
    return ::stat(parent.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// ENOENT alone does not tell a missing entry from a missing folder on the way to it, so the parent
// is checked to choose between the two errors.
[[noreturn]] void throwLookupError(const QString& path, const QByteArray& native, int error) {
    const QString reason = QString::fromLocal8Bit(std::strerror(error));
    if (error == ENOENT && parentFolderExists(native))
        throw AppError(ErrorNumber::FileNotFound, QStringLiteral("File not found: %1").arg(path));
    if (error == ENOENT || error == ENOTDIR || error == ELOOP)
        throw AppError(ErrorNumber::PathNotFound, QStringLiteral("Path not found: %1").arg(path));
    if (error == EACCES || error == EPERM)
        throw AppError(ErrorNumber::PermissionDenied,
                       QStringLiteral("Permission denied: %1 (%2)").arg(path, reason));
    throw AppError(ErrorNumber::PathFileAccessError,
                   QStringLiteral("Path/File access error: %1 (%2)").arg(path, reason));
}

}  // namespace

int GetAttr(const QString& path) {
    const QByteArray native = nativeEntryPath(path);
    int error = 0;
    const int attributes = readAttributes(native, error);
    // A mask is never negative and may be 0, so only a value below zero means failure.
    if (attributes < 0)
        throwLookupError(path, native, error);
    return attributes;
}

bool FolderExists(const QString& path) {
    int error = 0;
    const int attributes = readAttributes(nativeEntryPath(path), error);
    return attributes >= 0 && (attributes & FileAttribute::Directory) != 0;
}
