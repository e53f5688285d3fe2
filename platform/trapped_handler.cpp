/*
 * Decides what happens to an exception caught by a step: the one registered number runs its
 * replacement action and ends the handler, and other errors go to the error box.
 */
#include "platform/trapped_handler.h"

#include "platform/error_report.h"

TrappedHandler::TrappedHandler(Dialogs& dialogs, QWidget* owner, QString context)
    : dialogs_(dialogs), owner_(owner), context_(std::move(context)) {}

void TrappedHandler::onError(int number, std::function<void()> instead) {
    specialNumber_ = number;
    special_ = std::move(instead);
}

void TrappedHandler::report(int label, std::exception_ptr error) {
    const ErrorInfo info = describeException(error);
    if (special_ && info.number == specialNumber_) {
        // Set before the call, so steps run from within special_ are already no-ops.
        ended_ = true;
        special_();
        return;
    }
    // The report itself is not guarded: a failure while showing it propagates.
    ShowErrorReport(dialogs_, owner_, info.description, context_, label);
}
