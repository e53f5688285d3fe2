#include "pictures/pixel_workers.h"

#include <algorithm>

struct PixelWorkers::Batch {
    std::size_t order = 0;  // batches handed out later have higher numbers
    std::vector<std::function<void()>> tasks;
    std::size_t next = 0;      // the first task not yet taken
    std::size_t finished = 0;  // tasks that have ended
    std::exception_ptr failure;

    bool pending() const { return next < tasks.size(); }
    bool done() const { return finished == tasks.size(); }
};

PixelWorkers::PixelWorkers(int threads) {
    for (int i = 1; i < std::max(threads, 1); ++i)
        helpers_.emplace_back([this] { help(); });
}

PixelWorkers::~PixelWorkers() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& helper : helpers_)
        helper.join();
}

bool PixelWorkers::runOne(std::unique_lock<std::mutex>& lock, std::size_t newerThan) {
    if (batches_.empty() || batches_.back()->order < newerThan)
        return false;
    Batch* batch = batches_.back();
    std::function<void()>& task = batch->tasks[batch->next++];
    if (!batch->pending())
        std::erase(batches_, batch);
    lock.unlock();
    std::exception_ptr failure;
    try {
        task();
    } catch (...) {
        failure = std::current_exception();
    }
    task = nullptr;  // what the task held goes now, not with the batch
    lock.lock();
    if (failure && !batch->failure)
        batch->failure = failure;
    ++batch->finished;
    if (batch->done())
        changed_.notify_all();
    return true;
}

void PixelWorkers::help() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (runOne(lock, 0))
            continue;
        if (stopping_)
            return;
        changed_.wait(lock);
    }
}

void PixelWorkers::runAll(std::vector<std::function<void()>> tasks) {
    if (tasks.empty())
        return;
    Batch batch;
    batch.tasks = std::move(tasks);
    std::unique_lock lock(mutex_);
    batch.order = ++batchesHandedOut_;
    batches_.push_back(&batch);
    changed_.notify_all();
    // While its own tasks run elsewhere, the caller takes on this batch's
    // tasks and what they hand out in turn, never older work.
    while (!batch.done()) {
        if (!runOne(lock, batch.order))
            changed_.wait(lock);
    }
    lock.unlock();
    if (batch.failure)
        std::rethrow_exception(batch.failure);
}
