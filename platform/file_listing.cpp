/*
 * Lists a folder by reading its entries one by one and keeping the regular files whose names fit a
 * wildcard pattern. The name is tested before the file, so entries that do not match cost no stat
 * call. Both texts are case-folded and split into whole code points before they are compared.
 */
#include "platform/file_listing.h"

#include "platform/app_error.h"
#include "platform/directory_reader.h"

#include <QByteArrayView>
#include <QFile>

#include <sys/stat.h>

namespace {

// On a mismatch the latest star takes one more character and matching resumes after it. With "*bc"
// and "abbc" the star first takes "a", fails at the second "b", then takes "ab" and succeeds.
bool globMatch(const QList<uint>& name, const QList<uint>& pattern) {
    qsizetype n = 0, p = 0;
    qsizetype star = -1, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == U'*') {
            star = p++;
            resume = n;
        } else if (star >= 0) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    // Stars left over may match nothing, so "abc" fits "abc*".
    while (p < pattern.size() && pattern[p] == U'*')
        ++p;
    return p == pattern.size();
}

// A name that is not valid UTF-8 has no text form that leads back to the file.
bool leadsBackToTheFile(QByteArrayView raw, const QString& name) {
    // Invalid bytes decode to a replacement character, which encodes to other bytes than the
    // original.
    return QFile::encodeName(name) == raw;
}

}  // namespace

bool MatchesPattern(const QString& name, const QString& pattern) {
    // globMatch would demand a dot and so reject "README".
    if (pattern == QLatin1String("*.*"))
        return true;
    // Without regard to case, as users name their files "B.PSD" as often as "b.psd".
    return globMatch(name.toCaseFolded().toUcs4(), pattern.toCaseFolded().toUcs4());
}

QStringList ListFiles(const QString& folder, const QString& pattern) {
    QString base = folder;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    QStringList names;
    try {
        DirectoryReader reader(base);
        while (const dirent* entry = reader.next()) {
            const QByteArrayView raw(entry->d_name);
            const QString name = QString::fromUtf8(raw);
            if (!leadsBackToTheFile(raw, name))
                continue;
            if (MatchesPattern(name, pattern) && IsExistingFile(base + name))
                names.append(name);
        }
    } catch (const AppError& error) {
        if (error.number() != ErrorNumber::PathNotFound)
            throw;
    }
    return names;
}

bool IsExistingFile(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}
