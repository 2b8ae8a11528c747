// Runs a model's program on the translating engine: the model's hooks and the interpreter's
// step and loop for that model, as the plain functions translated code calls. Included by
// the files that instantiate the interpreter's loop for a model (it needs InterpreterLoop.h).
#pragma once

#include "sim/InterpreterLoop.h"
#include "sim/TranslatingEngine.h"

namespace sim {

template <class Model> struct BoundModel {
    Model* model;
    Interpreter* interpreter;
    uint64_t* x; // the registers, x0..x31, the discard register, f0..f31

    static BoundModel& Of(void* context) { return *static_cast<BoundModel*>(context); }

    static void Load(void* context, DecodedInstruction* d, uint64_t pc, uint64_t address,
                     uint64_t value) {
        BoundModel& b = Of(context);
        const unsigned reg =
            ClassOf(d->op) == InstructionClass::Load && (d->op == Op::FLW || d->op == Op::FLD)
                ? kFloatRegisterBase + d->rd
                : d->rd;
        b.model->OnLoad(d, pc, address, reg, value, b.x[reg]);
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
// watchesAlu and watchesWrites say whether the model's OnAlu and OnWrite do anything: when
// they do not, translated code writes those registers without calling them.
template <class Model>
RunResult RunTranslated(Model& model, Interpreter& interpreter, uint64_t maxInstructions,
                        bool watchesLoads, bool watchesAlu, bool watchesWrites) {
    using Bound = BoundModel<Model>;
    Bound bound{&model, &interpreter, interpreter.State().x};
    ModelCalls calls;
    calls.context = &bound;
    calls.load = watchesLoads ? &Bound::Load : nullptr;
    calls.alu = watchesAlu ? &Bound::Alu : nullptr;
    calls.write = watchesWrites ? &Bound::Write : nullptr;
    calls.step = &Bound::Step;
    calls.interpret = &Bound::Interpret;
    TranslatingEngine engine(interpreter, calls);
    if (!engine.Available() || InterpreterOnly())
        return interpreter.Run(model, maxInstructions);
    return engine.Run(maxInstructions);
}

} // namespace sim
