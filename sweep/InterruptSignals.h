// Ctrl+C (SIGINT), SIGTERM (Slurm's scancel and time limit, a plain kill) and SIGHUP, received
// as readable data on a descriptor instead of by a handler, so that the sweep's one loop can
// wait for a run's end and for an interruption in the same poll.
#pragma once

#include <csignal>

class InterruptSignals {
public:
    // Blocks the three signals for the process (the sweep has no other threads) and opens the
    // descriptor. Runs unblock them again when they start.
    InterruptSignals();
    ~InterruptSignals();
    InterruptSignals(const InterruptSignals&) = delete;
    InterruptSignals& operator=(const InterruptSignals&) = delete;

    int fd() const { return fd_; }
    // The signal that arrived, or 0; never waits.
    int Take();

private:
    int fd_ = -1;
    sigset_t previous_;
};
