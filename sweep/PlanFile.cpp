#include "sweep/PlanFile.h"

#include "sweep/PointRecords.h"

#include <vector>

std::string FormatPlan(const SweepPlan& plan) {
    std::string text = FormatRecord({{"output_directory", plan.outputDirectory},
                                     {"simulator_directory", plan.simulatorDirectory}});
    for (const PlannedPoint& point : plan.points)
        text += "\n" + FormatRecord(PlannedPointRecord(point));
    return text;
}

std::optional<SweepPlan> ParsePlan(const std::string& text) {
    const std::vector<Record> records = ParseRecords(text);
    if (records.empty() || RecordValue(records.front(), "output_directory").empty())
        return std::nullopt;
    SweepPlan plan{RecordValue(records.front(), "output_directory"),
                   RecordValue(records.front(), "simulator_directory"),
                   {}};
    for (size_t i = 1; i < records.size(); ++i)
        plan.points.push_back(PlannedPointFromRecord(records[i]));
    return plan;
}

bool SavePlan(const SweepPlan& plan, const std::string& path) {
    return WriteFileAtomically(path, FormatPlan(plan));
}

std::optional<SweepPlan> LoadPlan(const std::string& path) {
    const auto text = ReadWholeFile(path);
    return text ? ParsePlan(*text) : std::nullopt;
}
