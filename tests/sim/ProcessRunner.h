// Runs a real process for the simulator tests: in a directory, with a file as standard input,
// its output collected, and a deadline after which it is killed.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace simtest {

struct ProcessResult {
    int status = -1; // exit status, or 128 + signal as a shell reports a signal death
    bool killedBySignal = false;
    bool timedOut = false;
    std::string out, err;
};

// signal, when not 0, is sent to the process signalAfterMilliseconds after it starts, or after
// its standard output first holds signalOnceOutputHas when that is given (a program that says
// it is ready need not be given the longest start a loaded machine may take); to its whole
// process group, as a terminal sends it, when toProcessGroup (the process then leads a group of
// its own).
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& directory,
                         const std::string& stdinPath = "/dev/null", int timeoutSeconds = 120,
                         const std::vector<std::string>& extraEnvironment = {}, int signal = 0,
                         int signalAfterMilliseconds = 0, bool toProcessGroup = false,
                         const std::string& signalOnceOutputHas = "");

// A fresh empty directory under the test's temporary directory.
std::string MakeTempDirectory(const std::string& tag);

std::string ReadFile(const std::string& path);

// A statistics file's "name value" pairs (the '#' lines after them left out).
std::map<std::string, std::string> ReadStatistics(const std::string& path);

} // namespace simtest
