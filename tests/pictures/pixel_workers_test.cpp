#include "pictures/pixel_workers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

// Counts the tasks running at once and remembers the most there ever were.
struct Concurrency {
    std::atomic<int> now{0};
    std::atomic<int> most{0};

    void during(const std::function<void()>& work) {
        const int running = ++now;
        int seen = most.load();
        while (running > seen && !most.compare_exchange_weak(seen, running)) {
        }
        work();
        --now;
    }
};

void briefly() { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }

}  // namespace

// Documents hand out strips from inside their own task: every task runs,
// never on more threads than were asked for, and nothing waits forever.
TEST(PixelWorkers, NestedWorkRunsOnAtMostTheThreadsGiven) {
    for (const int threads : {1, 2, 4}) {
        SCOPED_TRACE(threads);
        PixelWorkers workers(threads);
        Concurrency concurrency;
        std::atomic<int> strips{0};
        std::vector<std::function<void()>> documents;
        for (int d = 0; d < 5; ++d)
            documents.push_back([&] {
                concurrency.during(briefly);
                std::vector<std::function<void()>> own;
                for (int s = 0; s < 7; ++s)
                    own.push_back([&] {
                        concurrency.during(briefly);
                        ++strips;
                    });
                workers.runAll(std::move(own));
            });
        workers.runAll(std::move(documents));
        EXPECT_EQ(strips.load(), 35);
        EXPECT_LE(concurrency.most.load(), threads);
        EXPECT_EQ(workers.threads(), threads);
    }
}

TEST(PixelWorkers, AFailingTaskLetsTheOthersEndAndIsRaisedAfterwards) {
    PixelWorkers workers(2);
    std::atomic<int> ran{0};
    std::vector<std::function<void()>> tasks;
    for (int i = 0; i < 6; ++i)
        tasks.push_back([&, i] {
            ++ran;
            if (i == 2)
                throw std::runtime_error("strip 2 failed");
        });
    try {
        workers.runAll(std::move(tasks));
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "strip 2 failed");
    }
    EXPECT_EQ(ran.load(), 6);
}
