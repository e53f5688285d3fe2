#pragma once

#include <QString>

// File attributes in the values the job list's filters compare against. The
// bits are derived from the file's mode and name, so filters written for them
// keep their meaning here.
namespace FileAttribute {
inline constexpr int ReadOnly = 1;  // the owner may not write
inline constexpr int Hidden = 2;    // the name begins with "."
inline constexpr int System = 4;    // never set on this platform
inline constexpr int Directory = 16;
inline constexpr int Archive = 32;         // every regular file
inline constexpr int ReparsePoint = 1024;  // a symbolic link
}  // namespace FileAttribute

// The attributes of path itself (a symbolic link is not followed for the
// reparse bit, but its target gives the directory, archive and read-only
// bits). Trailing separators are ignored. Throws AppError 53 when the entry
// is missing, 76 when a folder on its way is missing, 70 or 75 otherwise.
int GetAttr(const QString& path);

// True when path's attributes can be read and carry the directory bit. Never
// throws.
bool FolderExists(const QString& path);
