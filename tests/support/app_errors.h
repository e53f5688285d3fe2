#pragma once

#include <QString>

#include <functional>

// Number and description of the AppError `action` raises; number 0 when it
// raises none.
struct CaughtError {
    int number = 0;
    QString description;
};
CaughtError ErrorOf(const std::function<void()>& action);
