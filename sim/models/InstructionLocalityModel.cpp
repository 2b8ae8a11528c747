/*
 * Sets up sim-narup's locality model and reports what it counted. A data-address table exists only
 * when loads are keyed by address, and the load figure's description follows that choice.
 * ResetCounts clears the counts but keeps what the histories learned.
 */
#include "sim/models/InstructionLocalityModel.h"

#include "sim/models/ModelBinding.h"

namespace sim {

// Instantiates EngineModel for this model here, once, because the header's extern template
// declaration keeps every other file from instantiating it.
template class EngineModel<InstructionLocalityModel>;

InstructionLocalityModel::InstructionLocalityModel(const ModelSettings& settings)
    : depth_(settings.history) {
    if (settings.byDataAddress)
        addresses_ = std::make_unique<AddressHistoryTable>();
}

// The histories stay, and so does their number (instruction_histories), which is what the
// warm-up taught the model rather than something it counted.
void InstructionLocalityModel::ResetCounts() {
    loads_ = localLoads_ = 0;
    alus_[0] = alus_[1] = 0;
    // The table is null unless loads are keyed by data address, so only then does it have
    // replacements to clear.
    if (addresses_)
        addresses_->ResetReplacements();
}

void InstructionLocalityModel::ReportStatistics(StatisticsSink& statistics) const {
    // alus_[0] holds computations that were not value-local and alus_[1] those that were, so their
    // sum is every counted ALU instruction.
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
    statistics.Add("instruction_histories", static_cast<uint64_t>(instructions_.Used()),
                   "static instructions with a value history of their own");
    if (addresses_)
        statistics.Add("addressTable_replacements", addresses_->Replacements(),
                       "data-address histories taken over by another address");
}

} // namespace sim
