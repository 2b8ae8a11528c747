// Loads and stores: the same bounds check as the interpreter's, then the access at the guest
// memory's base; a load tells the model through its probe. A page the program may not access
// is left to the host's MMU: the access instruction shares the bounds check's fault exit
// (AccessFaultTrap), so nothing between the check and the access may change what the exit
// takes back.
#include "sim/jit/BlockTranslator.h"

#include "sim/isa/Hart.h"
#include "sim/linux/GuestMemory.h"

#include <bit>

namespace sim {

using namespace x86;
using abi::RegisterOffset;

namespace {

int AccessLimitIndex(int size) {
    return std::countr_zero(static_cast<unsigned>(size));
}

} // namespace

// Leaves the address in rax, or leaves translated code for the interpreter, which reports the
// fault, when the access does not lie in guest memory.
void BlockTranslator::EmitAddressCheck(const Instruction& in, size_t index, int size) {
    LoadGuest(RAX, in.d->rs1);
    if (in.d->imm)
        out_.AluRegImm(kAdd, RAX, in.d->imm);
    out_.Lea(RCX, RAX, -static_cast<int32_t>(GuestMemory::kLowest));
    out_.AluRegMem(kCmp, RCX, abi::kState,
                   StateField(offsetof(TranslatedState, accessLimit) + 8 * AccessLimitIndex(size)));
    exits_.push_back(FaultExit(index, out_.Jcc(A)));
}

void BlockTranslator::EmitLoad(const Instruction& in, size_t index) {
    const Lowering& access = *in.lowering;
    EmitAddressCheck(in, index, access.size);
    exits_.back().access = out_.Here();
    out_.LoadIndexed(RDX, abi::kMemoryBase, RAX, access.size, access.signExtend);
    if (access.fp && access.size == 4) { // a single is NaN-boxed
        out_.MovImm(RCX, 0xFFFFFFFF00000000ull);
        out_.AluRegReg(kOr, RDX, RCX);
    }
    const unsigned reg = access.fp ? kFloatRegisterBase + in.d->rd : in.d->rd;
    if (!hooks_.load) {
        out_.MovMemReg(abi::kRegisterFile, RegisterOffset(reg), RDX);
        remembered_ = {reg, RDX};
        return;
    }
    ProbeSite site(out_, hooks_, probe_, in.d, in.pc, reg, RDX, RAX);
    if (!probe_.EmitLoad(site))
        site.CallHook();
    if (site.LeavesValue())
        remembered_ = {reg, RDX};
}

void BlockTranslator::EmitStore(const Instruction& in, size_t index) {
    const Lowering& access = *in.lowering;
    EmitAddressCheck(in, index, access.size);
    const unsigned reg = access.fp ? kFloatRegisterBase + in.d->rs2 : in.d->rs2;
    out_.MovRegMem(RDX, abi::kRegisterFile, RegisterOffset(reg));
    exits_.back().access = out_.Here();
    out_.StoreIndexed(abi::kMemoryBase, RAX, RDX, access.size);
}

} // namespace sim
