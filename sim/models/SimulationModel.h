// A model that the simulator drives: it watches the program's loads and register writes
// through the interpreter's hooks (see InterpreterLoop.h) and adds its own lines to the
// statistics file. Each of the three programs is the same driver with one model.
#pragma once

#include "sim/SimOptions.h"
#include "sim/StatisticsWriter.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace sim {

class Interpreter;
struct Hart;
struct RunResult;

class SimulationModel {
public:
    virtual ~SimulationModel() = default;
    // The registers at the program's first instruction, before anything runs.
    virtual void Start(const Hart& hart) { (void)hart; }
    // Runs the program with the model's hooks compiled into the interpreter's loop.
    virtual RunResult Run(Interpreter& interpreter, uint64_t maxInstructions) = 0;
    virtual void ReportStatistics(StatisticsWriter& statistics) const = 0;
};

// Makes the program's model from its options; may answer null: the engine alone.
using ModelFactory = std::function<std::unique_ptr<SimulationModel>(const SimOptions&)>;

// One of the three programs: its name, whether it predicts (and so takes -pred, -assoc and
// -lvpt), and its model.
struct SimulatorProgram {
    std::string name;
    bool predicts = false;
    ModelFactory makeModel;
};

} // namespace sim
