// -fastfwd, -warmup and the per-instruction reports (-redir:loads, -redir:alus) of the three
// simulators as processes: the reports of a trace program line by line, worked out by hand;
// real programs giving the same statistics on both engines and with or without a report; the
// ends of a run that falls inside a phase.
#include "tests/sim/ProcessRunner.h"
#include "tests/sim/SimulatorPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <regex>
#include <sstream>

namespace simtest {
namespace {

// Statistics that do not depend on the host's speed.
std::map<std::string, std::string> CountsOf(const std::string& path) {
    std::map<std::string, std::string> stats = ReadStatistics(path);
    stats.erase("sim_elapsed_time");
    stats.erase("sim_inst_rate");
    return stats;
}

struct ReportRow {
    const char* name;
    const char* simulator;
    std::vector<std::string> options;
    const char* reportOption;
    const char* expected;
};

void PrintTo(const ReportRow& row, std::ostream* os) {
    *os << row.name;
}

class TraceReport : public testing::TestWithParam<ReportRow> {};

// trace_functions (tests/sim/guest/trace/functions.S, .text at 0x20000): argc loaded once at
// 0x20000 in _start, which is no function; three passes of sum_table's ld at 0x20038 over
// 4 4 4 6 and first's lw at 0x20054 over 4. The report is exact on both engines, and a run
// that writes it gives the statistics of one that does not.
TEST_P(TraceReport, IsExactOnBothEngines) {
    const ReportRow& row = GetParam();
    std::map<std::string, std::string> plain;
    {
        const std::string dir = MakeTempDirectory(std::string(row.name) + "-plain");
        std::vector<std::string> argv = {Simulator(row.simulator), "-redir:sim", "simout.res"};
        argv.insert(argv.end(), row.options.begin(), row.options.end());
        argv.push_back(kGuestDir + "/trace_functions");
        const ProcessResult r = RunProcess(argv, dir);
        ASSERT_EQ(r.status, 0) << r.err;
        plain = CountsOf(dir + "/simout.res");
    }
    for (bool interpreted : {false, true}) {
        SCOPED_TRACE(interpreted ? "interpreter" : "translating engine");
        const std::string dir = MakeTempDirectory(row.name);
        std::vector<std::string> argv = {Simulator(row.simulator), "-redir:sim", "simout.res",
                                         row.reportOption, "report.csv"};
        argv.insert(argv.end(), row.options.begin(), row.options.end());
        argv.push_back(kGuestDir + "/trace_functions");
        const ProcessResult r = RunProcess(argv, dir, "/dev/null", 30, {Engine(interpreted)});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ReadFile(dir + "/report.csv"), row.expected);
        std::map<std::string, std::string> counts = CountsOf(dir + "/simout.res");
        EXPECT_EQ(counts, plain);
        EXPECT_NE(ReadFile(dir + "/simout.res")
                      .find(std::string("# option ") + row.reportOption + " report.csv\n"),
                  std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Reports, TraceReport,
    testing::Values(
        // History 1: sum_table's load is local at its 2nd, 3rd, 6th, 7th, 10th and 11th runs.
        ReportRow{"locality_by_instruction",
                  "sim-narup",
                  {"-history", "1"},
                  "-redir:loads",
                  "pc,function,executions,value_local,value_local_percent\n"
                  "0x20038,sum_table,12,6,50.00\n"
                  "0x20054,first,3,2,66.67\n"
                  "0x20000,,1,0,0.00\n"},
        // The fast-forward skips argc's load; t1 and t3 start at 0, as in the run above.
        ReportRow{"locality_on_registers_after_fast_forward",
                  "sim-tolva",
                  {"-fastfwd", "2"},
                  "-redir:loads",
                  "pc,function,executions,value_local,value_local_percent\n"
                  "0x20038,sum_table,12,6,50.00\n"
                  "0x20054,first,3,2,66.67\n"},
        // Counters before sum_table's loads: 0 0 1 2 1 0 1 2 1 0 1 2; before first's: 0 0 1.
        ReportRow{"prediction_classes",
                  "sim-zemlo",
                  {},
                  "-redir:loads",
                  "pc,function,executions,correct,correct_percent,unpredictable,predictable,"
                  "constant\n"
                  "0x20038,sum_table,12,6,50.00,9,3,0\n"
                  "0x20054,first,3,2,66.67,3,0,0\n"
                  "0x20000,,1,0,0.00,1,0,0\n"},
        // The ALU instructions: the pointer and the count of sum_table's loop change every
        // time; the addresses each pass computes again (auipc, lla) and li t0 repeat.
        ReportRow{"computations_by_instruction",
                  "sim-narup",
                  {"-history", "1"},
                  "-redir:alus",
                  "pc,function,executions,value_local,value_local_percent\n"
                  "0x2003c,sum_table,12,0,0.00\n"
                  "0x20040,sum_table,12,0,0.00\n"
                  "0x20008,,3,2,66.67\n"
                  "0x20010,,3,2,66.67\n"
                  "0x20018,,3,0,0.00\n"
                  "0x2002c,sum_table,3,2,66.67\n"
                  "0x20030,sum_table,3,2,66.67\n"
                  "0x20034,sum_table,3,2,66.67\n"
                  "0x2004c,first,3,2,66.67\n"
                  "0x20050,first,3,2,66.67\n"
                  "0x20004,,1,0,0.00\n"
                  "0x20020,,1,0,0.00\n"
                  "0x20024,,1,0,0.00\n"}),
    [](const testing::TestParamInfo<ReportRow>& info) { return std::string(info.param.name); });

// The report's lines of a real program, summed, are the statistics' totals.
uint64_t SumOfColumn(const std::string& csv, size_t column) {
    std::istringstream in(csv);
    std::string line;
    std::getline(in, line); // the header
    uint64_t sum = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string field;
        for (size_t i = 0; i <= column; ++i)
            std::getline(fields, field, ',');
        sum += std::stoull(field);
    }
    return sum;
}

// Real programs (one that forks and one that handles signals among them) with the phases and
// the report: the same statistics and the same report on both engines, the report's totals
// those of the statistics, and the program's output that of a run without phases.
TEST(Phases, SameStatisticsOnBothEnginesWithPhasesAndReport) {
    const std::vector<std::vector<std::string>> configurations = {
        {"sim-tolva", "-history", "16", "-fastfwd", "5000", "-warmup", "5000"},
        {"sim-narup", "-history", "4", "-fastfwd", "4321", "-warmup", "0", "-max:inst", "20000"},
        {"sim-narup", "-memaddr", "1", "-warmup", "2000"},
        {"sim-zemlo", "-assoc", "1", "-lvpt", "64", "-fastfwd", "3000", "-warmup", "3000"},
        {"sim-zemlo", "-assoc", "0", "-history", "4", "-fastfwd", "1", "-max:inst", "20000"},
        {"sim-zemlo", "-predictor", "vtage", "-fastfwd", "2000", "-warmup", "2000"},
        // vtage, not a predictor that computes with the values: processes and signal_handlers
        // load pids, which differ from run to run.
        {"sim-zemlo", "-predictor", "vtage", "-assoc", "0", "-lvpt", "128", "-warmup", "1000"}};
    for (const char* program : {"integer", "processes", "signal_handlers"}) {
        const std::string plainDir = MakeTempDirectory("plain");
        const ProcessResult plain = RunProcess(
            {Simulator("sim-zemlo"), "-redir:sim", "simout.res", kGuestDir + "/" + program},
            plainDir);
        for (const std::vector<std::string>& configuration : configurations) {
            std::string label = program;
            for (const std::string& word : configuration)
                label += " " + word;
            std::map<std::string, std::string> stats[2];
            std::string report[2];
            for (bool interpreted : {false, true}) {
                const std::string dir = MakeTempDirectory("phases");
                std::vector<std::string> argv = {Simulator(configuration[0]), "-redir:sim",
                                                 "simout.res", "-redir:loads", "loads.csv"};
                argv.insert(argv.end(), configuration.begin() + 1, configuration.end());
                argv.push_back(kGuestDir + "/" + program);
                const ProcessResult r =
                    RunProcess(argv, dir, "/dev/null", 120, {Engine(interpreted)});
                ASSERT_FALSE(r.timedOut) << label;
                EXPECT_EQ(r.status, plain.status) << label << ": " << r.err;
                const bool limited = std::find(configuration.begin(), configuration.end(),
                                               "-max:inst") != configuration.end();
                if (!limited) {
                    EXPECT_EQ(r.out, plain.out) << label;
                }
                stats[interpreted] = CountsOf(dir + "/simout.res");
                report[interpreted] = ReadFile(dir + "/loads.csv");
            }
            EXPECT_EQ(stats[0], stats[1]) << label;
            EXPECT_EQ(report[0], report[1]) << label;
            EXPECT_EQ(std::to_string(SumOfColumn(report[0], 2)), stats[0]["sim_num_loads"])
                << label;
            const char* correct = configuration[0] == std::string("sim-zemlo")
                                      ? "valuePrediction_count"
                                      : "loadValueLocality_count";
            EXPECT_EQ(std::to_string(SumOfColumn(report[0], 3)), stats[0][correct]) << label;
            EXPECT_GT(std::stoull(stats[0]["sim_num_loads"]), 1000u) << label;
            EXPECT_TRUE(std::regex_search(report[0], std::regex("\n0x[0-9a-f]+,[A-Za-z_]")))
                << label << ": no load named its function";
        }
    }
}

// A run that ends before it measures anything still writes its statistics, zero, and says
// where it ended: a program that exits, and a fast-forward that a signal interrupts.
TEST(Phases, RunEndingBeforeTheMeasuredPhaseSaysSo) {
    {
        const std::string dir = MakeTempDirectory("exit-in-fast-forward");
        const ProcessResult r = RunProcess({Simulator("sim-tolva"), "-redir:sim", "simout.res",
                                            "-fastfwd", "95", kGuestDir + "/trace_sequence"},
                                           dir);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(ReadFile(dir + "/simout.res")
                      .find("# note: the run ended during the fast-forward, after 94 "
                            "instructions: nothing was measured\n"),
                  std::string::npos);
    }
    for (bool interpreted : {false, true}) {
        const std::string dir = MakeTempDirectory("interrupted-fast-forward");
        const ProcessResult r =
            RunProcess({Simulator("sim-narup"), "-redir:sim", "simout.res", "-fastfwd",
                        "1000000000000000", kGuestDir + "/spin"},
                       dir, "/dev/null", 60, {Engine(interpreted)}, SIGINT, 500);
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.status, 128 + SIGINT) << r.err;
        const auto stats = ReadStatistics(dir + "/simout.res");
        EXPECT_EQ(stats.at("sim_num_insn"), "0");
        EXPECT_EQ(stats.at("ALUValueLocality_count"), "0");
        const std::string text = ReadFile(dir + "/simout.res");
        EXPECT_NE(text.find("# note: interrupted by SIGINT"), std::string::npos) << text;
        EXPECT_NE(text.find("# note: the run ended during the fast-forward, after "),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("# option -fastfwd 1000000000000000\n"), std::string::npos);
    }
}

// A report that could not be written, or that the simulator cannot make, is refused before
// the program runs.
TEST(Reports, RefusedBeforeTheProgramRuns) {
    const struct {
        const char* simulator;
        std::vector<std::string> options;
        const char* message;
    } rows[] = {
        {"sim-narup", {"-redir:loads", "/nonexistent/loads.csv"}, "cannot create report file"},
        {"sim-narup", {"-redir:alus", "/nonexistent/alus.csv"}, "cannot create report file"},
        {"sim-tolva", {"-redir:alus", "alus.csv"}, "-redir:alus is for sim-narup.exe"},
        {"sim-zemlo", {"-pred", "0", "-redir:loads", "loads.csv"}, "-redir:loads needs a model"},
    };
    for (const auto& row : rows) {
        const std::string dir = MakeTempDirectory("refused-report");
        std::vector<std::string> argv = {Simulator(row.simulator)};
        argv.insert(argv.end(), row.options.begin(), row.options.end());
        argv.push_back(kGuestDir + "/stdio");
        const ProcessResult r = RunProcess(argv, dir);
        EXPECT_EQ(r.status, 1) << row.message;
        EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << "the program must not have run";
    }
}

} // namespace
} // namespace simtest
