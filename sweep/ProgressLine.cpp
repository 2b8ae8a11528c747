#include "sweep/ProgressLine.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

std::string Duration(double seconds) {
    char text[32];
    const long s = long(seconds + 0.5);
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ldh%02ldm", s / 3600, s / 60 % 60);
    else if (s >= 60)
        std::snprintf(text, sizeof text, "%ldm%02lds", s / 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%lds", s);
    return text;
}

void WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            return;
        done += size_t(n);
    }
}

} // namespace

ProgressLine::ProgressLine(int fd) : fd_(fd), enabled_(::isatty(fd) == 1) {}

void ProgressLine::Show(const ProgressCounts& c, double secondsLeft) {
    if (!enabled_)
        return;
    char text[160];
    std::snprintf(text, sizeof text, "\r%zu/%zu done, %zu running, %zu failed", c.done, c.total,
                  c.running, c.failed);
    std::string line = text;
    line += secondsLeft < 0 ? ", time left unknown" : ", about " + Duration(secondsLeft) + " left";
    // Erase to the end of the line: a shorter line must not leave the end of a longer one.
    WriteAll(fd_, line + "\x1b[K");
    shown_ = true;
}

void ProgressLine::Clear() {
    if (enabled_ && shown_)
        WriteAll(fd_, "\r\x1b[K");
    shown_ = false;
}

double EstimateSecondsLeft(const ProgressCounts& c, double secondsSoFar) {
    if (c.done == 0)
        return -1;
    // The runs go on at the pace kept so far, whatever the number side by side.
    return secondsSoFar * double(c.total - c.done) / double(c.done);
}
