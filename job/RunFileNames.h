// The names a run's writers and readers must agree on, spelled once: the window and zemlo-sweep
// write the line to the script file and name the two output files in it, the simulators write
// the statistics under these names, and the window's reader and the sweep look them up.
#pragma once

namespace runfiles {
inline constexpr const char* kScript = "sim.bat";            // the line, run by /bin/sh
inline constexpr const char* kStatistics = "simout.res";     // the line's -redir:sim file
inline constexpr const char* kProgramOutput = "progout.res"; // the line's -redir:prog file
} // namespace runfiles

// The statistics the readers look up, as the simulators write them.
namespace statnames {
inline constexpr const char* kInstructions = "sim_num_insn"; // a run without it wrote nothing
inline constexpr const char* kAlus = "sim_num_ALUs";
inline constexpr const char* kLoads = "sim_num_loads";
inline constexpr const char* kLoadValueLocality = "loadValueLocality";
inline constexpr const char* kAluValueLocality = "ALUValueLocality";
inline constexpr const char* kValuePrediction = "valuePrediction";
inline constexpr const char* kClassifiedPredictable = "classifiedPred";
inline constexpr const char* kClassifiedUnpredictable = "classifiedUnpred";
// The last prediction statistic; its name also ends the description of classifiedUnpred, so
// the window's reader takes the value after its second occurrence.
inline constexpr const char* kUnpredictable = "unpredictable";
} // namespace statnames
