// Runs a model's program on the translating engine: the model's hooks and the interpreter's
// step and loop for that model, as the plain functions translated code calls, and the model's
// probe for what it does inline. Included by the sources that instantiate the interpreter's
// loop for a model (it needs InterpreterLoop.h).
#pragma once

#include "sim/interp/InterpreterLoop.h"
#include "sim/jit/ModelProbe.h"
#include "sim/jit/TranslatingEngine.h"
#include "sim/models/EngineModel.h"

namespace sim {

template <class Model> struct BoundModel {
    Model* model;
    Interpreter* interpreter;
    uint64_t* x; // the registers, x0..x31, the discard register, f0..f31

    static BoundModel& Of(void* context) { return *static_cast<BoundModel*>(context); }

    static void Load(void* context, DecodedInstruction* d, uint64_t pc, uint64_t address,
                     uint64_t value, uint64_t reg) {
        BoundModel& b = Of(context);
        b.model->OnLoad(d, pc, address, static_cast<unsigned>(reg), value, b.x[reg]);
        b.x[reg] = value;
    }
    static void Alu(void* context, DecodedInstruction* d, uint64_t pc, uint64_t reg,
                    uint64_t value) {
        BoundModel& b = Of(context);
        b.model->OnAlu(d, pc, static_cast<unsigned>(reg), value);
        b.x[reg] = value;
    }
    static void Write(void* context, uint64_t reg, uint64_t value) {
        BoundModel& b = Of(context);
        b.model->OnWrite(static_cast<unsigned>(reg), value);
        b.x[reg] = value;
    }
    static void Branch(void* context, uint64_t taken) { Of(context).model->OnBranch(taken != 0); }
    static uint32_t Step(void* context, DecodedInstruction* d, uint64_t pc, uint64_t* loads,
                         uint64_t* stores) {
        BoundModel& b = Of(context);
        return b.interpreter->Step(*b.model, d, pc, *loads, *stores) ==
                       Interpreter::StepStatus::Done
                   ? 0
                   : 1;
    }
    static RunResult Interpret(void* context, uint64_t count, uint64_t retiredBefore) {
        BoundModel& b = Of(context);
        return b.interpreter->RunCounted(*b.model, count, retiredBefore);
    }
};

// Runs the program with model watching, as Interpreter::Run(model, maxInstructions) does:
// watched says which hooks do anything (translated code writes the other registers without a
// call), probe what the model does inline.
template <class Model>
RunResult RunOnEngine(Model& model, const ModelEvents& watched, const ModelProbe& probe,
                      Interpreter& interpreter, uint64_t maxInstructions) {
    using Bound = BoundModel<Model>;
    Bound bound{&model, &interpreter, interpreter.State().x};
    ModelHooks hooks;
    hooks.context = &bound;
    hooks.load = watched.loads ? &Bound::Load : nullptr;
    hooks.alu = watched.computations ? &Bound::Alu : nullptr;
    hooks.write = watched.writes ? &Bound::Write : nullptr;
    hooks.branch = watched.branches ? &Bound::Branch : nullptr;
    hooks.step = &Bound::Step;
    hooks.interpret = &Bound::Interpret;
    if (InterpreterOnly())
        return interpreter.Run(model, maxInstructions);
    TranslatingEngine engine(interpreter, hooks, probe);
    if (!engine.Available())
        return interpreter.Run(model, maxInstructions);
    return engine.Run(maxInstructions);
}

template <class Model>
RunResult EngineModel<Model>::Run(Interpreter& interpreter, uint64_t maxInstructions) {
    Model& model = static_cast<Model&>(*this);
    const RunResult result =
        RunOnEngine(model, model.Watches(), model.Probe(), interpreter, maxInstructions);
    loads_ = result.loads;
    return result;
}

template <class Model>
RunResult EngineModel<Model>::RunTallied(Interpreter& interpreter, uint64_t maxInstructions,
                                         InstructionTallies& tallies) {
    const RunResult result =
        RunWithTallies(static_cast<Model&>(*this), interpreter, maxInstructions, tallies);
    loads_ = result.loads;
    return result;
}

} // namespace sim
