#pragma once

#include <QString>

#include <stdexcept>

// Why a picture file could not be read or written.
enum class PictureFailure {
    FileNotFound,      // reading a file that is not there
    PathNotFound,      // writing into a folder that is not there
    PermissionDenied,  // also a read-only file system
    DiskFull,
    FileAccess,      // any other failure of the system
    InvalidPicture,  // not a picture this reader reads, or one the format cannot hold
    OutOfMemory,
};

// Every failure of the picture readers and writers. The description names the
// file and the reason in words a user can act on.
class PictureError : public std::runtime_error {
public:
    PictureError(PictureFailure failure, const QString& description);

    PictureFailure failure() const { return failure_; }
    QString description() const { return QString::fromUtf8(what()); }

private:
    PictureFailure failure_;
};

// Raises the PictureError a failed file operation on `path` gets from errno
// `error`: a missing file or folder is FileNotFound when reading and
// PathNotFound when writing.
enum class FileUse { Reading, Writing };
[[noreturn]] void ThrowFileFailure(const QString& path, int error, FileUse use);

// InvalidPicture for a null picture that was to be written to `path`.
[[noreturn]] void ThrowNoPicture(const QString& path);

// "\"path\"", as every description quotes the file it names.
QString QuotedPath(const QString& path);
