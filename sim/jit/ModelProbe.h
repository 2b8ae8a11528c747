// The seam between the translator and a model. Translated code tells a model of the events it
// watches (loads, computations, other register writes) through the model's ordinary hooks, C
// functions that the interpreter's loop calls too (ModelHooks). A model whose work for an event
// is small enough supplies, through its ModelProbe, an emitter that does that work inline; the
// translator hands the emitter a ProbeSite, which says where the event's operands are and
// offers the few things translated code may do. The translator knows no model's layout.
#pragma once

#include "sim/isa/DecodedInstruction.h"
#include "sim/jit/EngineAbi.h"
#include "sim/jit/X86Emitter.h"

#include <cstdint>

namespace sim {

struct RunResult;

// A model's hooks and the interpreter's step and loop for that model, as plain functions that
// translated code and the engine call, each handed context first. A hook that is null is not
// called: the model does not watch that event. Made by RunOnEngine (models/ModelBinding.h).
struct ModelHooks {
    void* context = nullptr;
    // load(context, d, pc, address, value, reg): a load of value from address to reg by the
    // instruction d at pc; writes value to reg after the model has seen its old content.
    void (*load)(void*, DecodedInstruction*, uint64_t, uint64_t, uint64_t, uint64_t) = nullptr;
    // alu(context, d, pc, reg, value): a computation writing value to reg; writes it.
    void (*alu)(void*, DecodedInstruction*, uint64_t, uint64_t, uint64_t) = nullptr;
    // write(context, reg, value): any other register write (a link); writes it.
    void (*write)(void*, uint64_t, uint64_t) = nullptr;
    // branch(context, taken): a conditional branch's direction (1 taken), before it goes.
    void (*branch)(void*, uint64_t) = nullptr;
    // step(context, d, pc, &loads, &stores): the interpreter's step, 0 when it succeeded.
    uint32_t (*step)(void*, DecodedInstruction*, uint64_t, uint64_t*, uint64_t*) = nullptr;
    // interpret(context, count, retiredBefore): the interpreter's loop for count instructions.
    RunResult (*interpret)(void*, uint64_t, uint64_t) = nullptr;
};

// The events whose hooks a model needs: translated code writes the other registers without a
// call.
struct ModelEvents {
    bool loads = false;
    bool computations = false; // integer and FP computations writing a register
    bool writes = false;       // every other register write (links)
    bool branches = false;     // the direction of every conditional branch
};

class ProbeSite;

// What a model asks of translated code, asked as blocks are translated.
class ModelProbe {
public:
    virtual ~ModelProbe() = default;

    // Emits the model's work for a load or a computation inline, at site; false leaves the
    // event to the model's hook. Only asked for the events whose hook is there.
    virtual bool EmitLoad(ProbeSite& site) const {
        (void)site;
        return false;
    }
    virtual bool EmitAlu(ProbeSite& site) const {
        (void)site;
        return false;
    }
    // Emits the model's work for a conditional branch that went the way taken says (the
    // translator emits each direction's path apart), with the scratch registers rax, rcx, rsi,
    // rdi and r8 to r11; false leaves it to the branch hook. Only asked when that hook is
    // there.
    virtual bool EmitBranch(x86::Emitter& out, bool taken) const {
        (void)out;
        (void)taken;
        return false;
    }

    // Emits code that the model's sites share, once, beside the engine's trampolines, where
    // it stays for the run (every ProbeSite::CallShared reaches it with a direct call): a
    // load's work there is written once, not at every site, so that translated code stays
    // small enough for the processor's caches.
    virtual void EmitSharedCode(x86::Emitter& out) const { (void)out; }

