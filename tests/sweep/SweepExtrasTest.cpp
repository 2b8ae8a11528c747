// The simulator options the window does not offer (--predictor, --vpt2, --fastfwd, --warmup,
// --per-load): where they go in the lines, the run folders that name them, the values the
// simulators would refuse, and a real sweep over them with its table.
#include "sweep/SweepArguments.h"
#include "sweep/SweepPoints.h"
#include "tests/sweep/SweepTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace {

using namespace sweeptest;

SweepExpansion Expand(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"zemlo-sweep"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::ostringstream out, err;
    const ParsedArguments parsed = ParseSweepArguments(argv, out, err);
    EXPECT_TRUE(parsed.command.has_value()) << err.str();
    return parsed.command ? ExpandSweep(parsed.command->request) : SweepExpansion{};
}

constexpr const char* kZemloWindow = "sim-zemlo.exe -redir:sim simout.res -redir:prog "
                                     "progout.res -memaddr 0 -pred 1 -assoc 1 -lvpt 512 -history 1";
constexpr const char* kZemloOptions =
    "sim-zemlo.exe -redir:sim simout.res -redir:prog progout.res "
    "-memaddr 0 -pred 1 -assoc 1 -lvpt 512 -history 1 -max:inst 5000";

// The extra options follow the window's own, limit included, and precede the program and its
// redirections; the points cross them after the window's options, predictor first.
TEST(SweepExtrasTest, LinesCarryTheExtraOptionsBeforeTheProgram) {
    const SweepExpansion e =
        Expand({"-w", "compress95", "--max-inst", "5000", "--predictor", "lvp,fcm", "--vpt2",
                "1024", "--fastfwd", "0,300", "--warmup", "70", "--per-load"});
    ASSERT_TRUE(e.refusals.empty()) << e.refusals.front();
    std::vector<std::string> lines;
    for (const SweepPoint& p : e.points)
        lines.push_back(p.commandLine);
    const std::string zemlo = kZemloOptions;
    const std::string tail = " -redir:loads loads.csv compress95.ss  < bigtest.in";
    EXPECT_EQ(lines, (std::vector<std::string>{
                         zemlo + " -fastfwd 0 -warmup 70 -predictor lvp -vpt2 1024" + tail,
                         zemlo + " -fastfwd 300 -warmup 70 -predictor lvp -vpt2 1024" + tail,
                         zemlo + " -fastfwd 0 -warmup 70 -predictor fcm -vpt2 1024" + tail,
                         zemlo + " -fastfwd 300 -warmup 70 -predictor fcm -vpt2 1024" + tail}));
    EXPECT_EQ(e.points[3].Id(), "runs/compress95/sim-zemlo-memaddr0-history1-assoc1-lvpt512-"
                                "max_inst5000-fastfwd300-warmup70-predictorfcm-vpt21024");
}

// Any job takes a fast-forward and a warm-up; a point without extras keeps the folder it had.
TEST(SweepExtrasTest, LocalityTakesFastForwardAndPointsWithoutExtrasKeepTheirFolders) {
    const SweepExpansion e = Expand({"--job", "registers", "-w", "swim", "--fastfwd", "40"});
    ASSERT_EQ(e.points.size(), 1u);
    EXPECT_EQ(e.points[0].commandLine, "sim-tolva.exe -redir:sim simout.res -redir:prog "
                                       "progout.res -memaddr 0 -history 1 -fastfwd 40 swim.ss "
                                       "< swim.in");
    EXPECT_EQ(e.points[0].Id(), "runs/swim/sim-tolva-memaddr0-history1-fastfwd40");
    const SweepExpansion plain = Expand({"--job", "registers", "-w", "swim"});
    ASSERT_EQ(plain.points.size(), 1u);
    EXPECT_EQ(plain.points[0].Id(), "runs/swim/sim-tolva-memaddr0-history1");
}

struct ExtraRefusal {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> refusals;
};

void PrintTo(const ExtraRefusal& c, std::ostream* os) {
    *os << c.name;
}

class SweepExtrasRefusalTest : public ::testing::TestWithParam<ExtraRefusal> {};

TEST_P(SweepExtrasRefusalTest, RefusesWithTheSimulatorsReasonAndNoPoint) {
    const SweepExpansion e = Expand(GetParam().args);
    EXPECT_EQ(e.refusals, GetParam().refusals);
    EXPECT_TRUE(e.points.empty());
}

