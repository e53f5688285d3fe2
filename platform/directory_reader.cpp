#include "platform/directory_reader.h"

#include "platform/app_error.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>

namespace {

AppError listingError(const QString& folder, int error) {
    const QString reason = QString::fromLocal8Bit(std::strerror(error));
    if (error == EACCES || error == EPERM)
        return AppError(
            ErrorNumber::PermissionDenied,
            QStringLiteral("Permission denied: cannot list %1 (%2)").arg(folder, reason));
    if (error == ENOENT || error == ENOTDIR)
        return AppError(ErrorNumber::PathNotFound,
                        QStringLiteral("Path not found: %1").arg(folder));
    return AppError(ErrorNumber::PathFileAccessError,
                    QStringLiteral("Cannot list the folder %1 (%2)").arg(folder, reason));
}

}  // namespace

DirectoryReader::DirectoryReader(const QString& folder) : folder_(folder) {
    dir_ = ::opendir(QFile::encodeName(folder).constData());
    if (!dir_)
        throw listingError(folder_, errno);
}

DirectoryReader::~DirectoryReader() { ::closedir(dir_); }

const dirent* DirectoryReader::next() {
    errno = 0;
    const dirent* entry = ::readdir(dir_);
    if (!entry && errno != 0)
        throw listingError(folder_, errno);
    return entry;
}

bool DirectoryReader::isFolder(const dirent& entry, struct stat& info) const {
    if (entry.d_type != DT_DIR && entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN)
        return false;
    return ::fstatat(::dirfd(dir_), entry.d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
}
