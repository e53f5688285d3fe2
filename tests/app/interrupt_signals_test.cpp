// The command line's signals, each case in a child process of its own: the
// first asks to stop and is kept, a second of any of the three ends the
// program at once, one the program was started with ignored stays ignored,
// and what was there before comes back.
#include "app/interrupt_signals.h"
#include "pictures/stop_request.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace {

// The short name without its SIG, so SIGINT gives "INT"; plain letters, as a parameterised test's
// name needs. The number must be a real signal: for an unknown one sigabbrev_np returns null,
// which a std::string can't be made from.
std::string NameOf(int number) { return sigabbrev_np(number); }

class InterruptSignal : public testing::TestWithParam<int> {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The default is set first because the test may itself have been started with the signal ignored.
// raise returns only once the handler has run, so both values can be read right after it. An
// expectation failing in the child would not count in the parent, hence the verdict as exit code.
TEST_P(InterruptSignal, TheFirstAsksToStopAndIsKept) {
    const int number = GetParam();
    EXPECT_EXIT(
        {
            std::signal(number, SIG_DFL);
            StopRequest stop;
            InterruptSignals interrupts(stop);
            std::raise(number);
            std::_Exit(stop.requested() && interrupts.caught() == number ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// The ignoring must be in place before the object is made, since that is when it can see it. A
// caught() of 0 means no signal.
TEST_P(InterruptSignal, OneStartedIgnoredStaysIgnored) {
    const int number = GetParam();
    EXPECT_EXIT(
        {
            std::signal(number, SIG_IGN);
            StopRequest stop;
            InterruptSignals interrupts(stop);
            std::raise(number);
            std::_Exit(!stop.requested() && interrupts.caught() == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// The inner braces end the object before the raise. Exit code 0 is reached only if the signal did
// not kill, and fails the test.
TEST_P(InterruptSignal, TheDefaultComesBackAfterwards) {
    const int number = GetParam();
    EXPECT_EXIT(
        {
            std::signal(number, SIG_DFL);
            StopRequest stop;
            { InterruptSignals interrupts(stop); }
            std::raise(number);
            std::_Exit(0);
        },
        testing::KilledBySignal(number), "");
}

INSTANTIATE_TEST_SUITE_P(EachOfThem, InterruptSignal, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) {
                             return NameOf(info.param);
                         });

class SecondSignal : public testing::TestWithParam<std::pair<int, int>> {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Both signals get their default first, as either may be inherited ignored. The death must be by
// the second: had the first killed, the pairs of two different signals would show it.
TEST_P(SecondSignal, EndsTheProgramAtOnce) {
    const auto [first, second] = GetParam();
    EXPECT_EXIT(
        {
            std::signal(first, SIG_DFL);
            std::signal(second, SIG_DFL);
            StopRequest stop;
            InterruptSignals interrupts(stop);
            std::raise(first);
            std::raise(second);
            std::_Exit(0);
        },
        testing::KilledBySignal(second), "");
}

// One pair repeats a signal, three mix two; the names read like INTThenTERM.
INSTANTIATE_TEST_SUITE_P(AnyOfThem, SecondSignal,
                         testing::Values(std::pair{SIGINT, SIGINT}, std::pair{SIGINT, SIGTERM},
                                         std::pair{SIGTERM, SIGHUP}, std::pair{SIGHUP, SIGINT}),
                         [](const testing::TestParamInfo<std::pair<int, int>>& info) {
                             return NameOf(info.param.first) + "Then" + NameOf(info.param.second);
                         });

}  // namespace
