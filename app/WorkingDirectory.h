// Where the window runs. The window writes sim.bat and the simulators write simout.res and
// progout.res in its current directory, Browse opens there, and the catalogue's tails name
// their inputs relative to it, so the folder it runs in must hold the workloads.
//
// The rule: the current directory is kept when it holds a simulator (sim-*.exe) or a
// benchmark program (*.ss): the build's working directory, or a user's own. Otherwise (an
// installed window started from the desktop's menu runs in the home directory) the window
// runs in a per-user folder, $XDG_DATA_HOME/zemlo/work (~/.local/share/zemlo/work by
// default), which gets, at every start, a link to each installed workload, input file and the
// animation clip that it lacks. A name the folder already has, whatever it is (a user's own
// program, input or link, even a dangling one), is never replaced.
//
// The simulators are looked up in the working directory, then beside the window's program,
// then on PATH: the launch puts the working directory first on PATH itself; the program's own
// folder goes in front of the inherited PATH here.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace app {

// The installed folders that the per-user working directory links to.
struct InstalledFiles {
    std::string programs; // the workloads (<prefix>/lib/zemlo)
    std::string data;     // their inputs and zemlo.avi (<prefix>/share/zemlo)
};

// The installed folders as seen from the folder of the installed window program (<prefix>/bin),
// so that a tree installed under any prefix, or staged under DESTDIR, finds its own files.
InstalledFiles InstalledFilesBeside(const std::string& programDirectory);

// True when the folder holds a file (or a link to one) named sim-*.exe or *.ss.
bool HoldsSimulatorOrBenchmark(const std::string& directory);

// $XDG_DATA_HOME/zemlo/work; XDG_DATA_HOME unset, empty or relative means ~/.local/share, as
// the XDG base directory rules say. `getenv` reads the environment (a parameter for the tests).
std::string UserWorkingDirectory(const std::function<const char*(const char*)>& getenv);

// Links each file of the installed folders that `directory` has no entry of that name for,
// by the installed file's absolute path; a workload wins over a data file of the same name.
// Returns the names linked.
std::vector<std::string> LinkMissingInstalledFiles(const std::string& directory,
                                                   const InstalledFiles& installed);

// The working directory for a window started in `current`: `current` when it holds a simulator
// or a benchmark, else the per-user one, created and completed with links (also when
// `current` is the per-user one itself). Nothing when the per-user folder cannot be made; the
// window then stays where it is.
std::optional<std::string>
ChooseWorkingDirectory(const std::string& current, const InstalledFiles& installed,
                       const std::function<const char*(const char*)>& getenv);

// PATH with the window program's folder in front of `inheritedPath` (nullptr: PATH unset, whose
// default the launch would otherwise add).
std::string PathWithProgramDirectory(const std::string& programDirectory,
                                     const char* inheritedPath);

// The folder of the running program (from /proc/self/exe, so links to it are followed).
std::string RunningProgramDirectory();

// The whole rule for the running window: chooses the working directory, enters it and puts the
// program's folder on PATH. Called once, before the window opens.
void EnterWorkingDirectory();

} // namespace app
