#include "sweep/SweepPlan.h"

#include "sweep/Sha256.h"
#include "sweep/WorkloadFiles.h"

#include <map>

namespace {

constexpr const char* kOptionPrefix = "option.";

// Digests by path, so that a simulator shared by hundreds of points is read once.
class DigestCache {
public:
    const std::string& Of(const std::string& path) {
        auto it = digests_.find(path);
        if (it == digests_.end())
            it = digests_.emplace(path, FileSha256(path)).first;
        return it->second;
    }

private:
    std::map<std::string, std::string> digests_;
};

std::string BaseName(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

Record PointRecord(const PlannedPoint& p) {
    Record r{{"id", p.id},
             {"workload", p.workload},
             {"simulator", p.simulator},
             {"command_line", p.commandLine}};
    for (const auto& [key, value] : p.options)
        r.emplace_back(kOptionPrefix + key, value);
    r.emplace_back("program", p.program);
    for (const std::string& input : p.inputs)
        r.emplace_back("input", input);
    r.emplace_back("simulator_sha256", p.simulatorSha256);
    r.emplace_back("program_sha256", p.programSha256);
    r.emplace_back("inputs_sha256", p.inputsSha256);
    return r;
}

PlannedPoint PointFromRecord(const Record& r) {
    PlannedPoint p;
    p.id = RecordValue(r, "id");
    p.workload = RecordValue(r, "workload");
    p.simulator = RecordValue(r, "simulator");
    p.commandLine = RecordValue(r, "command_line");
    p.program = RecordValue(r, "program");
    p.simulatorSha256 = RecordValue(r, "simulator_sha256");
    p.programSha256 = RecordValue(r, "program_sha256");
    p.inputsSha256 = RecordValue(r, "inputs_sha256");
    for (const auto& [key, value] : r) {
        if (key == "input")
            p.inputs.push_back(value);
        else if (key.starts_with(kOptionPrefix))
            p.options.emplace_back(key.substr(std::string(kOptionPrefix).size()), value);
    }
    return p;
}

} // namespace

std::string InputsSha256(const std::vector<std::string>& inputs) {
    Sha256 digest;
    for (const std::string& input : inputs)
        digest.Update(BaseName(input) + '\0' + FileSha256(input) + '\n');
    return digest.FinishHex();
}

SweepPlan MakePlan(const std::vector<SweepPoint>& points, const std::string& outputDirectory,
                   const std::string& simulatorDirectory, const std::string& workloadDirectory,
                   const std::string& inputSet) {
    SweepPlan plan{AbsolutePath(outputDirectory), AbsolutePath(simulatorDirectory), {}};
    DigestCache digests;
    std::map<std::string, std::string> inputDigests; // by workload
    for (const SweepPoint& point : points) {
        const WorkloadFiles files = LocateWorkload(workloadDirectory, inputSet, point.workload);
        PlannedPoint p{point.Id(),
                       point.workload,
                       point.Simulator(),
                       point.commandLine,
                       point.Options(),
                       files.program,
                       files.inputs,
                       {},
                       {},
                       {}};
        p.simulatorSha256 = digests.Of(plan.simulatorDirectory + "/" + p.simulator);
        p.programSha256 = digests.Of(p.program);
        auto it = inputDigests.find(point.workload);
        if (it == inputDigests.end())
            it = inputDigests.emplace(point.workload, InputsSha256(files.inputs)).first;
        p.inputsSha256 = it->second;
        plan.points.push_back(std::move(p));
    }
    return plan;
}

std::string FormatPlan(const SweepPlan& plan) {
    std::string text = FormatRecord({{"output_directory", plan.outputDirectory},
                                     {"simulator_directory", plan.simulatorDirectory}});
    for (const PlannedPoint& point : plan.points)
        text += "\n" + FormatRecord(PointRecord(point));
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
        plan.points.push_back(PointFromRecord(records[i]));
    return plan;
}

bool SavePlan(const SweepPlan& plan, const std::string& path) {
    return WriteFileAtomically(path, FormatPlan(plan));
}

std::optional<SweepPlan> LoadPlan(const std::string& path) {
    const auto text = ReadWholeFile(path);
    return text ? ParsePlan(*text) : std::nullopt;
}
