// The three models on trace programs (tests/sim/guest/trace), whose every executed instruction
// is in their assembly source: the expected counts below are worked out by hand from the
// sources, as docs/simulators.md shows for some of them. Then each program's real statistics
// file through the window's real reader.
#include "res/ControlIds.h"
#include "results/StatisticsFile.h"
#include "tests/sim/ProcessRunner.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace simtest {
namespace {

struct TraceRow {
    const char* name;
    const char* simulator;
    const char* program;
    std::vector<std::string> options;
    std::map<std::string, std::string> expected;
};

void PrintTo(const TraceRow& row, std::ostream* os) {
    *os << row.name;
}

class Trace : public testing::TestWithParam<TraceRow> {};

TEST_P(Trace, GivesTheCountsWorkedOutByHand) {
    const TraceRow& row = GetParam();
    const std::string dir = MakeTempDirectory(row.name);
    std::vector<std::string> argv = {std::string(ZEMLO_SIM_DIR) + "/" + row.simulator + ".exe",
                                     "-redir:sim", "simout.res"};
    argv.insert(argv.end(), row.options.begin(), row.options.end());
    argv.push_back(std::string(ZEMLO_GUEST_DIR) + "/" + row.program);
    const ProcessResult r = RunProcess(argv, dir, "/dev/null", 30);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto stats = ReadStatistics(dir + "/simout.res");
    for (const auto& [name, value] : row.expected) {
        ASSERT_TRUE(stats.count(name)) << name;
        EXPECT_EQ(stats.at(name), value) << name;
    }
}

using Stats = std::map<std::string, std::string>;

// trace_sequence: one static load over 5 5 7 5 9 7 7 1 5 9, twice (94 instructions, 51 ALU).
// History 1: equal to the one before at loads 2, 7, 12, 17. History 2 (most recent first):
// hits at loads 2, 4, 7, 11, 12, 14, 17, since a hit moves its value to the front. History 16:
// all but the first 5, 7, 9 and 1. By data address: every load of the second pass.
INSTANTIATE_TEST_SUITE_P(
    Locality, Trace,
    testing::Values(
        TraceRow{"instructions_history_1",
                 "sim-narup",
                 "trace_sequence",
                 {"-memaddr", "0", "-history", "1"},
                 Stats{{"sim_num_insn", "94"},
                       {"sim_num_loads", "20"},
                       {"sim_num_ALUs", "51"},
                       {"loadValueLocality", "20.00"},
                       {"loadValueLocality_count", "4"},
                       // the second pass's lla (auipc, addi) and li t0, 10
                       {"ALUValueLocality_count", "3"},
                       {"ALUValueLocality", "5.88"}}},
        TraceRow{"instructions_history_2",
                 "sim-narup",
                 "trace_sequence",
                 {"-history", "2"},
                 Stats{{"loadValueLocality_count", "7"}, {"loadValueLocality", "35.00"}}},
        TraceRow{"instructions_history_16",
                 "sim-narup",
                 "trace_sequence",
                 {"-history", "16"},
                 // and the second pass's ten addresses and ten counts
                 Stats{{"loadValueLocality_count", "16"}, {"ALUValueLocality_count", "23"}}},
        TraceRow{"instructions_data_address",
                 "sim-narup",
                 "trace_sequence",
                 {"-memaddr", "1"},
                 Stats{{"loadValueLocality_count", "10"},
                       {"ALUValueLocality_count", "3"},
                       {"addressTable_replacements", "0"}}},
        TraceRow{"registers_history_1",
                 "sim-tolva",
                 "trace_sequence",
                 {"-history", "1"},
                 Stats{{"sim_num_loads", "20"}, {"loadValueLocality_count", "4"}}},
        TraceRow{"registers_history_16",
                 "sim-tolva",
                 "trace_sequence",
                 {"-history", "16"},
                 Stats{{"loadValueLocality_count", "16"}}},
        // -max:inst 14 stops after the third load (instructions 5, 9 and 13: 5 5 7) and the
        // addi after it; of the ALU instructions, li s1, lla, li t0 and five addi.
        TraceRow{"instruction_limit",
                 "sim-narup",
                 "trace_sequence",
                 {"-max:inst", "14"},
                 Stats{{"sim_num_insn", "14"},
                       {"sim_num_loads", "3"},
                       {"sim_num_ALUs", "9"},
                       {"loadValueLocality", "33.33"}}},
        // trace_registers: loads 1 (after a move), 4 (after li), 6 (fld of what ft0 holds),
        // 8 (0 into x0) and 9 (the 3 that write returned in a0) find their value in the
        // register; with history 16 also load 3 (5, which t1 held two writes before).
        TraceRow{"register_reuse_history_1",
                 "sim-tolva",
                 "trace_registers",
                 {"-history", "1"},
                 Stats{{"sim_num_loads", "9"}, {"loadValueLocality_count", "5"}}},
        TraceRow{"register_reuse_history_16",
                 "sim-tolva",
                 "trace_registers",
                 {"-history", "16"},
                 Stats{{"loadValueLocality_count", "6"}}},
        TraceRow{"register_reuse_by_instruction",
                 "sim-narup",
                 "trace_registers",
                 {},
                 Stats{{"sim_num_ALUs", "12"}, {"loadValueLocality_count", "0"}}},
        // trace_addresses: X Y X Y. 8 MiB apart they share a data-address entry, which each
        // load takes over from the other (3 replacements, nothing local); 8 bytes apart the
        // second visits find their 0.
        TraceRow{"data_address_table_replaced",
                 "sim-narup",
                 "trace_addresses_aliased",
                 {"-memaddr", "1"},
                 Stats{{"loadValueLocality_count", "0"}, {"addressTable_replacements", "3"}}},
        TraceRow{"data_address_table_kept",
                 "sim-tolva",
                 "trace_addresses_apart",
                 {"-memaddr", "1"},
                 Stats{{"loadValueLocality_count", "2"}, {"addressTable_replacements", "0"}}}),
    [](const testing::TestParamInfo<TraceRow>& info) { return std::string(info.param.name); });

// trace_constant: one static load over 3 3 3 3 3 8 8 3. Counter before each load (history 1):
// 0 0 1 2 3 3 2 3, so loads 4-8 are classified predictable, 5, 6 and 8 constant; correct are
// 2-5 and 7. With history 16 the last 3 is still remembered: correct also load 8.
// trace_keys_cycle: loads A B C four times (values 1, 2, 3); trace_keys_lru: A B A C A B.
INSTANTIATE_TEST_SUITE_P(
    Prediction, Trace,
    testing::Values(
        TraceRow{"counter_saturates_constant",
                 "sim-zemlo",
                 "trace_constant",
                 {"-pred", "1", "-assoc", "1", "-lvpt", "512", "-history", "1"},
                 Stats{{"valuePrediction", "62.50"},
                       {"valuePrediction_count", "5"},
                       {"classifiedPred", "62.50"},
                       {"classifiedUnpred", "37.50"},
                       {"unpredictable", "33.33"}, // of loads 1, 6, 8: load 1
                       {"unpredictable_count", "1"},
                       {"classifiedConst_count", "3"},
                       {"classifiedPredCorrect", "60.00"}}}, // 4, 5, 7 of 4-8
        TraceRow{"counter_history_16",
                 "sim-zemlo",
                 "trace_constant",
                 {"-history", "16"},
                 Stats{{"valuePrediction_count", "6"},
                       {"classifiedPred_count", "5"},
                       {"unpredictable", "50.00"},
                       {"classifiedPredCorrect", "80.00"}}},
        TraceRow{"direct_mapped_own_entries",
                 "sim-zemlo",
                 "trace_keys_cycle",
                 {"-assoc", "0", "-lvpt", "1024"},
                 // each key: a miss, then three correct, the last classified predictable
                 Stats{{"valuePrediction_count", "9"}, {"classifiedPred_count", "3"}}},
        TraceRow{"direct_mapped_aliasing",
                 "sim-zemlo",
                 "trace_keys_cycle",
                 {"-assoc", "0", "-lvpt", "1"},
                 Stats{{"valuePrediction_count", "0"}}},
        TraceRow{"direct_mapped_aliasing_history_2",
                 "sim-zemlo",
                 "trace_keys_cycle",
                 {"-assoc", "0", "-lvpt", "1", "-history", "2"},
                 Stats{{"valuePrediction_count", "0"}}}, // 1 2 3 1: two values are not enough
        TraceRow{"direct_mapped_aliasing_history_3",
                 "sim-zemlo",
                 "trace_keys_cycle",
                 {"-assoc", "0", "-lvpt", "1", "-history", "3"},
                 // one shared counter: 0 0 0 0 1 2 3 3 3 3 3 3
                 Stats{{"valuePrediction_count", "9"},
                       {"classifiedPred_count", "7"},
                       {"classifiedConst_count", "6"}}},
        TraceRow{"associative_thrashes_when_too_small",
                 "sim-zemlo",
                 "trace_keys_cycle",
                 {"-assoc", "1", "-lvpt", "2"},
                 Stats{{"valuePrediction_count", "0"}, {"lvpt_replacements", "10"}}},
        TraceRow{"associative_holds_all_keys",
                 "sim-zemlo",
                 "trace_keys_cycle",
                 {"-assoc", "1", "-lvpt", "3"},
                 Stats{{"valuePrediction_count", "9"}, {"lvpt_replacements", "0"}}},
        // LRU: the third load's hit makes A the most recent, so C replaces B and the last B
        // replaces C; A's two later loads are correct (a FIFO table would have lost A).
        TraceRow{"associative_replaces_least_recently_used",
                 "sim-zemlo",
                 "trace_keys_lru",
                 {"-assoc", "1", "-lvpt", "2"},
                 Stats{{"valuePrediction_count", "2"}, {"lvpt_replacements", "2"}}},
        // X and X + 8 MiB share a direct-mapped entry by data address; their values are 0.
        TraceRow{"data_address_key_aliases",
                 "sim-zemlo",
                 "trace_addresses_aliased",
                 {"-memaddr", "1", "-assoc", "0", "-lvpt", "1024"},
                 Stats{{"valuePrediction_count", "3"}}},
        TraceRow{"data_address_key_apart",
                 "sim-zemlo",
                 "trace_addresses_apart",
                 {"-memaddr", "1", "-assoc", "1", "-lvpt", "512"},
                 Stats{{"valuePrediction_count", "2"}}}),
    [](const testing::TestParamInfo<TraceRow>& info) { return std::string(info.param.name); });

// The phases on trace_sequence, whose instructions are numbered from 1: li s1; per pass lla
// (2), li t0 and ten iterations of ld, addi, addi, bnez, then addi s1 and bnez; the loads are
// instructions 5, 9, ..., 41 and 50, 54, ..., 86 of 94. On trace_constant: lla, li t0, then
// the loads at 4, 8, ..., 32, EXIT at 36-38.
INSTANTIATE_TEST_SUITE_P(
    Phases, Trace,
    testing::Values(
        // Fast-forward 1-13 (loads 5 5 7), warm-up 14-21 (loads 5 9: empty history, not
        // counted), measured 22-41: loads 7 7 1 5 9, the second one value-local; ALU: the two
        // addi of the iterations of the loads at 21, 25, 29, 33 and 37, none value-local.
        TraceRow{"fast_forward_warm_up_and_limit",
                 "sim-narup",
                 "trace_sequence",
                 {"-fastfwd", "13", "-warmup", "8", "-max:inst", "20"},
                 Stats{{"sim_num_insn", "20"},
                       {"sim_num_loads", "5"},
                       {"sim_num_ALUs", "10"},
                       {"loadValueLocality_count", "1"},
                       {"loadValueLocality", "20.00"},
                       {"ALUValueLocality_count", "0"}}},
        // The registers' histories start from what the fast-forward left: t1 holds 5 (loads 1
        // and 2); measured 10-17, loads 7 and 5, and 5 is still in t1's history of two.
        TraceRow{
            "register_histories_start_after_fast_forward",
            "sim-tolva",
            "trace_sequence",
            {"-history", "2", "-fastfwd", "9", "-max:inst", "8"},
            Stats{{"sim_num_insn", "8"}, {"sim_num_loads", "2"}, {"loadValueLocality_count", "1"}}},
        // The warm-up's loads 3 3 3 3 leave the counter at 3 and 3 in the history; measured:
        // 3 8 8 3 with counters 3 3 2 3, the first and third predicted correctly.
        TraceRow{"warm_up_trains_the_table",
                 "sim-zemlo",
                 "trace_constant",
                 {"-fastfwd", "3", "-warmup", "16"},
                 Stats{{"sim_num_insn", "19"},
                       {"sim_num_loads", "4"},
                       {"valuePrediction_count", "2"},
                       {"classifiedPred_count", "4"},
                       {"classifiedConst_count", "3"},
                       {"unpredictable_count", "0"}}},
        TraceRow{"exits_during_fast_forward",
                 "sim-narup",
                 "trace_sequence",
                 {"-fastfwd", "1000", "-max:inst", "5"},
                 Stats{{"sim_num_insn", "0"},
                       {"sim_num_loads", "0"},
                       {"sim_num_ALUs", "0"},
                       {"loadValueLocality_count", "0"}}},
        TraceRow{"exits_during_warm_up",
                 "sim-zemlo",
                 "trace_constant",
                 {"-fastfwd", "10", "-warmup", "1000"},
                 Stats{{"sim_num_insn", "0"},
                       {"sim_num_loads", "0"},
                       {"valuePrediction_count", "0"},
                       {"classifiedPred_count", "0"}}}),
    [](const testing::TestParamInfo<TraceRow>& info) { return std::string(info.param.name); });

// The predictors after the 1996 table, each in the same table (-assoc 1 -lvpt 512 here, one
// static load) with the same classification counter, on trace_values_* (one load over the
// pattern named) and trace_branch_path (5 8 5 8 ..., the value following the branch path).
// Counter before each load of a run whose first k loads are wrong and the rest right: 0 for
// the first k + 1, then 1, then 2, then 3; so the loads classified predictable (and, all
// right, speculated correctly) are all but the first k + 2.
//   constant 42 x8: lvp, stride, 2delta and vtage (its base's last value) miss only load 1;
//     fcm and dfcm of order 1 also load 2, whose context has not been seen.
//   stride 3 x10: stride misses loads 1-2 (S = 0 at load 2), 2delta loads 1-3 (S1 takes 3
//     once it is seen twice), dfcm loads 1-3 (strides 0 and 3 as contexts); lvp, fcm and
//     vtage, which can only give values seen before, miss all.
//   stride 3 then 10 (from load 6): stride misses 1, 2 and 6, its counter 0 0 0 1 2 3 2 3 3 3
//     (speculated 5-10, right but 6); 2delta and dfcm miss 1-3, 6 and 7, their counter
//     0 0 0 0 1 2 1 0 1 2 (speculated 6 and 10, right 10).
//   4 9 2 x4: fcm of order 3 misses loads 1-6 (contexts 00 4, 0 4 9, then the three
//     rotations of 4 9 2 are each seen once first); dfcm of order 3 needs one load more (its
//     contexts are strides, starting from load 2); lvp of history 1 is never right.
//   branch path: vtage misses passes 0-2, whose last two directions (01, 10, 11) each
//     allocate an entry of the first tagged component; from pass 3 on its entry matches.
INSTANTIATE_TEST_SUITE_P(
    Predictors, Trace,
    testing::Values(
        TraceRow{"lvp_constant",
                 "sim-zemlo",
                 "trace_values_constant",
                 {"-predictor", "lvp"},
                 Stats{{"predictor", "lvp"},
                       {"valuePrediction_count", "7"},
                       {"classifiedPred_count", "5"},
                       {"vp_coverage_count", "5"},
                       {"vp_coverage", "62.50"},
                       {"vp_accuracy_count", "5"},
                       {"vp_accuracy", "100.00"}}},
        TraceRow{"stride_constant",
                 "sim-zemlo",
                 "trace_values_constant",
                 {"-predictor", "stride"},
                 Stats{{"predictor", "stride"},
                       {"valuePrediction_count", "7"},
                       {"classifiedPred_count", "5"},
                       {"vp_coverage_count", "5"}}},
        TraceRow{"2delta_constant",
                 "sim-zemlo",
                 "trace_values_constant",
                 {"-predictor", "2delta"},
                 Stats{{"valuePrediction_count", "7"}, {"vp_coverage_count", "5"}}},
        TraceRow{"fcm_constant",
                 "sim-zemlo",
                 "trace_values_constant",
                 {"-predictor", "fcm"},
                 Stats{{"valuePrediction_count", "6"},
                       {"classifiedPred_count", "4"},
                       {"vp_coverage_count", "4"},
                       {"vp_coverage", "50.00"}}},
        TraceRow{"dfcm_constant",
                 "sim-zemlo",
                 "trace_values_constant",
                 {"-predictor", "dfcm"},
                 Stats{{"valuePrediction_count", "6"}, {"vp_coverage_count", "4"}}},
        TraceRow{"vtage_constant",
                 "sim-zemlo",
                 "trace_values_constant",
                 {"-predictor", "vtage"},
                 Stats{{"predictor", "vtage"},
                       {"valuePrediction_count", "7"},
                       {"vp_coverage_count", "5"}}},
        TraceRow{"lvp_stride",
                 "sim-zemlo",
                 "trace_values_stride",
                 {"-predictor", "lvp", "-history", "16"},
                 Stats{{"valuePrediction_count", "0"},
                       {"vp_coverage_count", "0"},
                       {"vp_accuracy", "0.00"}}},
        TraceRow{"stride_stride",
                 "sim-zemlo",
                 "trace_values_stride",
                 {"-predictor", "stride"},
                 Stats{{"valuePrediction_count", "8"},
                       {"classifiedPred_count", "6"},
                       {"vp_coverage_count", "6"},
                       {"vp_coverage", "60.00"}}},
        TraceRow{"2delta_stride",
                 "sim-zemlo",
                 "trace_values_stride",
                 {"-predictor", "2delta"},
                 Stats{{"valuePrediction_count", "7"}, {"vp_coverage_count", "5"}}},
        TraceRow{"fcm_stride",
                 "sim-zemlo",
                 "trace_values_stride",
                 {"-predictor", "fcm", "-history", "2"},
                 Stats{{"valuePrediction_count", "0"}}},
        TraceRow{"dfcm_stride",
                 "sim-zemlo",
                 "trace_values_stride",
                 {"-predictor", "dfcm"},
                 Stats{{"valuePrediction_count", "7"}, {"vp_coverage_count", "5"}}},
        TraceRow{"vtage_stride",
                 "sim-zemlo",
                 "trace_values_stride",
                 {"-predictor", "vtage"},
                 Stats{{"valuePrediction_count", "0"}}},
        TraceRow{"stride_changes_once",
                 "sim-zemlo",
                 "trace_values_stride_change",
                 {"-predictor", "stride"},
                 Stats{{"valuePrediction_count", "7"},
                       {"classifiedPred_count", "6"},
                       {"vp_coverage_count", "5"},
                       {"vp_accuracy_count", "5"},
                       {"vp_accuracy", "83.33"}}},
        TraceRow{"2delta_stride_changes_once",
                 "sim-zemlo",
                 "trace_values_stride_change",
                 {"-predictor", "2delta"},
                 Stats{{"valuePrediction_count", "5"},
                       {"classifiedPred_count", "2"},
                       {"vp_coverage_count", "1"},
                       {"vp_accuracy", "50.00"}}},
        TraceRow{"dfcm_stride_changes_once",
                 "sim-zemlo",
                 "trace_values_stride_change",
                 {"-predictor", "dfcm"},
                 Stats{{"valuePrediction_count", "5"},
                       {"classifiedPred_count", "2"},
                       {"vp_coverage_count", "1"}}},
        TraceRow{"fcm_order_3_learns_period_3",
                 "sim-zemlo",
                 "trace_values_period3",
                 {"-predictor", "fcm", "-history", "3"},
                 Stats{{"valuePrediction_count", "6"},
                       {"classifiedPred_count", "4"},
                       {"vp_coverage_count", "4"}}},
        TraceRow{"fcm_tiny_second_level_aliases",
                 "sim-zemlo",
                 "trace_values_period3",
                 // one slot for every context: it always holds the last value, never the next
                 {"-predictor", "fcm", "-history", "3", "-vpt2", "1"},
                 Stats{{"valuePrediction_count", "0"}}},
        TraceRow{"dfcm_order_3_learns_period_3",
                 "sim-zemlo",
                 "trace_values_period3",
                 {"-predictor", "dfcm", "-history", "3"},
                 Stats{{"valuePrediction_count", "5"}, {"vp_coverage_count", "3"}}},
        TraceRow{"lvp_misses_period_3",
                 "sim-zemlo",
                 "trace_values_period3",
                 {"-predictor", "lvp"},
                 Stats{{"valuePrediction_count", "0"}}},
        TraceRow{"vtage_follows_the_branch_path",
                 "sim-zemlo",
                 "trace_branch_path",
                 {"-predictor", "vtage"},
                 Stats{{"sim_num_loads", "12"},
                       {"valuePrediction_count", "9"},
                       {"classifiedPred_count", "7"},
                       {"vp_coverage_count", "7"},
                       {"vp_accuracy", "100.00"}}},
        TraceRow{"lvp_misses_the_branch_path",
                 "sim-zemlo",
                 "trace_branch_path",
                 {"-predictor", "lvp"},
                 Stats{{"valuePrediction_count", "0"}}},
        TraceRow{"stride_misses_the_branch_path",
                 "sim-zemlo",
                 "trace_branch_path",
                 {"-predictor", "stride"},
                 Stats{{"valuePrediction_count", "0"}}},
        // Direct mapped with one entry: trace_keys_cycle's three loads (1 2 3 ...) share it
        // and its strides, 1 1 -2 1 1 -2 ...: right only on C, whose stride follows a stride
        // of the same (4 of 12). Associative with two entries for three keys: every load
        // finds its entry taken over, and so empty.
        TraceRow{"stride_direct_mapped_shared_entry",
                 "sim-zemlo",
                 "trace_keys_cycle",
                 {"-predictor", "stride", "-assoc", "0", "-lvpt", "1"},
                 Stats{{"valuePrediction_count", "4"}}},
        TraceRow{"stride_associative_replaced",
                 "sim-zemlo",
                 "trace_keys_cycle",
                 {"-predictor", "stride", "-assoc", "1", "-lvpt", "2"},
                 Stats{{"valuePrediction_count", "0"}, {"lvpt_replacements", "10"}}}),
    [](const testing::TestParamInfo<TraceRow>& info) { return std::string(info.param.name); });

struct JobRow {
    const char* name;
    const char* simulator;
    SimulationMode mode;
    bool onInstructions;
    std::map<int, std::string> fields; // field id -> statistic
};

void PrintTo(const JobRow& row, std::ostream* os) {
    *os << row.name;
}

class WindowReader : public testing::TestWithParam<JobRow> {};

// A real statistics file of a real run, read as the window reads it after the run: exactly the
// fields of the job are filled, each with the value of its statistic.
TEST_P(WindowReader, FillsExactlyTheFieldsOfTheJob) {
    const JobRow& row = GetParam();
    const std::string dir = MakeTempDirectory(row.name);
    const ProcessResult r =
        RunProcess({std::string(ZEMLO_SIM_DIR) + "/" + row.simulator + ".exe", "-redir:sim",
                    "simout.res", "-redir:prog", "progout.res", "-memaddr", "0", "-history", "4",
                    "-max:inst", "5000000", std::string(ZEMLO_GUEST_DIR) + "/integer"},
                   dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto stats = ReadStatistics(dir + "/simout.res");
    std::map<int, std::string> filled;
    ReadStatisticsFile(
        row.mode, row.onInstructions,
        [&](int id, const std::string& text) {
            if (!text.empty())
                filled[id] = text;
        },
        dir + "/simout.res");
    std::map<int, std::string> expected;
    for (const auto& [id, statistic] : row.fields) {
        ASSERT_TRUE(stats.count(statistic)) << statistic;
        expected[id] = stats.at(statistic);
    }
    EXPECT_EQ(filled, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, WindowReader,
    testing::Values(JobRow{"locality_on_registers",
                           "sim-tolva",
                           SimulationMode::ValueLocality,
                           false,
                           {{ids::IDC_RESULT_INSTRUCTIONS, "sim_num_insn"},
                            {ids::IDC_RESULT_LOADS, "sim_num_loads"},
                            {ids::IDC_RESULT_LOAD_LOCALITY, "loadValueLocality"}}},
                    JobRow{"locality_on_instructions",
                           "sim-narup",
                           SimulationMode::ValueLocality,
                           true,
                           {{ids::IDC_RESULT_INSTRUCTIONS, "sim_num_insn"},
                            {ids::IDC_RESULT_ALUS, "sim_num_ALUs"},
                            {ids::IDC_RESULT_LOADS, "sim_num_loads"},
                            {ids::IDC_RESULT_LOAD_LOCALITY, "loadValueLocality"},
                            {ids::IDC_RESULT_ALU_LOCALITY, "ALUValueLocality"}}},
                    JobRow{"value_prediction",
                           "sim-zemlo",
                           SimulationMode::ValuePrediction,
                           false,
                           {{ids::IDC_RESULT_INSTRUCTIONS, "sim_num_insn"},
                            {ids::IDC_RESULT_LOADS, "sim_num_loads"},
                            {ids::IDC_RESULT_PREDICTED, "valuePrediction"},
                            {ids::IDC_RESULT_CLASSIFIED_PRED, "classifiedPred"},
                            {ids::IDC_RESULT_CLASSIFIED_UNPRED, "classifiedUnpred"},
                            {ids::IDC_RESULT_CORRECT_UNPRED, "unpredictable"}}}),
    [](const testing::TestParamInfo<JobRow>& info) { return std::string(info.param.name); });

// No description names a statistic, except the one "unpredictable" that the window's reader
// relies on, in classifiedUnpred's description.
TEST(StatisticsFile, NoDescriptionHoldsAStatisticName) {
    for (const char* simulator : {"sim-tolva", "sim-narup", "sim-zemlo"}) {
        const std::string dir = MakeTempDirectory(simulator);
        const ProcessResult r = RunProcess({std::string(ZEMLO_SIM_DIR) + "/" + simulator + ".exe",
                                            "-redir:sim", "simout.res", "-memaddr", "1",
                                            std::string(ZEMLO_GUEST_DIR) + "/trace_sequence"},
                                           dir);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string text = ReadFile(dir + "/simout.res");
        const auto stats = ReadStatistics(dir + "/simout.res");
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            const size_t hash = line.find('#');
            ASSERT_NE(hash, std::string::npos) << line;
            const std::string owner = line[0] == '#' ? "" : line.substr(0, line.find(' '));
            std::istringstream words(line.substr(hash + 1));
            std::string word;
            while (words >> word) {
                const bool allowed = owner == "classifiedUnpred" && word == "unpredictable";
                EXPECT_TRUE(allowed || !stats.count(word))
                    << simulator << ": '" << word << "' in: " << line;
            }
        }
    }
}

} // namespace
} // namespace simtest
