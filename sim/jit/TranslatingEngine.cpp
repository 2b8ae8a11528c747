/*
 * Runs the guest by handing the pc to translated blocks when it can and to the interpreter's step
 * otherwise. Run asks Find for the block at pc, which translates it into the one executable buffer
 * if need be, enters it through the trampolines with a slice of the budget, and acts on why it
 * left. Chain exits are patched to jump straight to their target, and lookup_ is the table that
 * indirect jumps in translated code read. Forget drops every block, slot and lookup entry at once,
 * and epoch_ lets Link tell whether its patch site survived.
 */
#include "sim/jit/TranslatingEngine.h"

#include "sim/interp/Interruption.h"
#include "sim/interp/RunProgress.h"
#include "sim/isa/FloatingPoint.h"
#include "sim/jit/BudgetBreak.h"
#include "sim/linux/HostSignals.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include <sys/mman.h>

namespace sim {

using namespace x86;

namespace {

// 64 MiB, mapped with MAP_NORESERVE so that only the pages written take memory.
constexpr size_t kBufferBytes = size_t{64} << 20;
// Marks a pc in slots_ whose block could not be translated. Blocks start on 16-byte boundaries, so
// address 1 is never a block.
const uint8_t* const kUntranslatable = reinterpret_cast<const uint8_t*>(1);
constexpr uint64_t kEmptySlot = ~0ull;

uint64_t SlotHash(uint64_t pc) {
    // Lookup and Insert keep only the low bits of this, through the table's mask.
    return (pc >> 1) * 0x9E3779B97F4A7C15ull;
}

} // namespace

TranslatingEngine::TranslatingEngine(Interpreter& interpreter, const ModelHooks& hooks,
                                     const ModelProbe& probe)
    : interpreter_(interpreter), hooks_(hooks), probe_(probe),
      translator_(interpreter.Cache(), interpreter, hooks_, probe),
      lookup_(new LookupEntry[kLookupEntries]),
      trap_(interpreter.Memory().Base(), interpreter.Memory().ReservedBytes()) {
#if defined(__x86_64__)
    // On failure buffer_ stays null and Available() reports false.
    void* buffer = mmap(nullptr, kBufferBytes, PROT_READ | PROT_WRITE | PROT_EXEC,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (buffer == MAP_FAILED)
        return;
    buffer_ = static_cast<uint8_t*>(buffer);
    bufferEnd_ = buffer_ + kBufferBytes;
    Emitter out(buffer_, bufferEnd_);
    trampolines_ = WriteTrampolines(out);
    probe.EmitSharedCode(out);
    // Rounds up to a 16-byte boundary, and adds a whole 16 when already aligned. For example,
    // 0x1003 becomes 0x1010.
    blocksBegin_ = out.Here() + (16 - reinterpret_cast<uintptr_t>(out.Here()) % 16);
    state_.registers = interpreter.State().x;
    state_.memory = interpreter.Memory().Base();
    state_.lookup = lookup_.get();
    for (int i = 0; i < 4; ++i)
        state_.accessLimit[i] = GuestMemory::kSize - GuestMemory::kLowest - (uint64_t{1} << i);
    cacheGeneration_ = interpreter.Cache().Generation();
    Forget();
#endif
}

TranslatingEngine::~TranslatingEngine() {
    if (buffer_)
        munmap(buffer_, kBufferBytes);
}

void TranslatingEngine::Forget() {
    free_ = blocksBegin_;
    // The size must stay a power of two for the masks in Lookup and Insert.
    slots_.assign(1024, Slot{kEmptySlot, nullptr});
    used_ = 0;
    translator_.Forget();
    trap_.Clear();
    for (uint64_t i = 0; i < kLookupEntries; ++i)
        lookup_[i] = {1, nullptr}; // no target is odd
    // Any chain site recorded before this call points into discarded code.
    ++epoch_;
}

const uint8_t** TranslatingEngine::Lookup(uint64_t pc) {
    const size_t mask = slots_.size() - 1;
    // Linear probing ends because Insert keeps at least half the slots empty.
    for (size_t i = SlotHash(pc) & mask;; i = (i + 1) & mask) {
        if (slots_[i].pc == pc)
            return &slots_[i].code;
        if (slots_[i].pc == kEmptySlot)
            return nullptr;
    }
}

void TranslatingEngine::Insert(uint64_t pc, const uint8_t* code) {
    // With 1024 slots, the 513th entry makes 2 * 513 > 1024, so the table doubles to 2048 and
    // every old entry is hashed again.
    if (2 * (used_ + 1) > slots_.size()) { // keep it at most half full
        std::vector<Slot> old(2 * slots_.size(), Slot{kEmptySlot, nullptr});
        old.swap(slots_);
        used_ = 0;
        for (const Slot& slot : old)
            if (slot.pc != kEmptySlot)
                Insert(slot.pc, slot.code);
    }
    const size_t mask = slots_.size() - 1;
    size_t i = SlotHash(pc) & mask;
    while (slots_[i].pc != kEmptySlot)
        i = (i + 1) & mask;
    slots_[i] = {pc, code};
    ++used_;
}

const uint8_t* TranslatingEngine::Find(uint64_t pc) {
    const uint8_t* code = nullptr;
    if (const uint8_t** known = Lookup(pc)) {
        code = *known;
    } else {
        bool untranslatable = false;
        uint8_t* end =
            translator_.Translate(pc, free_, bufferEnd_, trampolines_.epilogue, untranslatable);
        // A null result without untranslatable means the buffer is full. Forget resets free_ to
        // blocksBegin_, so the retry has the whole buffer.
        if (!end && !untranslatable) { // the buffer is full: start it afresh
            Forget();
            end =
                translator_.Translate(pc, free_, bufferEnd_, trampolines_.epilogue, untranslatable);
        }
        if (!end) {
            // Caching the failure keeps later Finds from translating this pc again.
            Insert(pc, kUntranslatable);
            return nullptr;
        }
        // Each access instruction is registered with its fault exit, so that a host fault there
        // leaves through that exit.
        for (const BlockTranslator::AccessSite& site : translator_.AccessSites())
            trap_.Add(site.access, site.exit);
        code = free_;
        // The next block starts 16-aligned. An end at ...5 gains 11 bytes, and an aligned end
        // gains none.
        free_ = end + (16 - reinterpret_cast<uintptr_t>(end) % 16) % 16;
        Insert(pc, code);
        ++translations_;
    }
    if (code == kUntranslatable)
        return nullptr;
    lookup_[LookupIndex(pc)] = {pc, code};
    return code;
}

void TranslatingEngine::Link(uint8_t* patchAt, uint64_t pc) {
    // Find may call Forget when the buffer fills, which discards the block holding patchAt, so it
    // is patched only if the epoch is unchanged.
    const uint64_t epoch = epoch_;
    const uint8_t* code = Find(pc);
    if (code && epoch == epoch_)
        Emitter::Patch(patchAt, code);
}

RunResult TranslatingEngine::Run(uint64_t maxInstructions) {
    fp::ClearHostFlags();
    Hart& hart = interpreter_.State();
    CodeCache& cache = interpreter_.Cache();
    // A limit of zero means run without a limit.
    const uint64_t limit = maxInstructions ? maxInstructions : ~0ull;
    uint64_t remaining = limit, loads = 0, stores = 0;
    uint64_t pc = hart.pc;
    // A run that goes on from an earlier one (after a fast-forward) keeps the instret counter.
    const uint64_t retiredBefore = hart.instret;
    RunResult result;
    result.stop = RunResult::Stop::InstructionLimit;
    // These arm the fault trap and the budget break only for this run.
    const AccessFaultTrap::Armed armed(trap_);
    const budgetbreak::Armed breakable(blocksBegin_, bufferEnd_);
    while (remaining > 0) {
        if (const int signal = interruption::Pending()) { // at most a slice after it came
            result.stop = RunResult::Stop::Interrupted;
            result.signal = signal;
            break;
        }
        if (runprogress::Due(retiredBefore + (limit - remaining)))
            runprogress::Look(retiredBefore + (limit - remaining));
        if (hostsignals::AnyArrived()) { // the program's handler may run from here
            // The handler may move the pc, so it is stored before the call and read back after.
            hart.pc = pc;
            const bool goesOn = interpreter_.TakeSignals(result);
            pc = hart.pc;
            if (!goesOn)
                break;
        }
        uint64_t interpret = 1; // instructions for the interpreter to run from pc
        if (const uint8_t* code = Find(pc)) {
            // A slice of the budget at a time, so that the inline counts cannot overflow.
            const uint64_t slice = std::min(remaining, kSliceInstructions);
            state_.remaining = slice;
            state_.loads = state_.stores = state_.stepLoads = state_.stepStores = 0;
            uint64_t* home = probe_.RegisterHome();
            state_.modelRegister = home ? *home : 0;
            const Exit why = trampolines_.enter(&state_, code);
            // A signal that came meanwhile took the budget to make translated code leave.
            const uint64_t taken = budgetbreak::TakeBack();
            state_.remaining += taken;
            remaining -= slice - state_.remaining;
            loads += state_.loads + state_.stepLoads;
            stores += state_.stores + state_.stepStores;
            TakeModelRegister();
            pc = state_.exitPc;
            // A budget exit means the block could not run whole within the budget. If budget
            // remains beyond the slice, the loop simply goes on.
            if (why == Exit::Budget && (taken != 0 || remaining > state_.remaining))
                continue; // the slice ran out (or a signal took it), not the budget
            if (why == Exit::Chain) {
                Link(state_.patchAt, pc);
                continue;
            }
            // The next Find fills lookup_ for the new pc.
            if (why == Exit::Lookup)
                continue;
            // Here the whole budget is smaller than the block, so the interpreter finishes it.
            if (why == Exit::Budget) // the rest of the budget, one by one
                interpret = remaining;
        }
        if (remaining == 0)
            break;
        hart.pc = pc;
        RunResult step =
            hooks_.interpret(hooks_.context, interpret, retiredBefore + limit - remaining);
        remaining -= step.instructions;
        loads += step.loads;
        stores += step.stores;
        pc = hart.pc;
        // An exit, a fault or an interruption ends the run with the step's result.
        if (step.stop != RunResult::Stop::InstructionLimit) {
            result = std::move(step);
            break;
        }
        // A system call or fence.i may have dropped decoded code, and a CSR write may have
        // changed the rounding mode that translations of dynamic-mode FP assumed.
        if (cache.Generation() != cacheGeneration_ ||
            (hart.frm != fp::RNE && translator_.AssumesNearestEven())) {
            cacheGeneration_ = cache.Generation();
            Forget();
        }
    }
    result.instructions = limit - remaining;
    result.loads = loads;
    result.stores = stores;
    hart.pc = pc;
    hart.instret = retiredBefore + result.instructions;
    // The flags the host raised since ClearHostFlags at the start become the guest's accrued
    // exception flags.
    hart.fflags |= fp::TakeHostFlags();
    return result;
}

bool InterpreterOnly() {
    const char* value = std::getenv("ZEMLO_SIM_INTERPRET");
    // Any other value, such as "true" or "0", leaves translation on.
    return value && std::string(value) == "1";
}

// Called after each slice: inline model code kept the register in state_, so it is copied back
// before AfterSlice.
void TranslatingEngine::TakeModelRegister() {
    if (uint64_t* home = probe_.RegisterHome())
        *home = state_.modelRegister;
    probe_.AfterSlice();
}

} // namespace sim
