#include "export/window/file_deletion.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A read-only file refuses the plain deletion, as it would on the platform
// the program was first written for; unlink() alone would not notice.
bool DeleteWritableFile(const QByteArray& path) {
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0 || S_ISDIR(info.st_mode))
        return false;
    if (!S_ISLNK(info.st_mode) && !(info.st_mode & S_IWUSR))
        return false;
    return ::unlink(path.constData()) == 0;
}

}  // namespace

bool FsoDeleteFile(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0 || S_ISDIR(info.st_mode))
        return false;
    if (!S_ISLNK(info.st_mode) && !(info.st_mode & S_IWUSR))
        ::chmod(native.constData(), info.st_mode | S_IWUSR);
    return ::unlink(native.constData()) == 0;
}

void KillFile(const QString& path, const std::function<void()>& yield) {
    if (yield)
        yield();
    if (!DeleteWritableFile(QFile::encodeName(path)))
        FsoDeleteFile(path);
}
