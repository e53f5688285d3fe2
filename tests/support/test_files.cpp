#include "tests/support/test_files.h"

#include "platform/app_error.h"

#include <gtest/gtest.h>

#include <QFile>

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    return file.readAll();
}

CaughtError ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const AppError& e) {
        return {e.number(), e.description()};
    }
    return {};
}
