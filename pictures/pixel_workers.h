#pragma once

// The threads that do pixel work: N in all, the threads that hand out work
// included. A caller of runAll runs its own tasks while it waits for them,
// so work handed out from inside a task (a document's strips, say) never
// waits for a free thread and never runs on more than N threads. Free
// threads take the most recently handed out work first, which finishes what
// is under way before new work begins.
//
//   PixelWorkers workers(2);
//   workers.runAll({[&] { encode(strip1); }, [&] { encode(strip2); }});

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class PixelWorkers {
public:
    explicit PixelWorkers(int threads);
    ~PixelWorkers();
    PixelWorkers(const PixelWorkers&) = delete;
    PixelWorkers& operator=(const PixelWorkers&) = delete;

    int threads() const { return int(helpers_.size()) + 1; }

    // Runs every task and returns once all have ended. When tasks throw, the
    // others still run and the first exception is raised afterwards.
    void runAll(std::vector<std::function<void()>> tasks);

private:
    struct Batch;

    void help();
    // Runs a pending task of the newest batch if it was handed out no earlier
    // than `newerThan`; false when there was none.
    bool runOne(std::unique_lock<std::mutex>& lock, std::size_t newerThan);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Batch*> batches_;  // those with pending tasks, oldest first
    std::size_t batchesHandedOut_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> helpers_;
};
