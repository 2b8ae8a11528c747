// A model that the simulator drives: it watches the program's loads and register writes
// through the interpreter's hooks (see interp/InterpreterLoop.h), does what it can of that
// work inline in translated code (its ModelProbe), and adds its own lines to the statistics
// file. Each of the three programs is the same driver with one model.
#pragma once

#include <cstdint>
#include <string>

namespace sim {

class Interpreter;
class InstructionTallies;
struct Hart;
struct RunResult;

// What a model is asked to measure: the options of the command line that concern it.
struct ModelSettings {
    uint32_t history = 1;               // -history: distinct values a history remembers
    bool byDataAddress = false;         // -memaddr 1: loads keyed by their data address
    bool associative = true;            // -assoc 1: a fully associative prediction table
    uint64_t tableEntries = 512;        // -lvpt
    std::string predictor;              // -predictor; empty when the line does not name one (lvp)
    uint64_t secondLevelEntries = 4096; // -vpt2
};

// Where a model's statistics go: "name value # description" lines, in the order added.
class StatisticsSink {
public:
    virtual ~StatisticsSink() = default;
    virtual void Add(const std::string& name, uint64_t value, const std::string& description) = 0;
    virtual void Add(const std::string& name, const std::string& value,
                     const std::string& description) = 0;
    // count as a percentage of base.
    virtual void AddPercent(const std::string& name, uint64_t count, uint64_t base,
                            const std::string& description) = 0;
};

class SimulationModel {
public:
    virtual ~SimulationModel() = default;
    // The registers at the program's first instruction, before anything runs.
    virtual void Start(const Hart& hart) { (void)hart; }
    // Runs the program with the model watching (see EngineModel.h).
    virtual RunResult Run(Interpreter& interpreter, uint64_t maxInstructions) = 0;
    virtual void ReportStatistics(StatisticsSink& statistics) const = 0;
    // Zeroes what ReportStatistics reports and keeps what the model has learned (its histories
    // and tables): the end of a warm-up.
    virtual void ResetCounts() = 0;
    // Runs as Run does, with every event the model watches going through its hooks, so that
    // each is also tallied by instruction (see TallyingModel.h).
    virtual RunResult RunTallied(Interpreter& interpreter, uint64_t maxInstructions,
                                 InstructionTallies& tallies) = 0;
    // Whether a tallied run tallies computations (ALU instructions) as well as loads.
    virtual bool TalliesComputations() const = 0;
};

} // namespace sim
