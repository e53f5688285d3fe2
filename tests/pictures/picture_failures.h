#pragma once

#include "pictures/picture_error.h"

#include <QString>

#include <functional>
#include <optional>

// What `action` raised as a picture failure; no failure when it raised none.
struct CaughtFailure {
    std::optional<PictureFailure> failure;
    QString description;
};
CaughtFailure FailureOf(const std::function<void()>& action);
