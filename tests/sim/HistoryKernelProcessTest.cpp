// The value histories' portable kernel (ZEMLO_SIM_PORTABLE_HISTORY=1), which a host without
// AVX-512 runs, gives the statistics the vector kernel gives, on real programs at the depths
// whose histories the kernels keep (2 to 16 values), growing through every block size and
// into the indexed layout at 17, with values found at every place. The variable is set in both
// runs, to values of the same length, so that the guest's stack is the same in both. On a
// host without AVX-512 both runs take the portable kernel, and the test shows only that runs
// repeat.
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
                                                 const std::string& program, bool portable) {
    const std::string dir = MakeTempDirectory("history-kernel");
    std::vector<std::string> argv = {kSimDir + "/" + configuration[0] + ".exe"};
    argv.insert(argv.end(), configuration.begin() + 1, configuration.end());
    argv.insert(argv.end(), {"-redir:sim", "simout.res", kGuestDir + "/" + program});
    const ProcessResult r =
        RunProcess(argv, dir, "/dev/null", 120,
                   {std::string("ZEMLO_SIM_PORTABLE_HISTORY=") + (portable ? "1" : "0")});
    EXPECT_FALSE(r.timedOut) << program;
    std::map<std::string, std::string> stats = ReadStatistics(dir + "/simout.res");
    stats.erase("sim_elapsed_time");
    stats.erase("sim_inst_rate");
    return stats;
}

class HistoryKernels : public ::testing::TestWithParam<const char*> {};

TEST_P(HistoryKernels, PortableAndVectorKernelsGiveTheSameStatistics) {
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
        const std::map<std::string, std::string> vector =
            RunWithKernel(configuration, program, false);
        const std::map<std::string, std::string> portable =
            RunWithKernel(configuration, program, true);
        EXPECT_GT(vector.size(), 3u);
        EXPECT_EQ(vector, portable) << program << " " << configuration[0] << " " << configuration[1]
                                    << " " << configuration.back();
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, HistoryKernels,
                         ::testing::Values("integer", "muldiv", "fp_convert", "malloc"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

} // namespace
} // namespace simtest