INSTANTIATE_TEST_SUITE_P(
    OptionSets, SweepExtrasRefusalTest,
    ::testing::Values(
        ExtraRefusal{"Vpt2NotAPowerOfTwo",
                     {"-w", "applu", "--vpt2", "4096,3000,0,32768x"},
                     {"--vpt2 \"3000\" refused: option -vpt2 expects a power of two from 1 to "
                      "16777216, not '3000'",
                      "--vpt2 \"0\" refused: option -vpt2 expects a power of two from 1 to "
                      "16777216, not '0'",
                      "--vpt2 \"32768x\" refused: option -vpt2 expects a power of two from 1 to "
                      "16777216, not '32768x'"}},
        ExtraRefusal{"Vpt2BeyondTheLargestTable",
                     {"-w", "applu", "--vpt2", "33554432"},
                     {"--vpt2 \"33554432\" refused: option -vpt2 expects a power of two from 1 "
                      "to 16777216, not '33554432'"}},
        ExtraRefusal{"UnknownPredictor",
                     {"-w", "applu", "--predictor", "stride,LVP"},
                     {"--predictor \"LVP\" refused: option -predictor expects one of lvp, "
                      "stride, 2delta, fcm, dfcm, vtage, not 'LVP'"}},
        ExtraRefusal{
            "PredictorAndVpt2WithLocality",
            {"--job", "instructions", "-w", "applu", "--predictor", "stride", "--vpt2", "64"},
            {"--predictor refused with a locality job: only prediction (sim-zemlo.exe) "
             "has a value predictor",
             "--vpt2 refused with a locality job: only prediction (sim-zemlo.exe) has "
             "a second-level table"}},
        ExtraRefusal{"CountsWithSignsOrText",
                     {"-w", "applu", "--fastfwd", "-5", "--warmup", "1e6"},
                     {"--fastfwd \"-5\" refused: option -fastfwd expects a number of "
                      "instructions, not '-5'",
                      "--warmup \"1e6\" refused: option -warmup expects a number of "
                      "instructions, not '1e6'"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A statistics file's "name value # description" lines.
std::map<std::string, std::string> Statistics(const std::string& path) {
    std::map<std::string, std::string> stats;
    std::istringstream lines(ReadFile(path));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string name, value;
        if (words >> name >> value && name[0] != '#')
            stats[name] = value;
    }
    return stats;
}

// The "correct" column (the fourth) of sim-zemlo's per-load file, summed over its loads.
long SumOfCorrect(const std::string& csv) {
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line); // the header
    long sum = 0;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string field;
        for (int i = 0; i < 4 && std::getline(fields, field, ','); ++i) {
        }
        sum += std::stol(field);
    }
    return sum;
}

class SweepExtrasProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = MakeTempDirectory("extras");
        workloads_ = MakeWorkloadFolder(root_);
        out_ = root_ + "/out";
    }

    std::vector<std::string> Args(std::vector<std::string> options) const {
        options.insert(options.end(),
                       {"--simulators", ZEMLO_SIM_DIR, "--workload-dir", workloads_, "-o", out_});
        return options;
    }

    std::string root_, workloads_, out_;
};

TEST_F(SweepExtrasProcessTest, DryRunNamesWhatTheWindowCannotExpress) {
    const Outcome o = RunSweep(
        Args({"--dry-run", "-w", "compress95", "--predictor", "stride", "--fastfwd", "10,20"}),
        root_);
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string window = kZemloWindow;
    EXPECT_EQ(o.out, window +
                         " -fastfwd 10 -predictor stride compress95.ss  < bigtest.in  (not "
                         "expressible in the window: -fastfwd 10 -predictor stride)\n" +
                         window +
                         " -fastfwd 20 -predictor stride compress95.ss  < bigtest.in  (not "
                         "expressible in the window: -fastfwd 20 -predictor stride)\n");
    const Outcome plain = RunSweep(Args({"--dry-run", "-w", "compress95"}), root_);
    EXPECT_EQ(plain.out, window + " compress95.ss  < bigtest.in\n");

    const Outcome refused = RunSweep(
        Args({"--dry-run", "--job", "registers", "-w", "compress95", "--predictor", "stride"}),
        root_);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("--predictor refused with a locality job"), std::string::npos)
        << refused.err;
}

// Two predictors after a fast-forward: the table gains the options' and the predictors'
// columns, holding what each run's statistics file says, and each run writes its per-load file.
TEST_F(SweepExtrasProcessTest, SweepsPredictorsAfterAFastForwardAndTablesTheirStatistics) {
    const Outcome o = RunSweep(Args({"-w", "compress95", "--predictor", "lvp,stride", "--fastfwd",
                                     "20000", "--max-inst", "300000", "--per-load", "-j", "2"}),
                               root_);
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    const auto rows = ReadCsv(out_ + "/results.csv");
    ASSERT_EQ(rows.size(), 2u);
    const std::vector<std::string> predictors = {"lvp", "stride"};
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        EXPECT_EQ(row.at("status"), "ok") << row.at("message");
        EXPECT_EQ(row.at("predictor"), predictors[i]);
        EXPECT_EQ(row.at("fastfwd"), "20000");
        EXPECT_EQ(row.at("sim_num_insn"), "300000");
        const std::string run = out_ + "/" + row.at("point");
        const std::map<std::string, std::string> stats = Statistics(run + "/simout.res");
        for (const char* name : {"vp_coverage", "vp_accuracy", "vp_coverage_count",
                                 "vp_accuracy_count", "valuePrediction_count"}) {
            ASSERT_TRUE(row.count(name) && stats.count(name)) << name;
            EXPECT_EQ(row.at(name), stats.at(name)) << name;
        }
        // The per-load file adds up to the run's count of loads predicted correctly.
        const std::string loads = ReadFile(run + "/loads.csv");
        EXPECT_EQ(loads.rfind("pc,function,executions,correct,", 0), 0u) << loads;
        EXPECT_EQ(std::to_string(SumOfCorrect(loads)), row.at("valuePrediction_count"));
    }
    // The predictors differ on this program, so a row given the other's run would show.
    EXPECT_NE(rows[0].at("valuePrediction_count"), rows[1].at("valuePrediction_count"));
    EXPECT_EQ(rows[0].count("warmup"), 0u) << "a column for an option no point was given";
    // Each predictor gets a plot of its own, rather than one plot where the second overwrites
    // the first.
    for (const char* p : {"lvp", "stride"})
        EXPECT_TRUE(Exists(out_ + "/plots/prediction-memaddr0-max300000-fastfwd20000-predictor" +
                           p + ".svg"))
            << p;
}

} // namespace
