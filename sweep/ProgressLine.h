// The line that shows a sweep's progress on a terminal: runs done, running and failed, and the
// time left. It is redrawn in place, so it is shown only when standard error is a terminal; in
// a log file it would be noise.
#pragma once

#include <chrono>
#include <cstddef>

struct ProgressCounts {
    size_t total = 0; // points this sweep runs
    size_t done = 0;  // finished, failed ones included
    size_t running = 0;
    size_t failed = 0;
};

class ProgressLine {
public:
    explicit ProgressLine(int fd);
    bool enabled() const { return enabled_; }
    // secondsLeft < 0: not known yet.
    void Show(const ProgressCounts& counts, double secondsLeft);
    // Removes the line, so that what is printed next starts on a clean line.
    void Clear();

private:
    int fd_;
    bool enabled_;
    bool shown_ = false;
};

// The time left, from the pace of the runs finished so far; < 0 before the first one.
double EstimateSecondsLeft(const ProgressCounts& counts, double secondsSoFar);
