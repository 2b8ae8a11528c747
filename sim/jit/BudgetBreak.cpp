#include "sim/jit/BudgetBreak.h"

#include "sim/jit/EngineAbi.h"
#include "sim/linux/HostSignals.h"

#include <atomic>
#include <cstring>
#include <ucontext.h>

namespace sim::budgetbreak {

namespace {

static_assert(abi::kBudget == x86::R14, "the encodings below are those of r14");
// cmp r14, imm8 / imm32; sub r14, imm8 / imm32 (REX.W+B, 83 or 81, ModRM /7 or /5); jb rel32.
constexpr uint8_t kRex = 0x49, kImm8 = 0x83, kImm32 = 0x81, kCmpR14 = 0xFE, kSubR14 = 0xEE;
constexpr uint8_t kJb[2] = {0x0F, 0x82};

std::atomic<const uint8_t*> armedBegin{nullptr};
std::atomic<const uint8_t*> armedEnd{nullptr};
std::atomic<uint64_t> taken{0};

// The immediate of "op r14, imm" at code, if that is the instruction there.
bool ImmediateOf(const uint8_t* code, uint8_t modrm, uint64_t& imm) {
    if (code[0] != kRex || code[2] != modrm)
        return false;
    if (code[1] == kImm8) {
        imm = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(code[3])));
        return true;
    }
    if (code[1] == kImm32) {
        int32_t value;
        std::memcpy(&value, code + 3, 4);
        imm = static_cast<uint64_t>(static_cast<int64_t>(value));
        return true;
    }
    return false;
}

void OnArrival(void* hostContext) {
    const uint8_t* begin = armedBegin.load(std::memory_order_relaxed);
    auto* context = static_cast<ucontext_t*>(hostContext);
    const auto* rip = reinterpret_cast<const uint8_t*>(context->uc_mcontext.gregs[REG_RIP]);
    // Room before rip for the longest compare: blocks start a little after the range does.
    if (!begin || rip < begin + 8 || rip >= armedEnd.load(std::memory_order_relaxed))
        return;
    uint64_t budget = static_cast<uint64_t>(context->uc_mcontext.gregs[REG_R14]);
    taken.fetch_add(Take(rip, budget), std::memory_order_relaxed);
    context->uc_mcontext.gregs[REG_R14] = static_cast<greg_t>(budget);
}

} // namespace

Armed::Armed(const uint8_t* begin, const uint8_t* end) {
    armedEnd.store(end);
    armedBegin.store(begin);
    hostsignals::SetArrivalHook(&OnArrival);
}

Armed::~Armed() {
    hostsignals::SetArrivalHook(nullptr);
    armedBegin.store(nullptr);
}

uint64_t TakeBack() {
    return taken.exchange(0);
}

uint64_t BudgetToKeep(const uint8_t* rip) {
    uint64_t count = 0;
    if (ImmediateOf(rip, kSubR14, count)) // the compare and the jump are behind
        return count;
    if (rip[0] == kJb[0] && rip[1] == kJb[1] &&
        (ImmediateOf(rip - 4, kCmpR14, count) || ImmediateOf(rip - 7, kCmpR14, count)))
        return count;
    return 0;
}

uint64_t Take(const uint8_t* rip, uint64_t& budget) {
    const uint64_t keep = BudgetToKeep(rip);
    if (budget <= keep)
        return 0;
    const uint64_t amount = budget - keep;
    budget = keep;
    return amount;
}

} // namespace sim::budgetbreak
