#pragma once

// A request to stop the pixel work under way. Anything may make it, a signal
// handler too: making it only stores a lock-free flag. The work looks at it
// between bands of rows and raises Stopped, which unwinds through the paths
// every failure takes, so a file in the making goes as it does on an error.
//
//   StopRequest stop;
//   auto rows = StoppableRows(std::move(source), stop);  // read() raises Stopped once asked
//   stop.request();                                       // from any thread or handler

#include "pictures/picture_rows.h"

#include <atomic>
#include <exception>
#include <memory>

class StopRequest {
public:
    void request() noexcept { requested_.store(true, std::memory_order_relaxed); }
    bool requested() const noexcept { return requested_.load(std::memory_order_relaxed); }
    // Raises Stopped once the stop was requested.
    void check() const;

private:
    static_assert(std::atomic<bool>::is_always_lock_free, "set from signal handlers");
    std::atomic<bool> requested_{false};
};

// Raised by work that saw a stop request: no failure of its own.
class Stopped : public std::exception {
public:
    const char* what() const noexcept override { return "stopped on request"; }
};

// The rows, looking at `stop` before each band is read.
std::unique_ptr<PictureRows> StoppableRows(std::unique_ptr<PictureRows> rows,
                                           const StopRequest& stop);
