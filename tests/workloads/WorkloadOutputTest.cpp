// Every workload gives the same output and status 0 on this machine, under qemu-riscv64 and
// under each of the three simulators, run from a directory that holds its inputs by the names
// its catalogue tail uses, through /bin/sh, with that tail exactly as the window writes it.
#include "job/BenchmarkCatalogue.h"
#include "tests/sim/ProcessRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using simtest::ProcessResult;

struct WorkloadRun {
    std::string workload;
    std::string inputs; // "test" or "ref"
    // sim-tolva.exe, sim-narup.exe, sim-zemlo.exe, the engine alone (sim-zemlo.exe -pred 0:
    // the translating engine) or qemu-riscv64
    std::string simulator;
};

void PrintTo(const WorkloadRun& run, std::ostream* os) {
    *os << run.workload << "/" << run.inputs << "/" << run.simulator;
}

std::string TailOf(const std::string& workload) {
    for (const BenchmarkEntry& entry : BenchmarkCatalogue)
        if (entry.name == workload + ".ss")
            return std::string(entry.tail);
    return "";
}

// A directory with the inputs and, under the catalogue's name, the program given.
std::string LayOut(const WorkloadRun& run, const std::string& tag, const fs::path& program) {
    const fs::path source = fs::path(ZEMLO_WORKLOAD_DIR) / run.workload;
    const std::string dir = simtest::MakeTempDirectory(run.workload + "-" + tag);
    for (const fs::directory_entry& input : fs::directory_iterator(source / run.inputs))
        fs::create_symlink(input.path(), fs::path(dir) / input.path().filename());
    fs::create_symlink(program, fs::path(dir) / (run.workload + ".ss"));
    return dir;
}

// The tail through /bin/sh, after the given command words, with the program's standard error
// joined to its output as the simulators' -redir:prog file joins them.
ProcessResult RunTail(const std::string& dir, const std::string& command, const std::string& tail) {
    return simtest::RunProcess({"/bin/sh", "-c", "exec 2>&1; " + command + tail}, dir, "/dev/null",
                               900, {"PATH=" + dir + ":/usr/bin:/bin"});
}

class WorkloadOutput : public testing::TestWithParam<WorkloadRun> {};

TEST_P(WorkloadOutput, EqualsTheNativeBuildsOutput) {
    const WorkloadRun& run = GetParam();
    const std::string tail = TailOf(run.workload);
    ASSERT_FALSE(tail.empty()) << run.workload << " is not in the catalogue";
    const fs::path built = fs::path(ZEMLO_WORKLOAD_DIR) / run.workload / run.workload;

    const std::string nativeDir = LayOut(run, "native", built.string() + ".native");
    const ProcessResult native = RunTail(nativeDir, "", tail);
    ASSERT_EQ(native.status, 0) << native.out;
    ASSERT_FALSE(native.out.empty());

    std::string tag = run.simulator;
    std::replace(tag.begin(), tag.end(), ' ', '_');
    const std::string dir = LayOut(run, tag, built.string() + ".ss");
    if (run.simulator == "qemu-riscv64") {
        const ProcessResult qemu = RunTail(dir, ZEMLO_QEMU, tail);
        EXPECT_EQ(qemu.status, 0);
        EXPECT_EQ(qemu.out, native.out);
        return;
    }
    const ProcessResult sim = RunTail(dir,
                                      std::string(ZEMLO_SIM_DIR) + "/" + run.simulator +
                                          " -redir:sim simout.res -redir:prog progout.res",
                                      tail);
    ASSERT_FALSE(sim.timedOut);
    EXPECT_EQ(sim.status, 0) << simtest::ReadFile(dir + "/simout.res");
    EXPECT_EQ(sim.out, "");
    EXPECT_EQ(simtest::ReadFile(dir + "/progout.res"), native.out);
    const auto stats = simtest::ReadStatistics(dir + "/simout.res");
    ASSERT_TRUE(stats.count("sim_num_insn"));
    EXPECT_GT(std::stoull(stats.at("sim_num_insn")), 1000000u);
}

std::vector<WorkloadRun> AllRuns() {
    std::vector<std::string> inputs = {"test"};
    if (ZEMLO_REFERENCE_RUNS)
        inputs.push_back("ref");
    std::vector<WorkloadRun> runs;
    std::istringstream names(ZEMLO_WORKLOADS);
    for (std::string name; std::getline(names, name, ',');)
        for (const std::string& set : inputs)
            for (const char* simulator : {"qemu-riscv64", "sim-tolva.exe", "sim-narup.exe",
                                          "sim-zemlo.exe", "sim-zemlo.exe -pred 0"})
                runs.push_back({name, set, simulator});
    return runs;
}

INSTANTIATE_TEST_SUITE_P(Workloads, WorkloadOutput, testing::ValuesIn(AllRuns()),
                         [](const testing::TestParamInfo<WorkloadRun>& info) {
                             std::string name = info.param.workload + "_" + info.param.inputs +
                                                "_" + info.param.simulator;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

} // namespace
