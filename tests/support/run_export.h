#pragma once

// `tessaply export ARGUMENTS...` run in the test's process, its lines caught.

#include <QString>
#include <QStringList>

// What a command printed, and its exit code.
struct Ran {
    int code = 0;
    QString out;
    QString err;
};

Ran RunExport(const QStringList& arguments, bool terminal = false);
