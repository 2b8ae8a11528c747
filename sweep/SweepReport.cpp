#include "sweep/SweepReport.h"

#include "sweep/ReplaceAll.h"
#include "sweep/ResultFile.h"
#include "sweep/ResultsTable.h"
#include "sweep/SweepPlots.h"

#include <cstdio>

namespace {

// A message of several lines is indented under its point, so that the list stays readable.
std::string Indented(const std::string& message) {
    return ReplaceAll(message, '\n', "\n    ");
}

} // namespace

std::vector<std::optional<PointResult>> LoadResults(const SweepPlan& plan) {
    std::vector<std::optional<PointResult>> results;
    results.reserve(plan.points.size());
    for (const PlannedPoint& point : plan.points)
        results.push_back(LoadResult(plan, point));
    return results;
}

int ReportSweep(const SweepPlan& plan) {
    std::vector<PointResult> table;
    size_t succeeded = 0, failed = 0, missing = 0;
    for (const auto& result : LoadResults(plan)) {
        if (!result) {
            ++missing;
            continue;
        }
        table.push_back(*result);
        if (result->succeeded) {
            ++succeeded;
            continue;
        }
        ++failed;
        const std::string how = result->exitStatus < 0
                                    ? std::string("not run")
                                    : "exit status " + std::to_string(result->exitStatus);
        std::printf("failed: %s (%s)\n    %s\n", result->id.c_str(), how.c_str(),
                    Indented(result->message).c_str());
    }
    const std::string dir = plan.outputDirectory;
    if (!WriteFileAtomically(dir + "/results.csv", FormatCsv(table)) ||
        !WriteFileAtomically(dir + "/results.jsonl", FormatJsonLines(table)))
        std::fprintf(stderr, "zemlo-sweep: cannot write the results table in %s\n", dir.c_str());
    for (const std::string& warning : DrawPlots(dir, table))
        std::fprintf(stderr, "zemlo-sweep: %s\n", warning.c_str());
    std::printf("zemlo-sweep: %zu point(s): %zu ok, %zu failed, %zu without a result\n"
                "results: %s/results.csv, %s/results.jsonl, plots in %s/plots\n",
                plan.points.size(), succeeded, failed, missing, dir.c_str(), dir.c_str(),
                dir.c_str());
    return failed == 0 && missing == 0 ? 0 : 1;
}
