#pragma once

#include "pictures/picture_error.h"
#include "platform/app_error.h"

#include <utility>

// A picture file's failure as the numbered error the window's error box and
// handlers know: 53 file not found, 76 path not found, 70 permission denied,
// 61 disk full, 75 any other access error, 481 invalid picture, 7 out of
// memory; the description stays the picture library's.
AppError AsAppError(const PictureError& error);

// Runs `call`, raising any picture failure in it as its AppError.
template <class Call>
decltype(auto) WithAppErrors(Call&& call) {
    try {
        return std::forward<Call>(call)();
    } catch (const PictureError& error) {
        throw AsAppError(error);
    }
}
