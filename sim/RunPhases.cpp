/*
 * Runs a program through the fast-forward, warm-up and measured phases in that order, stopping at
 * the first phase that does not reach its instruction limit. The model starts only after the
 * fast-forward, and its counts are reset after the warm-up, so only the measured phase's counts
 * and time are reported.
 */
#include "sim/RunPhases.h"

#include "sim/models/EngineAlone.h"

#include <chrono>

namespace sim {

namespace {

bool RanToItsLimit(const RunResult& run) {
    return run.stop == RunResult::Stop::InstructionLimit;
}

// How a phase before the measured one ended the program: nothing of it is counted.
RunResult EndedBeforeMeasuring(RunResult run) {
    run.instructions = run.loads = run.stores = 0;
    return run;
}

} // namespace

PhasedRun RunInPhases(SimulationModel* model, Interpreter& interpreter, const PhaseLimits& limits,
                      InstructionTallies* tallies) {
    PhasedRun phased;
    if (limits.fastForward > 0) {
        // With no model, fast-forwarding only advances the program state the model later starts
        // from.
        const RunResult run = RunWithoutModel(interpreter, limits.fastForward);
        phased.fastForwarded = run.instructions;
        if (!RanToItsLimit(run)) {
            phased.endedIn = PhasedRun::Phase::FastForward;
            phased.result = EndedBeforeMeasuring(run);
            return phased;
        }
    }
    if (model)
        model->Start(interpreter.State());
    if (limits.warmUp > 0) {
        const RunResult run = model ? model->Run(interpreter, limits.warmUp)
                                    : RunWithoutModel(interpreter, limits.warmUp);
        phased.warmedUp = run.instructions;
        // The reset happens even when the warm-up ended the program, so no warm-up counts reach
        // the statistics.
        if (model)
            model->ResetCounts();
        if (!RanToItsLimit(run)) {
            phased.endedIn = PhasedRun::Phase::WarmUp;
            phased.result = EndedBeforeMeasuring(run);
            return phased;
        }
    }
    // The timer covers only the measured phase.
    const auto start = std::chrono::steady_clock::now();
    phased.result = !model    ? RunWithoutModel(interpreter, limits.measured)
                    : tallies ? model->RunTallied(interpreter, limits.measured, *tallies)
                              : model->Run(interpreter, limits.measured);
    phased.measuredSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return phased;
}

} // namespace sim
