#include "sim/interp/RunProgress.h"

#include "sim/linux/ForkedChild.h"

#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace sim::runprogress {

uint64_t nextLook = ~uint64_t{0};

namespace {

using Clock = std::chrono::steady_clock;

// Often enough to notice a quarter of a second at tens of MIPS; rarely enough that the clock is
// read a few hundred times a second at the translating engine's full speed.
constexpr uint64_t kLookInterval = uint64_t{1} << 22;
constexpr double kRedrawSeconds = 0.25;

struct LineState {
    int fd = -1;
    std::string programName;
    uint64_t target = 0;
    Clock::time_point start;
    Clock::time_point lastDrawn;
    bool drawn = false;
};

LineState state;

void WriteAll(int fd, const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            return; // a terminal that has gone away takes no status line
        done += static_cast<size_t>(n);
    }
}

void StopDrawing() {
    nextLook = ~uint64_t{0};
    state.fd = -1;
}

} // namespace

std::string LineText(const std::string& programName, uint64_t retired, double seconds,
                     uint64_t target) {
    char text[160];
    const double mips = seconds > 0 ? static_cast<double>(retired) / seconds / 1e6 : 0.0;
    int length =
        std::snprintf(text, sizeof text, "%s: %llu instructions, %.1f MIPS, %.1f s",
                      programName.c_str(), static_cast<unsigned long long>(retired), mips, seconds);
    if (target > 0 && length > 0 && static_cast<size_t>(length) < sizeof text) {
        const double percent = 100.0 * static_cast<double>(retired) / static_cast<double>(target);
        std::snprintf(text + length, sizeof text - static_cast<size_t>(length), ", %.0f%%",
                      percent < 100.0 ? percent : 100.0);
    }
    return text;
}

void Begin(int fd, const std::string& programName, uint64_t target) {
    state = LineState{fd, programName, target, Clock::now(), Clock::now(), false};
    nextLook = kLookInterval;
}

void Look(uint64_t retired) {
    nextLook = retired + kLookInterval;
    // The guest's child simulates on in a process of its own; only the started one draws, so
    // that two lines do not fight over one terminal.
    if (forkedchild::IsChild())
        return StopDrawing();
    const Clock::time_point now = Clock::now();
    if (std::chrono::duration<double>(now - state.lastDrawn).count() < kRedrawSeconds)
        return;
    state.lastDrawn = now;
    state.drawn = true;
    const double seconds = std::chrono::duration<double>(now - state.start).count();
    // \r to the line's start, then the text, then ESC [K clears what a longer line left.
    std::string line = "\r";
    line += LineText(state.programName, retired, seconds, state.target);
    line += "\x1b[K";
    WriteAll(state.fd, line);
}

void End() {
    if (state.fd >= 0 && state.drawn && !forkedchild::IsChild())
        WriteAll(state.fd, "\r\x1b[K");
    state.drawn = false;
    StopDrawing();
}

} // namespace sim::runprogress
