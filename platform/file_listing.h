#pragma once

#include <QString>
#include <QStringList>

// Names of the files in folder matching pattern ("*" and "?" wildcards,
// without regard to case; "*.*" matches every name), hidden ones included, in directory
// order. Folders and names that are not valid UTF-8 are left out. A missing
// folder has no files; other failures throw AppError.
QStringList ListFiles(const QString& folder, const QString& pattern);

// True when pattern matches the whole name, without regard to case.
bool MatchesPattern(const QString& name, const QString& pattern);

// True when path is an existing regular file (a link to one counts). Needs no
// access to the file itself.
bool IsExistingFile(const QString& path);
