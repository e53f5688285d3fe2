#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// The bytes of a file the test expects to exist; a failure of the test and
// an empty result when it cannot be read.
QByteArray ReadAll(const QString& path);

// Number and description of the AppError `action` raises; number 0 when it
// raises none.
struct CaughtError {
    int number = 0;
    QString description;
};
CaughtError ErrorOf(const std::function<void()>& action);
