/*
 * Checks the error box and the handler that runs numbered steps and turns what they throw into
 * such boxes. ScriptedDialogs records each box in its shown list, which the tests then inspect.
 * The handler takes the dialogs and the context once, and each call adds its own label, which
 * appears in the box as the line. A failure normally lets the handler carry on by the rule for
 * that kind of step, but an error number registered with onError ends it.
 */
#include "platform/error_report.h"
#include "platform/app_error.h"
#include "platform/trapped_handler.h"
#include "tests/support/scripted_dialogs.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {
// The trailing space matters: the report puts "at line" directly after the context.
const QString kContext = QStringLiteral("in Brintmoor2021/08/31.Form1.PushButton7_Click ");

// Throws what a typical failing step would, with a description that the boxes must begin with.
[[noreturn]] void fail() {
    throw AppError(91, QStringLiteral("Object variable or With block variable not set"));
}
}  // namespace

TEST(ErrorReport, BoxTextCaptionIconAndButtons) {
    ScriptedDialogs dialogs;
    ShowErrorReport(dialogs, nullptr, QStringLiteral("File not found"), kContext, 134);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    const auto& box = dialogs.shown[0];
    EXPECT_EQ(box.text,
              QStringLiteral("File not found\r\nin Brintmoor2021/08/31.Form1.PushButton7_Click "
                             "at line 134\r\rPlease email screenshot of this message to "
                             "support@velmora.example"));
    EXPECT_EQ(box.caption, QStringLiteral("Application Error"));
    EXPECT_EQ(box.icon, DialogIcon::Exclamation);
    EXPECT_EQ(box.buttons, DialogButtons::Ok);
    // One CR LF after the description, and only bare CRs before the request.
    EXPECT_EQ(box.text.count(QStringLiteral("\r\n")), 1);
    // Together with the count above, this rules out a line feed anywhere outside the one CR LF
    // pair.
    EXPECT_EQ(box.text.count(QLatin1Char('\n')), 1);
}

TEST(TrappedHandler, StepsThatSucceedShowNothing) {
    ScriptedDialogs dialogs;
    TrappedHandler h(dialogs, nullptr, kContext);
    int ran = 0;
    h.step(100, [&] { ++ran; });
    // Without a failure, the handler hands back the condition's own answer; both true and false
    // are tried, so a fixed result would not pass.
    EXPECT_TRUE(h.test(102, [] { return true; }));
    EXPECT_FALSE(h.test(104, [] { return false; }));
    EXPECT_FALSE(h.loopStart(106, [] { return false; }));
    EXPECT_TRUE(h.loopEnd(108, [] { return true; }));
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST(TrappedHandler, EachKindOfStepResumesByItsRule) {
    struct Case {
        const char* kind;
        std::function<bool(TrappedHandler&)> run;  // runs one failing step of that kind
        bool resumesInto;                          // what the handler then does
    };
    // Each lambda names a result opposite to the expected one after fail(). That return is never
    // reached and serves to make the lambda return bool, so the expected value can come only from
    // the handler's rule.
    const Case cases[] = {
        {"a failed test counts as holding",
         [](TrappedHandler& h) {
             return h.test(120, [] {
                 fail();
                 return false;
             });
         },
         true},
        {"a failed loop start enters the loop",
         [](TrappedHandler& h) {
             return h.loopStart(120, [] {
                 fail();
                 return false;
             });
         },
         true},
        {"a failed loop end leaves the loop",
         [](TrappedHandler& h) {
             return h.loopEnd(120, [] {
                 fail();
                 return true;
             });
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // New dialogs for each case, so one box means one failure of this case.
        ScriptedDialogs dialogs;
        TrappedHandler h(dialogs, nullptr, kContext);
        EXPECT_EQ(c.run(h), c.resumesInto);
        // An assertion rather than an expectation, because the next lines index the first box.
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("at line 120")));
        EXPECT_TRUE(dialogs.shown[0].text.startsWith(
            QStringLiteral("Object variable or With block variable not set\r\n")));
    }
}

TEST(TrappedHandler, AFailedPlainStepIsSkippedAndTheNextOneRuns) {
    ScriptedDialogs dialogs;
    TrappedHandler h(dialogs, nullptr, kContext);
    bool restOfStep = false, nextStep = false;
    // The step is the unit of recovery: the exception leaves the lambda, so the assignment after
    // fail() is lost, while step 102 runs as usual.
    h.step(100, [&] {
        fail();
        restOfStep = true;
    });
    h.step(102, [&] { nextStep = true; });
    EXPECT_FALSE(restOfStep);
    EXPECT_TRUE(nextStep);
    ASSERT_EQ(dialogs.shown.size(), 1u);
}

TEST(TrappedHandler, TwoFailuresShowTwoBoxesEachWithItsLabel) {
    ScriptedDialogs dialogs;
    TrappedHandler h(dialogs, nullptr, kContext);
    // An exception that is not an AppError is trapped too, and its what() text becomes the
    // description.
    h.step(100, [] { throw std::runtime_error("first"); });
    // A step that succeeds between two failures must neither show a box nor affect the next label.
    h.step(102, [] {});
    h.step(104, [] { throw AppError(53, QStringLiteral("File not found")); });
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_TRUE(dialogs.shown[0].text.startsWith(QStringLiteral("first\r\n")));
    // The two carriage returns close the number, so a longer label such as 1000 would not match.
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("at line 100\r\r")));
    EXPECT_TRUE(dialogs.shown[1].text.startsWith(QStringLiteral("File not found\r\n")));
    EXPECT_TRUE(dialogs.shown[1].text.contains(QStringLiteral("at line 104\r\r")));
}

TEST(TrappedHandler, ASpecialErrorNumberEndsTheHandlerInsteadOfTheBox) {
    ScriptedDialogs dialogs;
    TrappedHandler h(dialogs, nullptr, kContext);
    int special = 0;
    // Registered before the step that throws, since the handler looks up the number when the
    // failure arrives.
    h.onError(20476, [&] { ++special; });
    h.step(100, [] { throw AppError(20476, QStringLiteral("buffer too small")); });
    bool later = false;
    h.step(102, [&] { later = true; });
    // Once ended, the handler answers false although the condition would be true. That differs
    // from a condition that throws, which counts as holding.
    EXPECT_FALSE(h.test(104, [] { return true; }));
    EXPECT_EQ(special, 1);
    EXPECT_FALSE(later);
    EXPECT_TRUE(h.ended());
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST(TrappedHandler, OtherErrorsStillGetTheBoxWhenASpecialOneIsSet) {
    ScriptedDialogs dialogs;
    TrappedHandler h(dialogs, nullptr, kContext);
    // Only the number 20476 is special. Error 53 does not match it, so the step gets its box and
    // the handler stays alive.
    h.onError(20476, [] {});
    h.step(100, [] { throw AppError(53, QStringLiteral("File not found")); });
    bool later = false;
    h.step(102, [&] { later = true; });
    EXPECT_TRUE(later);
    EXPECT_FALSE(h.ended());
    EXPECT_EQ(dialogs.shown.size(), 1u);
}
