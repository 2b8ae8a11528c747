#include "sim/models/RegisterLocalityModel.h"

#include "sim/models/ModelBinding.h"

namespace sim {

RegisterLocalityModel::RegisterLocalityModel(const SimOptions& options)
    : depth_(static_cast<uint32_t>(options.history)),
      tracksWrites_(options.memoryAddress == 0 && options.history > 1) {
    if (options.memoryAddress == 1)
        addresses_ = std::make_unique<AddressHistoryTable>();
}

void RegisterLocalityModel::Start(const Hart& hart) {
    if (!tracksWrites_)
        return;
    for (unsigned r = 1; r < 32; ++r)
        registers_[r].Record(hart.x[r], depth_, arena_);
    for (unsigned r = 0; r < 32; ++r)
        registers_[kFloatRegisterBase + r].Record(hart.f[r], depth_, arena_);
}

RunResult RegisterLocalityModel::Run(Interpreter& interpreter, uint64_t maxInstructions) {
    const RunResult result = RunTranslated(*this, interpreter, maxInstructions, Plan());
    loads_ = result.loads;
    return result;
}

// Translated code calls the write hooks only when deeper histories are kept, and at depth 1
// with register keys compares a load's value with its register inline.
TranslationPlan RegisterLocalityModel::Plan() const {
    TranslationPlan plan;
    plan.watchesLoads = true;
    plan.watchesAlu = plan.watchesWrites = tracksWrites_;
    plan.loadsByRegister = depth_ == 1 && !addresses_;
    return plan;
}

void RegisterLocalityModel::ReportStatistics(StatisticsWriter& statistics) const {
    statistics.AddPercent("loadValueLocality", localLoads_, loads_,
                          addresses_
                              ? "% of loads whose value an earlier load of its address returned"
                              : "% of loads whose value its destination register held");
    statistics.Add("loadValueLocality_count", localLoads_, "loads that were value-local");
    if (addresses_)
        statistics.Add("addressTable_replacements", addresses_->Replacements(),
                       "data-address histories taken over by another address");
}

} // namespace sim
