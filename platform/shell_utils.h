#pragma once

#include <QChar>
#include <QString>

// Shared path and shell routines.

// The folder holding the program's executable, without a trailing separator.
QString ApplicationFolder();

// Shell special-folder identifiers understood by GetSpecialFolderPath.
namespace SpecialFolder {
inline constexpr int Desktop = 0;
inline constexpr int Documents = 5;
inline constexpr int AppData = 26;
inline constexpr int Pictures = 39;
}  // namespace SpecialFolder

// The special folder's path as the shell's 512-character buffer holds it: the
// path, a NUL, then the unused rest of the buffer as spaces. Empty when the
// folder is unknown.
QString GetSpecialFolderPath(int folderId);

// The desktop folder followed by a separator. Throws AppError 5 when the
// desktop cannot be looked up.
QString GetDesktopFolder();

// The output folder of a first start, followed by a separator: the desktop
// folder when it exists, otherwise the home folder. Throws as GetDesktopFolder.
QString DefaultOutputFolder();

// True when the last-modified time of path can be read: files and folders.
bool PathExists(const QString& path);

// How PathCollapse treats a path that begins with the separator.
enum class LeadingSeparators {
    One,  // an absolute path keeps exactly one
    Two,  // a network path keeps exactly two (Windows paths)
};

// Collapses doubled separators pairwise in one left-to-right pass (a run of
// three gives two, of four gives two). A path that begins with the separator
// keeps exactly one or two of them, as `leading` says.
QString PathCollapse(const QString& path, QChar separator = QLatin1Char('/'),
                     LeadingSeparators leading = LeadingSeparators::One);

// True when the program runs inside its development environment (a build flag).
bool IsDevelopmentRun();
