#include "tests/support/app_errors.h"

#include "platform/app_error.h"

CaughtError ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const AppError& e) {
        return {e.number(), e.description()};
    }
    return {};
}
