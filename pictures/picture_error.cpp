/*
 * Turns failures into PictureError exceptions whose kind callers can act on and whose text names
 * the path in quotes. ThrowFileFailure picks both from an errno, and neither throwing function
 * returns to its caller.
 */
#include "pictures/picture_error.h"

#include <cerrno>
#include <cstring>

PictureError::PictureError(PictureFailure failure, const QString& description)
    : std::runtime_error(description.toStdString()), failure_(failure) {}

QString QuotedPath(const QString& path) { return QStringLiteral("\"%1\"").arg(path); }

void ThrowFileFailure(const QString& path, int error, FileUse use) {
    const QString quoted = QuotedPath(path);
    const QString reason = QString::fromLocal8Bit(std::strerror(error));
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        // When writing, the same errno points at the folder rather than the file, since the file
        // itself would have been created.
        if (use == FileUse::Reading)
            throw PictureError(PictureFailure::FileNotFound,
                               QStringLiteral("File not found: %1").arg(quoted));
        throw PictureError(PictureFailure::PathNotFound,
                           QStringLiteral("Path not found: %1").arg(quoted));
    case EACCES:
    case EPERM:
    case EROFS:
        // Both values go into one arg() call: chained calls would let a "%2" inside the path be
        // replaced by the reason.
        throw PictureError(PictureFailure::PermissionDenied,
                           QStringLiteral("Permission denied: %1 (%2)").arg(quoted, reason));
    // A used-up quota is reported like a full disk.
    case ENOSPC:
    case EDQUOT:
        throw PictureError(PictureFailure::DiskFull,
                           QStringLiteral("Disk full while writing %1").arg(quoted));
    default:
        throw PictureError(PictureFailure::FileAccess,
                           QStringLiteral("Path/File access error: %1 (%2)").arg(quoted, reason));
    }
}

void ThrowNoPicture(const QString& path) {
    throw PictureError(
        PictureFailure::InvalidPicture,
        QStringLiteral("Invalid picture: %1: there is no picture to write").arg(QuotedPath(path)));
}
