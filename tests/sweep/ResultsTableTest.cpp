// The results table, from results made by hand.
#include "sweep/ResultsTable.h"
#include "tests/sweep/SweepTestSupport.h"

#include <gtest/gtest.h>

namespace {

using sweeptest::LocalityResult;

TEST(ResultsTableTest, CsvHasFixedColumnsThenEveryStatisticFirstSeenFirst) {
    PointResult failed = LocalityResult("swim.ss", "16", "");
    failed.succeeded = false;
    failed.exitStatus = 1;
    failed.message = "sim-tolva.exe: illegal instruction, \"0xffffffff\"\nat 0x10";
    failed.statistics = {{"sim_num_insn", "12"}, {"sim_fault", "1"}};
    const std::string csv = FormatCsv({LocalityResult("applu.ss", "1", "41.50"), failed});
    const std::string header =
        "point,workload,simulator,job,memaddr,history,assoc,lvpt,max_inst,command_line,status,"
        "exit_status,message,wall_seconds,simulator_sha256,program_sha256,inputs_sha256,"
        "sim_num_insn,loadValueLocality,sim_fault\n";
    const std::string first =
        "runs/applu/sim-tolva-memaddr0-history1,applu.ss,sim-tolva.exe,registers,0,1,,,,"
        "sim-tolva.exe -redir:sim simout.res -redir:prog progout.res -memaddr 0 -history 1 "
        "applu.ss,ok,0,,1.250,aa,bb,cc,1000,41.50,\n";
    const std::string second =
        "runs/swim/sim-tolva-memaddr0-history16,swim.ss,sim-tolva.exe,registers,0,16,,,,"
        "sim-tolva.exe -redir:sim simout.res -redir:prog progout.res -memaddr 0 -history 16 "
        "swim.ss,failed,1,\"sim-tolva.exe: illegal instruction, \"\"0xffffffff\"\"\nat 0x10\","
        "1.250,aa,bb,cc,12,,1\n";
    EXPECT_EQ(csv, header + first + second);
}

TEST(ResultsTableTest, JsonLinesHaveNumbersForStatisticsAndTextForOptions) {
    PointResult r = LocalityResult("applu.ss", "0016", "41.50");
    r.options[2].second = "16\xe9"; // an 8-bit history as the window passes it
    r.statistics.emplace_back("sim_note", "n/a");
    const std::string json = FormatJsonLines({r, LocalityResult("swim.ss", "1", "7")});
    const std::string expected =
        "{\"point\":\"runs/applu/sim-tolva-memaddr0-history0016\",\"workload\":\"applu.ss\","
        "\"simulator\":\"sim-tolva.exe\",\"job\":\"registers\",\"memaddr\":\"0\","
        "\"history\":\"16\\u00e9\",\"assoc\":\"\",\"lvpt\":\"\",\"max_inst\":\"\","
        "\"command_line\":\"sim-tolva.exe -redir:sim simout.res -redir:prog progout.res "
        "-memaddr 0 -history 0016 applu.ss\",\"status\":\"ok\",\"exit_status\":0,"
        "\"message\":\"\",\"wall_seconds\":1.250,\"simulator_sha256\":\"aa\","
        "\"program_sha256\":\"bb\",\"inputs_sha256\":\"cc\",\"sim_num_insn\":1000,"
        "\"loadValueLocality\":41.50,\"sim_note\":\"n/a\"}\n";
    ASSERT_EQ(json.substr(0, json.find('\n') + 1), expected);
    // The second run wrote no sim_note: null, not an empty string.
    EXPECT_NE(json.find("\"loadValueLocality\":7,\"sim_note\":null}\n"), std::string::npos) << json;
}

TEST(ResultsTableTest, JsonKeepsWellFormedUtf8AndEscapesControls) {
    PointResult r = LocalityResult("applu.ss", "1", "1");
    r.message = "caf\xc3\xa9\ttab \"q\" \\";
    r.succeeded = false;
    const std::string json = FormatJsonLines({r});
    EXPECT_NE(json.find("\"message\":\"caf\xc3\xa9\\u0009tab \\\"q\\\" \\\\\""), std::string::npos)
        << json;
}

} // namespace
