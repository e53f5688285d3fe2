#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// Points the user's desktop folder at `desktop` through the user-dirs file,
// and, when `home` is given, the home folder at `home`, for as long as it
// lives. Neither folder is created.
class DesktopOverride {
public:
    explicit DesktopOverride(const QString& desktop, const QString& home = QString());
    ~DesktopOverride();
    DesktopOverride(const DesktopOverride&) = delete;
    DesktopOverride& operator=(const DesktopOverride&) = delete;

private:
    QTemporaryDir config_;
    QByteArray savedConfig_;
    QByteArray savedHome_;
};
