// The program behind sim-tolva.exe, sim-narup.exe and sim-zemlo.exe: reads the command line,
// loads the program, runs it, writes the statistics.
#pragma once

#include "sim/SimOptions.h"
#include "sim/models/SimulationModel.h"

#include <functional>
#include <memory>

#include <string>
#include <vector>

namespace sim {

// Exit statuses of the simulator itself; otherwise it exits with the program's status.
constexpr int kExitSimulationError = 1; // the program could not be loaded or went wrong
constexpr int kExitUsage = 2;           // a malformed command line

// Makes the program's model from its options; may answer null: the engine alone.
using ModelFactory = std::function<std::unique_ptr<SimulationModel>(const SimOptions&)>;

// One of the three programs: its name, whether it predicts (and so takes -pred, -assoc and
// -lvpt), and its model.
struct SimulatorProgram {
    std::string name;
    bool predicts = false;
    ModelFactory makeModel;
};

// words: the command line after the simulator's own name. Returns the process exit status.
int RunSimulator(const SimulatorProgram& simulator, const std::vector<std::string>& words);

} // namespace sim
