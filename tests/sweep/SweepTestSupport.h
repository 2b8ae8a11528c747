// What the sweep tests share: running the real zemlo-sweep (to its end, or started and then
// signalled), fresh folders, a folder of stand-in workloads under catalogue names, the
// results table read back by column, and results made by hand.
#pragma once

#include "sweep/PointResult.h"

#include <functional>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace sweeptest {

struct Outcome {
    int status = -1; // exit status, or 128 + signal
    std::string out, err;
};

// zemlo-sweep with the arguments, started in the folder given, its output collected in files
// there. The destructor stops and reaps one that is still running, so no test leaves it (or
// its runs) behind.
class SweepProcess {
public:
    SweepProcess(const std::vector<std::string>& args, const std::string& folder,
                 const std::vector<std::string>& extraEnvironment = {});
    ~SweepProcess();
    pid_t pid() const { return pid_; }
    void Signal(int signal) const;
    // Waits for the end; a run past the deadline is killed and reported as status -1.
    Outcome Wait(int timeoutSeconds = 120);

private:
    pid_t pid_ = -1;
    std::string folder_;
};

Outcome RunSweep(const std::vector<std::string>& args, const std::string& folder,
                 const std::vector<std::string>& extraEnvironment = {});

std::string MakeTempDirectory(const std::string& tag);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);
void CopyFile(const std::string& from, const std::string& to);
bool Exists(const std::string& path);

// A workload folder: the digest guest as compress95.ss (input bigtest.in), tomcatv.ss
// (tomcatv.in, TOMCATV.MODEL) and ijpeg.ss (vigo.ppm), the faulting guest as swim.ss (swim.in).
std::string MakeWorkloadFolder(const std::string& root);

// A finished sim-tolva point of a register locality study of workload (NAME.ss) at history,
// made by hand, whose loadValueLocality is locality.
PointResult LocalityResult(const std::string& workload, const std::string& history,
                           const std::string& locality);

// The rows of a CSV file, each a map from column name to cell.
std::vector<std::map<std::string, std::string>> ReadCsv(const std::string& path);

// Polls the condition every 10 ms until it holds or the seconds pass.
bool WaitUntil(const std::function<bool()>& condition, int seconds);

// Processes whose working directory lies under the folder (a run's interpreter or simulator).
std::vector<pid_t> ProcessesWorkingIn(const std::string& folder);

} // namespace sweeptest
