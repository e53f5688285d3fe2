#pragma once

// Builds real folder trees for the scan tests. Names are raw bytes, so trees
// can hold names that are not valid UTF-8.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <filesystem>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tree {

// Path lists as UTF-8 strings, which failure messages show readably.
inline std::vector<std::string> utf8(const QStringList& list) {
    std::vector<std::string> texts;
    for (const QString& text : list)
        texts.push_back(text.toStdString());
    return texts;
}

inline QByteArray native(const QString& path) { return QFile::encodeName(path); }

// A temporary folder removed with everything in it, also entries whose names
// are not valid UTF-8 (which QDir cannot remove).
struct Scratch {
    QTemporaryDir dir;
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(dir.path().toStdString()), ignored);
    }
    QString path(const QString& relative = {}) const {
        return relative.isEmpty() ? dir.path() : dir.path() + QLatin1Char('/') + relative;
    }
    QByteArray raw(const QByteArray& relative) const {
        return QFile::encodeName(dir.path()) + '/' + relative;
    }
};

inline void makeDir(const QByteArray& path, mode_t mode = 0755) {
    ASSERT_EQ(::mkdir(path.constData(), mode), 0) << path.constData();
}

inline void makeFile(const QByteArray& path, mode_t mode = 0644) {
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, mode);
    ASSERT_GE(fd, 0) << path.constData();
    ASSERT_EQ(::write(fd, "x", 1), 1);
    ::close(fd);
    // The umask must not decide which files count as read-only.
    ASSERT_EQ(::chmod(path.constData(), mode), 0);
}

inline void makeLink(const QByteArray& target, const QByteArray& path) {
    ASSERT_EQ(::symlink(target.constData(), path.constData()), 0) << path.constData();
}

// The folder's entry names in the order the file system lists them.
inline QList<QByteArray> directoryOrder(const QString& folder) {
    QList<QByteArray> names;
    DIR* dir = ::opendir(native(folder).constData());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir))
        names.append(QByteArray(entry->d_name));
    ::closedir(dir);
    return names;
}

// The given names (which must all be in folder) in the folder's own order.
inline QStringList inDirectoryOrder(const QString& folder, const QStringList& names) {
    QStringList ordered;
    for (const QByteArray& raw : directoryOrder(folder)) {
        const QString name = QString::fromUtf8(raw);
        // A name that is not UTF-8 has no QString of its own.
        if (name.toUtf8() == raw && names.contains(name))
            ordered.append(name);
    }
    EXPECT_EQ(ordered.size(), names.size()) << qPrintable(folder);
    return ordered;
}

// True when file permissions keep this process out of a folder (not so for
// root with its override capabilities).
inline bool permissionsApply(const QString& scratch) {
    const QByteArray probe = native(scratch + QStringLiteral("/probe"));
    if (::mkdir(probe.constData(), 0) != 0)
        return false;
    DIR* dir = ::opendir(probe.constData());
    const bool refused = dir == nullptr;
    if (dir)
        ::closedir(dir);
    ::rmdir(probe.constData());
    return refused;
}

}  // namespace tree
