/*
 * Finds the folders the program starts from and offers small path helpers. GetSpecialFolderPath
 * returns a padded fixed-size buffer, GetDesktopFolder cuts the path out of it, and
 * DefaultOutputFolder falls back to the home folder when that desktop does not exist. PathCollapse
 * treats the leading separators apart from the rest of the path.
 */
#include "platform/shell_utils.h"

#include "platform/app_error.h"
#include "platform/file_attributes.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <filesystem>

QString ApplicationFolder() { return QCoreApplication::applicationDirPath(); }

QString GetSpecialFolderPath(int folderId) {
    QStandardPaths::StandardLocation location;
    switch (folderId) {
    case SpecialFolder::Desktop:
        location = QStandardPaths::DesktopLocation;
        break;
    case SpecialFolder::Documents:
        location = QStandardPaths::DocumentsLocation;
        break;
    // The shared application-data folder, not one program's own.
    case SpecialFolder::AppData:
        location = QStandardPaths::GenericDataLocation;
        break;
    case SpecialFolder::Pictures:
        location = QStandardPaths::PicturesLocation;
        break;
    default:
        return {};
    }
    const QString path = QStandardPaths::writableLocation(location);
    constexpr int kBufferSize = 512;
    // The path must leave room for its NUL, so 511 characters is the longest that fits; a longer
    // one is reported as unknown, not truncated.
    if (path.isEmpty() || path.size() >= kBufferSize)
        return {};
    // The result is always 512 characters: a path of 20 is followed by the NUL and 491 spaces.
    return path + QChar(u'\0') + QString(kBufferSize - path.size() - 1, QLatin1Char(' '));
}

QString GetDesktopFolder() {
    const QString buffer = GetSpecialFolderPath(SpecialFolder::Desktop);
    // The path ends at the first NUL, as in any C string buffer.
    const qsizetype end = buffer.indexOf(QChar(u'\0'));
    // A missing NUL means the lookup returned an empty string.
    if (end < 0)
        throw AppError(
            ErrorNumber::InvalidProcedureCall,
            QStringLiteral("Invalid procedure call or argument: the desktop folder is unknown"));
    return buffer.left(end) + QLatin1Char('/');
}

QString DefaultOutputFolder() {
    const QString desktop = GetDesktopFolder();
    if (FolderExists(desktop))
        return desktop;
    // Many systems have no desktop folder; a first run must still find its folder.
    QString home = QDir::homePath();
    // A home folder at the root already ends in a separator and must not get a second one.
    if (!home.endsWith(QLatin1Char('/')))
        home += QLatin1Char('/');
    return home;
}

bool PathExists(const QString& path) {
    if (path.isEmpty())
        return false;
    // The error_code overload reports an unreadable time through error instead of throwing.
    std::error_code error;
    (void)std::filesystem::last_write_time(std::filesystem::path(path.toStdString()), error);
    return !error;
}

namespace {

// Replaces each pair of separators by one; what a replacement produced is not
// looked at again.
QString collapsePairs(QStringView text, QChar separator) {
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        result += text[i];
        // Skipping the second of a pair makes "a///b" into "a//b": the first two give one
        // separator, and the third is copied by itself.
        if (text[i] == separator && i + 1 < text.size() && text[i + 1] == separator)
            ++i;
    }
    return result;
}

}  // namespace

QString PathCollapse(const QString& path, QChar separator, LeadingSeparators leading) {
    if (path.isEmpty() || path.front() != separator)
        return collapsePairs(path, separator);
    qsizetype start = 1;
    // The whole leading run is dropped and rebuilt from the prefix, so "///a//b" gives "/a/b" with
    // One and "//a/b" with Two. With Two, even a single leading separator becomes two.
    while (start < path.size() && path[start] == separator)
        ++start;
    const QString prefix(leading == LeadingSeparators::Two ? 2 : 1, separator);
    return prefix + collapsePairs(QStringView(path).mid(start), separator);
}

bool IsDevelopmentRun() {
#ifdef TESSAPLY_DEVELOPMENT_RUN
    return true;
#else
    return false;
#endif
}
