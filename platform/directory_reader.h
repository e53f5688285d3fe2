#pragma once

#include <QString>

#include <dirent.h>
#include <sys/stat.h>

// The entries of one folder in the order the file system gives them, with
// their names as raw bytes. Throws AppError naming the folder: 70 when it is
// closed to us, 76 when it is gone, 75 for anything else.
class DirectoryReader {
public:
    explicit DirectoryReader(const QString& folder);
    ~DirectoryReader();
    DirectoryReader(const DirectoryReader&) = delete;
    DirectoryReader& operator=(const DirectoryReader&) = delete;

    // The next entry, nullptr at the end.
    const dirent* next();

    // Follows a link; false when the entry is gone or no folder.
    bool isFolder(const dirent& entry, struct stat& info) const;

private:
    QString folder_;
    DIR* dir_ = nullptr;
};
