#include "sim/models/ValuePredictionProbe.h"

#include "sim/models/HistoryCode.h"
#include "sim/models/TableCode.h"
#include "sim/models/ValuePredictionModel.h"

#include <bit>
#include <vector>

namespace sim {

using namespace x86;

bool ValuePredictionProbe::EmitLoad(ProbeSite& site) const {
    const PredictionTable& table = model_.table_;
    if (table.Associative()) {
        EmitAssociative(site);
        return true;
    }
    Emitter& out = site.Out();
    Reg entry = R9;
    if (!table.ByAddress()) {
        out.MovImm(R9, table.DirectIndex(site.Pc()));
    } else if (std::has_single_bit(table.Size())) {
        // rdi = (address >> 3) mod N, as DirectIndex.
        site.MoveAddress(R11);
        history_code::EmitDataAddressEntry(out, site.Address(),
                                           static_cast<uint32_t>(table.Size() - 1), 1, nullptr);
        entry = RDI;
    } else {
        return false; // a division the hook does
    }
    site.StoreResult();
    site.CallOut(model_.predictAt_, &model_, entry, site.Value(), site.Pc());
    return true;
}

void ValuePredictionProbe::EmitAssociative(ProbeSite& site) const {
    const PredictionTable& table = model_.table_;
    Emitter& out = site.Out();
    site.MoveAddress(R11); // for the hook
    std::vector<uint8_t*> toHook;
    if (table.ByAddress())
        table_code::EmitIndexOfAddress(site, table.Map());
    else
        table_code::EmitIndexOfInstruction(site, toHook);
    table_code::EmitKeyCheck(site, table.ByAddress(), table.Keys(), sizeof(uint64_t), 0, toHook);
    site.StoreResult();
    site.CallOut(model_.touchAndPredictAt_, &model_, R9, site.Value(), site.Pc());
    uint8_t* done = out.Jmp();
    for (uint8_t* jump : toHook)
        Emitter::Patch(jump, out.Here());
    site.CallHook();
    Emitter::Patch(done, out.Here());
}

// history = history * 2 + taken, as ValuePredictionModel::OnBranch.
bool ValuePredictionProbe::EmitBranch(Emitter& out, bool taken) const {
    out.MovImm(RCX, reinterpret_cast<uint64_t>(model_.branchHistory_));
    out.MovRegMem(RAX, RCX, 0);
    out.LeaIndexed(RAX, RAX, RAX, taken ? 1 : 0);
    out.MovMemReg(RCX, 0, RAX);
    return true;
}

} // namespace sim
