#pragma once

#include <QByteArray>
#include <QString>

// The bytes of a file the test expects to exist; a failure of the test and
// an empty result when it cannot be read.
QByteArray ReadAll(const QString& path);
