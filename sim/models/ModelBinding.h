// Runs a model's program on the translating engine: the model's hooks and the interpreter's
// step and loop for that model, as the plain functions translated code calls. Included by
// the files that instantiate the interpreter's loop for a model (it needs InterpreterLoop.h).
#pragma once

#include "sim/interp/InterpreterLoop.h"
#include "sim/jit/TranslatingEngine.h"
#include "sim/jit/TranslationPlan.h"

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

// Runs the program with model watching, as Interpreter::Run(model, maxInstructions) does.
template <class Model>
RunResult RunTranslated(Model& model, Interpreter& interpreter, uint64_t maxInstructions,
                        const TranslationPlan& plan) {
    using Bound = BoundModel<Model>;
    Bound bound{&model, &interpreter, interpreter.State().x};
    ModelCalls calls;
    calls.context = &bound;
    calls.load = plan.watchesLoads ? &Bound::Load : nullptr;
    calls.alu = plan.watchesAlu ? &Bound::Alu : nullptr;
    calls.write = plan.watchesWrites ? &Bound::Write : nullptr;
    calls.step = &Bound::Step;
    calls.interpret = &Bound::Interpret;
    calls.plan = plan;
    if constexpr (requires(DecodedInstruction * d) { model.InlineHistory(d, uint64_t{}); }) {
        if (plan.inlineLoadHistory || plan.inlineAluHistory)
            calls.historyOf = [](void* context, DecodedInstruction* d, uint64_t pc) {
                return Bound::Of(context).model->InlineHistory(d, pc);
            };
    }
    if constexpr (requires(DecodedInstruction * d) { model.InlineEntry(d, uint64_t{}); }) {
        if (plan.inlinePrediction)
            calls.entryOf = [](void* context, DecodedInstruction* d, uint64_t pc) -> void* {
                return Bound::Of(context).model->InlineEntry(d, pc);
            };
    }
    if constexpr (requires { model.CompactUses(); }) {
        if (plan.inlineAssociative) {
            calls.compactUses = [](void* context) { Bound::Of(context).model->CompactUses(); };
            calls.useNextHome =
                reinterpret_cast<uint64_t*>(static_cast<uint8_t*>(plan.uses) + plan.useNext);
        }
    }
    if constexpr (requires { model.AddInlineCounts(uint64_t{}, uint64_t{}, uint64_t{}); }) {
        calls.addCounts = [](void* context, uint64_t alus, uint64_t localAlus,
                             uint64_t localLoads) {
            Bound::Of(context).model->AddInlineCounts(alus, localAlus, localLoads);
        };
    }
    TranslatingEngine engine(interpreter, calls);
    if (!engine.Available() || InterpreterOnly())
        return interpreter.Run(model, maxInstructions);
    return engine.Run(maxInstructions);
}

} // namespace sim
