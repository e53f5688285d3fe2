#pragma once

#include "platform/app_error.h"
#include "platform/labelled_steps.h"

#include <QString>

#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

class Dialogs;
class QWidget;

// Runs the labelled steps of a handler that traps every failure. A step that
// throws is reported in the error box with its label, and the handler goes
// on as the kind of step says:
//   step       the failed step is skipped;
//   test       a failed test counts as holding;
//   loopStart  a failed loop start enters the loop;
//   loopEnd    a failed loop end leaves the loop.
//
//   TrappedHandler h(dialogs, window, "in Module.Procedure ");
//   if (h.test(100, [&] { return list.count() > 0; })) ...
class TrappedHandler {
public:
    TrappedHandler(Dialogs& dialogs, QWidget* owner, QString context);

    // An error with this number is not reported: `instead` runs and the
    // handler ends (every later step is a no-op).
    void onError(int number, std::function<void()> instead);

    template <class F>
    void step(int label, F&& body) {
        guard(label, std::forward<F>(body), false);
    }
    template <class F>
    bool test(int label, F&& condition) {
        return guard(label, std::forward<F>(condition), true);
    }
    template <class F>
    bool loopStart(int label, F&& enters) {
        return guard(label, std::forward<F>(enters), true);
    }
    template <class F>
    bool loopEnd(int label, F&& continues) {
        return guard(label, std::forward<F>(continues), false);
    }

    // True once a special error ended the handler.
    bool ended() const { return ended_; }
    const QString& context() const { return context_; }

private:
    template <class F>
    bool guard(int label, F&& body, bool onFailure) {
        if (ended_)
            return false;
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
                body();
                return true;
            } else {
                return static_cast<bool>(body());
            }
        } catch (...) {
            report(label, std::current_exception());
            return onFailure && !ended_;
        }
    }
    void report(int label, std::exception_ptr error);

    Dialogs& dialogs_;
    QWidget* owner_;
    QString context_;
    int specialNumber_ = 0;
    std::function<void()> special_;
    bool ended_ = false;
};

// The steps of a trapping handler, for routines that take their steps as
// LabelledSteps: a failure is reported in its error box under the label, a
// failed step is skipped and a failed test holds.
class TrappedSteps final : public LabelledSteps {
public:
    explicit TrappedSteps(TrappedHandler& handler) : handler_(handler) {}
    void step(int label, const std::function<void()>& body) override { handler_.step(label, body); }
    bool test(int label, const std::function<bool()>& condition) override {
        return handler_.test(label, condition);
    }

private:
    TrappedHandler& handler_;
};
