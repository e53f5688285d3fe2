#include "app/interrupt_signals.h"

#include "pictures/stop_request.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <iterator>

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kCount = int(std::size(kSignals));

// All the handler reaches. Only lock-free atomics are touched from it, and
// the rest is written before the handlers are in place.
std::atomic<StopRequest*> g_stop{nullptr};
std::atomic<int> g_caught{0};
bool g_handled[kCount] = {};
struct sigaction g_previous[kCount] = {};
static_assert(std::atomic<StopRequest*>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

void onSignal(int number) {
    const int savedErrno = errno;
    int none = 0;
    g_caught.compare_exchange_strong(none, number);
    if (StopRequest* stop = g_stop.load())
        stop->request();
    // Whoever asks again does not want to wait for the cleanup.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (int i = 0; i < kCount; ++i)
        if (g_handled[i])
            sigaction(kSignals[i], &fallback, nullptr);
    errno = savedErrno;
}

}  // namespace

InterruptSignals::InterruptSignals(StopRequest& stop) {
    g_caught = 0;
    g_stop = &stop;
    struct sigaction handler {};
    handler.sa_handler = onSignal;
    handler.sa_flags = SA_RESTART;  // the rest of the program never sees EINTR for it
    // Another of the three waits until this one has put the defaults back.
    sigemptyset(&handler.sa_mask);
    for (const int number : kSignals)
        sigaddset(&handler.sa_mask, number);
    for (int i = 0; i < kCount; ++i) {
        sigaction(kSignals[i], nullptr, &g_previous[i]);
        g_handled[i] = g_previous[i].sa_handler != SIG_IGN;
        if (g_handled[i])
            sigaction(kSignals[i], &handler, nullptr);
    }
}

InterruptSignals::~InterruptSignals() {
    for (int i = 0; i < kCount; ++i)
        if (g_handled[i])
            sigaction(kSignals[i], &g_previous[i], nullptr);
    g_stop = nullptr;
}

int InterruptSignals::caught() const { return g_caught; }
