// The files of one run's folder. The simulator's two files have the names the window's line
// gives them; the rest are the sweep's.
#pragma once

namespace runfolder {
constexpr const char* kScript = "sim.bat";        // the line, run by /bin/sh as the window runs it
constexpr const char* kStatistics = "simout.res"; // named by the line's -redir:sim
constexpr const char* kProgramOutput = "progout.res"; // named by the line's -redir:prog
constexpr const char* kOutput = "stdout"; // the interpreter's and simulator's own output
constexpr const char* kErrors = "stderr"; // their error messages
constexpr const char* kResult = "result"; // written last, under a temporary name first
} // namespace runfolder