    // The model's register (abi::kModelRegister) lives here while translated code is not
    // running (null: the model's inline code does not use it): the engine loads it as
    // translated code starts and stores it back as it returns.
    virtual uint64_t* RegisterHome() const { return nullptr; }
    // True when the model's hooks read or change what its register holds: every call out of
    // translated code then stores the register to its home first and loads it after.
    virtual bool HooksUseRegister() const { return false; }
    // Called after every return from translated code, at most kSliceInstructions apart (to
    // take in what the model counted inline in its register, say).
    virtual void AfterSlice() const {}
};

// A model that has no inline code: every event it watches goes through its hooks.
class HooksOnlyProbe final : public ModelProbe {};

// One event as translated code meets it: a load (the value loaded in Value(), from the data
// address in Address()) or a computation (its result in Value()), writing register
// Destination(). A model's emitter may use the scratch registers rax, rcx, rsi, rdi and r8 to
// r11, except Value() and Address(), and must end every path through its code with exactly one
// of StoreResult() and CallHook().
class ProbeSite {
public:
    ProbeSite(x86::Emitter& out, const ModelHooks& hooks, const ModelProbe& probe,
              DecodedInstruction* d, uint64_t pc, unsigned destination, x86::Reg value,
              x86::Reg address = x86::RAX)
        : out_(out), hooks_(hooks), probe_(probe), d_(d), pc_(pc), destination_(destination),
          value_(value), address_(address) {}

    x86::Emitter& Out() { return out_; }
    DecodedInstruction* Instruction() const { return d_; }
    uint64_t Pc() const { return pc_; }
    unsigned Destination() const { return destination_; }
    x86::Reg Value() const { return value_; }
    x86::Reg Address() const { return address_; }
    // Copies a load's address to another scratch register, which Address() names from then
    // on, so that the emitter may use rax.
    void MoveAddress(x86::Reg to) {
        out_.MovRegReg(to, address_);
        address_ = to;
    }

    // Register r of the guest (numbered as Hart lays them out) as a memory operand.
    static x86::Reg RegisterFile() { return abi::kRegisterFile; }
    static int32_t RegisterOffset(unsigned r) { return abi::RegisterOffset(r); }
    static x86::Reg ModelRegister() { return abi::kModelRegister; }

    // The inline counter: adds flag (a scratch register holding 0 or 1) shifted left by shift,
    // and amount, to the model's register (flag is changed when shift is not 0).
    void Count(x86::Reg flag, uint8_t shift, int32_t amount);

    // Writes Value() to the destination register.
    void StoreResult();
    // The model's hook for the event, which writes the destination register itself.
    void CallHook();
    // Calls function(argument) with the engine's state kept; the scratch registers and Value()
    // do not survive it.
    void CallOut(void (*function)(void*), void* argument);
    // Calls function(argument, second, third), which are scratch registers or Value() or
    // Address(), the same way.
    void CallOut(void (*function)(void*, uint64_t, uint64_t), void* argument, x86::Reg second,
                 x86::Reg third);
    // Calls function(argument, second, third, fourth), fourth a constant, the same way.
    void CallOut(void (*function)(void*, uint64_t, uint64_t, uint64_t), void* argument,
                 x86::Reg second, x86::Reg third, uint64_t fourth);
    // Calls code the model emitted with EmitSharedCode, which finds rsp 8 bytes below a 16-byte
    // boundary, must keep the engine's registers (and store the model's to its home around
    // any call of its own, as EmitCall does) and returns; Value() does not survive it.
    void CallShared(const uint8_t* code);
    // Adds amount (any 64-bit constant; one past 32 bits goes through rcx) to the model's
    // register.
    void CountConstant(uint64_t amount);

    // Whether the destination register holds Value() on every path and Value() still holds it
    // after the site's code: then the translator may read it from there.
    bool LeavesValue() const { return !clobbered_; }

private:
    uint64_t* CallHome() const;
    // Moves second and third into rsi and rdx, without overwriting either before it is read.
    void PlaceArguments(x86::Reg second, x86::Reg third);

    x86::Emitter& out_;
    const ModelHooks& hooks_;
    const ModelProbe& probe_;
    DecodedInstruction* d_;
    uint64_t pc_;
    unsigned destination_;
    x86::Reg value_, address_;
    bool clobbered_ = false;
};

} // namespace sim
