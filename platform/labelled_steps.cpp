/*
 * Catches whatever a step or test throws and passes its description to failed_, ignoring labels.
 * An exception from failed_ itself still reaches the caller.
 */
#include "platform/labelled_steps.h"

#include "platform/app_error.h"

void ReportingSteps::step(int, const std::function<void()>& body) {
    try {
        body();
    } catch (...) {
        failed_(describeException(std::current_exception()).description);
    }
}

bool ReportingSteps::test(int, const std::function<bool()>& condition) {
    try {
        return condition();
    } catch (...) {
        failed_(describeException(std::current_exception()).description);
        return true;
    }
}
