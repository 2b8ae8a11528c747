/*
 * Builds and reports the register value-locality model. The constructor chooses, from the
 * settings, between histories kept per register and a table keyed by data address. Start seeds
 * each register's history with the hart's current contents, Watches asks for write events only
 * when those histories are kept, and ResetCounts clears the counters that ReportStatistics
 * reports.
 */
#include "sim/models/RegisterLocalityModel.h"

#include "sim/models/ModelBinding.h"

namespace sim {

// Matches the extern template declaration in the header, so EngineModel's members for this model
// are compiled once, here.
template class EngineModel<RegisterLocalityModel>;

RegisterLocalityModel::RegisterLocalityModel(const ModelSettings& settings)
    : depth_(settings.history), tracksWrites_(!settings.byDataAddress && settings.history > 1) {
    if (settings.byDataAddress)
        addresses_ = std::make_unique<AddressHistoryTable>();
}

void RegisterLocalityModel::Start(const Hart& hart) {
    if (!tracksWrites_)
        return;
    // x0 is skipped: the load hook treats its history as {0}, and OnWrite never records it.
    for (unsigned r = 1; r < 32; ++r)
        registers_[r].Record(hart.x[r], depth_, arena_);
    // Float registers take the slots from kFloatRegisterBase onward in the same registers_ array.
    for (unsigned r = 0; r < 32; ++r)
        registers_[kFloatRegisterBase + r].Record(hart.f[r], depth_, arena_);
}

// The write hooks matter only when deeper histories are kept.
ModelEvents RegisterLocalityModel::Watches() const {
    ModelEvents events;
    events.loads = true;
    events.computations = events.writes = tracksWrites_;
    return events;
}

// Run and RunTallied leave nothing counted inline behind: the probe's count is taken in after
// every slice.
void RegisterLocalityModel::ResetCounts() {
    loads_ = localLoads_ = 0;
    if (addresses_)
        addresses_->ResetReplacements();
}

void RegisterLocalityModel::ReportStatistics(StatisticsSink& statistics) const {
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
