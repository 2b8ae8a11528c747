// How a program that a signal ends is reported: the words a shell would use, in the statistics
// file's note and on standard error, and the status a shell sees.
#pragma once

#include <cstring>
#include <string>

namespace sim {

// "program terminated by signal 11 (Segmentation fault)", then ": " and detail when there is
// one (what the program did, and where).
inline std::string TerminatedBySignal(int signal, const std::string& detail = {}) {
    std::string text = "program terminated by signal " + std::to_string(signal) + " (" +
                       strsignal(signal) + ")";
    return detail.empty() ? text : text + ": " + detail;
}

// The exit status of a process a signal ended, as the shell reports it.
constexpr int StatusOfSignal(int signal) {
    return 128 + signal;
}

} // namespace sim
