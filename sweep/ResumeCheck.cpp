#include "sweep/ResumeCheck.h"

#include <map>
#include <tuple>

namespace {

std::string Short(const std::string& digest) {
    return digest.empty() ? std::string("(missing)") : digest.substr(0, 12);
}

} // namespace

std::vector<std::string>
ChangedSinceFinished(const SweepPlan& plan,
                     const std::vector<std::optional<PointResult>>& results) {
    // (what, file, digest then, digest now) -> finished points made with "then"
    std::map<std::tuple<std::string, std::string, std::string, std::string>, int> changes;
    for (size_t i = 0; i < plan.points.size(); ++i) {
        if (!results[i] || !results[i]->succeeded)
            continue;
        const PlannedPoint& p = plan.points[i];
        const PointResult& r = *results[i];
        if (r.simulatorSha256 != p.simulatorSha256)
            ++changes[{"simulator", p.simulator, r.simulatorSha256, p.simulatorSha256}];
        if (r.programSha256 != p.programSha256)
            ++changes[{"workload program", p.workload, r.programSha256, p.programSha256}];
        if (r.inputsSha256 != p.inputsSha256)
            ++changes[{"input files of", p.workload, r.inputsSha256, p.inputsSha256}];
    }
    std::vector<std::string> messages;
    for (const auto& [change, count] : changes) {
        const auto& [what, file, then, now] = change;
        messages.push_back("the " + what + " " + file + " is not the one " + std::to_string(count) +
                           " finished point(s) were made with (sha256 " + Short(then) +
                           "..., now " + Short(now) +
                           "...): give this build a new output directory, or delete the "
                           "finished results to run them again");
    }
    return messages;
}
