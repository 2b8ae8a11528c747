// The value histories' kernels that a host without AVX-512 runs, AVX2 and portable
// (ZEMLO_SIM_HISTORY_KERNEL=2 and 1), give the statistics the widest one gives, on real programs at
// the depths whose histories the kernels keep (2 to 16 values), growing through every block size
// and into the indexed layout at 17, with values found at every place. The variable is set in every
// run, to values of the same length, so that the guest's stack is the same in all. On a host
// without AVX-512 some runs take the same kernel, and show only that runs repeat. With the AVX-512
// kernel, sim-tolva's and sim-narup's translated code records in full histories itself
// (RecencyCode.h), so the widest runs check that code against the C++ kernels too.
#include "results/StatisticsFile.h"
#include "tests/sim/ProcessRunner.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace simtest {
namespace {

const std::string kSimDir = ZEMLO_SIM_DIR;
const std::string kGuestDir = ZEMLO_GUEST_DIR;

std::map<std::string, std::string> RunWithKernel(const std::vector<std::string>& configuration,
                                                 const std::string& program, char kernel) {
    const std::string dir = MakeTempDirectory("history-kernel");
    std::vector<std::string> argv = {kSimDir + "/" + configuration[0] + ".exe"};
    argv.insert(argv.end(), configuration.begin() + 1, configuration.end());
    argv.insert(argv.end(), {"-redir:sim", "simout.res", kGuestDir + "/" + program});
    const ProcessResult r = RunProcess(argv, dir, "/dev/null", 120,
                                       {std::string("ZEMLO_SIM_HISTORY_KERNEL=") + kernel});
    EXPECT_FALSE(r.timedOut) << program;
    std::map<std::string, std::string> stats = ReadStatistics(dir + "/simout.res");
    stats.erase("sim_elapsed_time");
    stats.erase("sim_inst_rate");
    return stats;
}

class HistoryKernels : public ::testing::TestWithParam<const char*> {};

TEST_P(HistoryKernels, EveryKernelGivesTheSameStatistics) {
    const std::vector<std::vector<std::string>> configurations = {
        {"sim-tolva", "-history", "2"},
        {"sim-tolva", "-history", "16"},
        {"sim-tolva", "-memaddr", "1", "-history", "5"},
        {"sim-tolva", "-history", "17"},
        {"sim-narup", "-history", "3"},
        {"sim-narup", "-history", "16"},
        {"sim-narup", "-memaddr", "1", "-history", "9"},
        {"sim-zemlo", "-predictor", "lvp", "-history", "16"}};
    const char* const program = GetParam();
    for (const std::vector<std::string>& configuration : configurations) {
        const std::map<std::string, std::string> widest =
            RunWithKernel(configuration, program, '0');
        EXPECT_GT(widest.size(), 3u);
        for (char kernel : {'1', '2'}) {
            EXPECT_EQ(RunWithKernel(configuration, program, kernel), widest)
                << program << ", kernel " << kernel << ", " << configuration[0] << " "
                << configuration[1] << " " << configuration.back();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, HistoryKernels,
                         ::testing::Values("integer", "muldiv", "fp_convert", "malloc"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

} // namespace
} // namespace simtest
