// The whole job in the ready working directory: the window program, the real simulators and a
// real workload, driven as a user drives them (workdir-run-driver), then the fields the window
// showed set beside the statistics files those runs wrote. Then a catalogue entry whose input
// or program is missing: the message, promptly, and where the simulator started, a statistics
// file that names what is missing.
#include "job/BenchmarkCatalogue.h"
#include "res/ControlIds.h"
#include "tests/sim/ProcessRunner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

// Found by argument-dependent lookup, so beside the type's own namespace (the global one).
static void PrintTo(const BenchmarkEntry& entry, std::ostream* os) {
    *os << entry.name;
}

namespace {

namespace fs = std::filesystem;
using namespace ids;

const char* kLaunchFailed = "Program execution failed. Please try again.";

// A working directory like the one the run command lays out: every file the build put there,
// linked, but not what earlier runs there left behind (results files, a script), which a run
// in the copy would write through the link.
std::string CopyOfTheWorkingDirectory(const std::string& tag) {
    const std::string dir = simtest::MakeTempDirectory(tag);
    for (const fs::directory_entry& e : fs::directory_iterator(ZEMLO_WORKDIR)) {
        const fs::path name = e.path().filename();
        if (name.extension() == ".res" || name == "sim.bat")
            continue;
        fs::create_symlink(e.path(), fs::path(dir) / name);
    }
    return dir;
}

// Short enough for the sanitizer build, long enough to be past every program's start-up.
const char* kLimit = "2000000";

simtest::ProcessResult Drive(const std::string& dir, const std::string& benchmark) {
    return simtest::RunProcess({WORKDIR_RUN_DRIVER, benchmark, kLimit}, dir, "/dev/null", 300,
                               {"QT_QPA_PLATFORM=offscreen"});
}

// "job id text" lines of the driver's report, and its message if any.
struct Report {
    std::map<std::string, std::map<int, std::string>> fields;
    std::string message;
};

Report ReadReport(const std::string& dir) {
    Report report;
    std::istringstream in(simtest::ReadFile(dir + "/driver-results.txt"));
    for (std::string job; in >> job;) {
        std::string rest;
        std::getline(in, rest);
        if (job == "message") {
            report.message = rest.substr(1);
            continue;
        }
        std::istringstream words(rest);
        int id = 0;
        std::string text;
        words >> id >> text;
        report.fields[job][id] = text;
    }
    return report;
}

const std::map<int, std::string> kPredictionFields = {
    {IDC_RESULT_INSTRUCTIONS, "sim_num_insn"},   {IDC_RESULT_LOADS, "sim_num_loads"},
    {IDC_RESULT_PREDICTED, "valuePrediction"},   {IDC_RESULT_CLASSIFIED_PRED, "classifiedPred"},
    {IDC_RESULT_CLASSIFIED_UNPRED, "classifiedUnpred"},
    {IDC_RESULT_CORRECT_UNPRED, "unpredictable"}};
const std::map<int, std::string> kInstructionLocalityFields = {
    {IDC_RESULT_INSTRUCTIONS, "sim_num_insn"},
    {IDC_RESULT_ALUS, "sim_num_ALUs"},
    {IDC_RESULT_LOADS, "sim_num_loads"},
    {IDC_RESULT_LOAD_LOCALITY, "loadValueLocality"},
    {IDC_RESULT_ALU_LOCALITY, "ALUValueLocality"}};

void ExpectFieldsOfTheRun(const std::map<int, std::string>& shown,
                          const std::map<int, std::string>& fieldsOfJob,
                          const std::string& statisticsFile, const std::string& benchmark) {
    const auto stats = simtest::ReadStatistics(statisticsFile);
    EXPECT_EQ(stats.at("sim_num_insn"), kLimit);
    // The line the window wrote ran this program with its catalogue tail.
    EXPECT_NE(simtest::ReadFile(statisticsFile).find(benchmark), std::string::npos);
    ASSERT_EQ(shown.size(), 9u);
    for (const auto& [id, text] : shown) {
        const auto statistic = fieldsOfJob.find(id);
        if (statistic == fieldsOfJob.end()) {
            EXPECT_EQ(text, "") << id;
            continue;
        }
        ASSERT_TRUE(stats.count(statistic->second)) << statistic->second;
        EXPECT_EQ(text, stats.at(statistic->second)) << statistic->second;
        EXPECT_FALSE(text.empty()) << statistic->second;
    }
}

class EveryBenchmark : public testing::TestWithParam<BenchmarkEntry> {};

// Each catalogue entry from the working directory as it is laid out: Browse, a limit typed,
// Start, for the prediction job and then the instruction-locality job.
TEST_P(EveryBenchmark, BrowseLimitAndStartFillEveryFieldOfEachJob) {
    const std::string benchmark(GetParam().name);
    const std::string dir = CopyOfTheWorkingDirectory("e2e-" + benchmark);
    ASSERT_TRUE(fs::exists(dir + "/" + benchmark));
    const simtest::ProcessResult r = Drive(dir, benchmark);
    ASSERT_FALSE(r.timedOut);
    const Report report = ReadReport(dir);
    EXPECT_EQ(report.message, "");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(report.fields.size(), 2u);
    ExpectFieldsOfTheRun(report.fields.at("prediction"), kPredictionFields,
                         dir + "/simout-prediction.res", benchmark);
    ExpectFieldsOfTheRun(report.fields.at("locality"), kInstructionLocalityFields,
                         dir + "/simout-locality.res", benchmark);
    // The two runs were the two jobs, each run of its own simulator.
    EXPECT_NE(simtest::ReadFile(dir + "/simout-prediction.res").find("simulator: sim-zemlo.exe"),
              std::string::npos);
    EXPECT_NE(simtest::ReadFile(dir + "/simout-locality.res").find("simulator: sim-narup.exe"),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, EveryBenchmark, testing::ValuesIn(BenchmarkCatalogue),
                         [](const testing::TestParamInfo<BenchmarkEntry>& info) {
                             const std::string_view name = info.param.name;
                             return std::string(name.substr(0, name.find('.')));
                         });

struct MissingFile {
    const char* name;
    const char* benchmark;
    const char* removed;
    const char* namedInStatistics; // null where no simulator starts
};

void PrintTo(const MissingFile& m, std::ostream* os) {
    *os << m.name;
}

class MissingFileTest : public testing::TestWithParam<MissingFile> {};

TEST_P(MissingFileTest, SaysTheRunFailedPromptly) {
    const MissingFile& m = GetParam();
    const std::string dir = CopyOfTheWorkingDirectory(m.name);
    fs::remove(fs::path(dir) / m.removed);
    const simtest::ProcessResult r = Drive(dir, m.benchmark);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 3) << r.err; // the driver ends at the message
    EXPECT_EQ(ReadReport(dir).message, kLaunchFailed);
    if (m.namedInStatistics) {
        EXPECT_NE(simtest::ReadFile(dir + "/simout.res").find(m.namedInStatistics),
                  std::string::npos)
            << simtest::ReadFile(dir + "/simout.res");
    } else {
        EXPECT_FALSE(fs::exists(dir + "/simout.res"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Catalogue, MissingFileTest,
    testing::Values(MissingFile{"redirected_input", "compress95.ss", "bigtest.in", nullptr},
                    MissingFile{"program", "compress95.ss", "compress95.ss",
                                "cannot open program 'compress95.ss'"},
                    MissingFile{"input_named_by_an_option", "ijpeg.ss", "vigo.ppm",
                                "could not open 'vigo.ppm'"},
                    MissingFile{"file_the_script_opens", "perl.ss", "dictionary",
                                "could not open 'dictionary'"}),
    [](const testing::TestParamInfo<MissingFile>& info) { return std::string(info.param.name); });

} // namespace
