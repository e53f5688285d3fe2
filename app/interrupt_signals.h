#pragma once

// SIGINT, SIGTERM and SIGHUP as the command line's export takes them: the
// first asks the run to stop and is kept for the exit status; a second, of
// any of them, ends the program at once, as if none had been caught. A signal
// the program was started with ignored (nohup, a background job of a script)
// stays ignored. What was there before is put back at the end. One at a time.
//
//   StopRequest stop;
//   InterruptSignals interrupts(stop);
//   RunBatch(plan, settings, listener, stop);
//   if (interrupts.caught() != 0)
//       return 128 + interrupts.caught();

class StopRequest;

class InterruptSignals {
public:
    explicit InterruptSignals(StopRequest& stop);
    ~InterruptSignals();
    InterruptSignals(const InterruptSignals&) = delete;
    InterruptSignals& operator=(const InterruptSignals&) = delete;

    // The signal that asked to stop; 0 while none has.
    int caught() const;
};
