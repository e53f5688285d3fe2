#include "tests/pictures/picture_failures.h"

CaughtFailure FailureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const PictureError& e) {
        return {e.failure(), e.description()};
    }
    return {};
}
