#include "sim/models/InstructionLocalityModel.h"

#include "sim/models/ModelBinding.h"

namespace sim {

InstructionLocalityModel::InstructionLocalityModel(const SimOptions& options)
    : depth_(static_cast<uint32_t>(options.history)) {
    if (options.memoryAddress == 1)
        addresses_ = std::make_unique<AddressHistoryTable>();
}

TranslationPlan InstructionLocalityModel::Plan() const {
    TranslationPlan plan;
    plan.watchesLoads = plan.watchesAlu = true;
    plan.inlineAluHistory = depth_ == 1;
    plan.inlineLoadHistory = depth_ == 1 && !addresses_;
    return plan;
}

RunResult InstructionLocalityModel::Run(Interpreter& interpreter, uint64_t maxInstructions) {
    const RunResult result = RunTranslated(*this, interpreter, maxInstructions, Plan());
    loads_ = result.loads;
    return result;
}

void InstructionLocalityModel::ReportStatistics(StatisticsWriter& statistics) const {
    const uint64_t alus = alus_[0] + alus_[1];
    const uint64_t localAlus = alus_[1];
    statistics.Add("sim_num_ALUs", alus, "total number of ALU instructions executed");
    statistics.AddPercent("loadValueLocality", localLoads_, loads_,
                          addresses_
                              ? "% of loads whose value an earlier load of its address returned"
                              : "% of loads whose value was among their own recent values");
    statistics.AddPercent("ALUValueLocality", localAlus, alus,
                          "% of ALU instructions whose result was among their own recent results");
    statistics.Add("loadValueLocality_count", localLoads_, "loads that were value-local");
    statistics.Add("ALUValueLocality_count", localAlus, "ALU instructions that were value-local");
    statistics.Add("instruction_histories", static_cast<uint64_t>(instructions_.Count()),
                   "static instructions with a value history of their own");
    if (addresses_)
        statistics.Add("addressTable_replacements", addresses_->Replacements(),
                       "data-address histories taken over by another address");
}

} // namespace sim
