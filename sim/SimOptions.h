// The command line of the simulators, SimpleScalar style: options first, then the program
// file and the program's own arguments.
#pragma once

#include "sim/models/SimulationModel.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

constexpr uint64_t kMaxHistory = 1024;         // -history
constexpr uint64_t kMaxLvptEntries = 1u << 24; // -lvpt
constexpr uint64_t kMaxVpt2Entries = 1u << 24; // -vpt2
// What -predictor accepts: the 1996 table's own (lvp) and the predictors after it.
inline constexpr const char* kPredictorNames[] = {"lvp", "stride", "2delta",
                                                  "fcm", "dfcm",   "vtage"};

struct SimOptions {
    std::string statisticsFile;    // -redir:sim; empty: standard error
    std::string programOutput;     // -redir:prog; empty: the simulator's own stdout and stderr
    uint64_t maxInstructions = 0;  // -max:inst; 0: no limit (measured instructions)
    uint64_t fastForward = 0;      // -fastfwd: instructions run first with no model
    uint64_t warmUp = 0;           // -warmup: then run with the model, not counted
    bool fastForwardGiven = false; // the options list names only what the line gave
    bool warmUpGiven = false;
    std::string loadReport;             // -redir:loads; empty: no per-load report
    std::string aluReport;              // -redir:alus (sim-narup); empty: none
    int memoryAddress = 0;              // -memaddr: key by instruction (0) or data address (1)
    uint64_t history = 1;               // -history: distinct values remembered, 1 to kMaxHistory
    int predict = 1;                    // -pred: sim-zemlo predicts (1) or runs the engine alone
    int associative = 1;                // -assoc: direct-mapped (0) or fully associative (1)
    uint64_t lvptEntries = 512;         // -lvpt
    std::string predictor;              // -predictor (kPredictorNames); empty: not given, lvp
    uint64_t secondLevelEntries = 4096; // -vpt2: fcm's and dfcm's shared table, a power of two
    bool help = false;                  // -h, -help or --help
    bool version = false;               // --version
    std::vector<std::string> program;   // the program file, then its arguments
};

struct ParsedOptions {
    bool ok = false;
    std::string error; // why the line was refused
    SimOptions options;
};

ParsedOptions ParseSimOptions(const std::vector<std::string>& words);

// What the options ask of the model.
ModelSettings SettingsOf(const SimOptions& options);

// The options in effect, one "-name value" each, in the order of the usage text; the prediction
// options only for the program that predicts.
std::vector<std::string> DescribeOptions(const SimOptions& options, bool withPrediction);

// What follows an error: the synopsis.
std::string UsageText(const std::string& programName);

// What -h and --help print: the synopsis, then each option of the parser's own table with what
// it expects, so that the two cannot drift apart.
std::string HelpText(const std::string& programName);

} // namespace sim
