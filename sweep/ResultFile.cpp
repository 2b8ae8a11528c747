#include "sweep/ResultFile.h"

#include "sweep/PointRecords.h"
#include "sweep/RunFolder.h"

#include <string>
#include <vector>

namespace {

std::string ResultPath(const SweepPlan& plan, const PlannedPoint& point) {
    return plan.RunDirectory(point) + "/" + runfolder::kResult;
}

} // namespace

bool SaveResult(const SweepPlan& plan, const PlannedPoint& point, const PointResult& result) {
    return WriteFileAtomically(ResultPath(plan, point), FormatRecord(ResultRecord(result)));
}

std::optional<PointResult> LoadResult(const SweepPlan& plan, const PlannedPoint& point) {
    const auto text = ReadWholeFile(ResultPath(plan, point));
    if (!text)
        return std::nullopt;
    const std::vector<Record> records = ParseRecords(*text);
    if (records.empty())
        return std::nullopt;
    // A folder name that two lines could share (see SweepPoint::Id) must not lend one point's
    // result to the other.
    PointResult result = ResultFromRecord(records.front());
    if (result.commandLine != point.commandLine)
        return std::nullopt;
    return result;
}
