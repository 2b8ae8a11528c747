// A sweep's records are read again by later sweeps of the same output directory and by Slurm
// tasks on other nodes: a result or a planned point read and written again must come out byte
// for byte, or a finished point of an earlier sweep would no longer count as the same. The
// exit status a result records follows the shell's convention.
#include "sweep/PointRecords.h"
#include "sweep/ExitStatus.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>

namespace {

// As zemlo-sweep writes them: a run the simulator failed, with the statistics it wrote, and a
// point that was not run at all.
constexpr const char* kFailedRun =
    "id=runs/swim/sim-tolva-memaddr0-history1-max_inst1000000\n"
    "workload=swim.ss\n"
    "simulator=sim-tolva.exe\n"
    "command_line=sim-tolva.exe -redir:sim simout.res -redir:prog progout.res -memaddr 0 "
    "-history 1 -max:inst 1000000 swim.ss < swim.in\n"
    "option.job=registers\n"
    "option.memaddr=0\n"
    "option.history=1\n"
    "option.assoc=\n"
    "option.lvpt=\n"
    "option.max_inst=1000000\n"
    "status=failed\n"
    "exit_status=1\n"
    "message=sim-tolva.exe: error: illegal instruction 0xffffffff at pc 0x101da\\nsecond line\n"
    "wall_seconds=0.049\n"
    "simulator_sha256=d5516bcd\n"
    "program_sha256=5208fb75\n"
    "inputs_sha256=4c753fdf\n"
    "stat.sim_num_insn=91\n"
    "stat.sim_num_loads=18\n"
    "stat.loadValueLocality=0.00\n";

constexpr const char* kNotRun =
    "id=runs/wave5/sim-tolva-memaddr0-history1\n"
    "workload=wave5.ss\n"
    "simulator=sim-tolva.exe\n"
    "command_line=sim-tolva.exe -redir:sim simout.res -redir:prog progout.res -memaddr 0 "
    "-history 1 wave5.ss < wave5.in\n"
    "option.job=registers\n"
    "option.memaddr=0\n"
    "option.history=1\n"
    "option.assoc=\n"
    "option.lvpt=\n"
    "option.max_inst=\n"
    "status=failed\n"
    "exit_status=-1\n"
    "message=no workload program /w/wave5.ss\n"
    "wall_seconds=0.000\n"
    "simulator_sha256=d5516bcd\n"
    "program_sha256=\n"
    "inputs_sha256=e3b0c442\n";

TEST(PointRecordsTest, ResultsReadBackAsWritten) {
    for (const char* text : {kFailedRun, kNotRun}) {
        const std::vector<Record> records = ParseRecords(text);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(FormatRecord(ResultRecord(ResultFromRecord(records[0]))), text);
    }
    const PointResult r = ResultFromRecord(ParseRecords(kFailedRun)[0]);
    EXPECT_EQ(r.id, "runs/swim/sim-tolva-memaddr0-history1-max_inst1000000");
    EXPECT_EQ(r.workload, "swim.ss");
    EXPECT_FALSE(r.succeeded);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.message, "sim-tolva.exe: error: illegal instruction 0xffffffff at pc 0x101da\n"
                         "second line");
    EXPECT_DOUBLE_EQ(r.wallSeconds, 0.049);
    EXPECT_EQ(r.options, (Record{{"job", "registers"},
                                 {"memaddr", "0"},
                                 {"history", "1"},
                                 {"assoc", ""},
                                 {"lvpt", ""},
                                 {"max_inst", "1000000"}}));
    EXPECT_EQ(
        r.statistics,
        (Record{{"sim_num_insn", "91"}, {"sim_num_loads", "18"}, {"loadValueLocality", "0.00"}}));
    EXPECT_EQ(r.programSha256, "5208fb75");
    EXPECT_EQ(ResultFromRecord(ParseRecords(kNotRun)[0]).exitStatus, -1);
}

TEST(PointRecordsTest, ASuccessfulResultKeepsItsStatusAndItsTimeToTheMillisecond) {
    PointResult r;
    r.id = "runs/applu/sim-narup-memaddr1-history16";
    r.succeeded = true;
    r.exitStatus = 0;
    r.wallSeconds = 12.3456;
    const PointResult back = ResultFromRecord(ResultRecord(r));
    EXPECT_TRUE(back.succeeded);
    EXPECT_EQ(back.exitStatus, 0);
    EXPECT_DOUBLE_EQ(back.wallSeconds, 12.346);
    EXPECT_EQ(RecordValue(ResultRecord(r), "status"), "ok");
}

TEST(PointRecordsTest, PlannedPointReadsBackAsWrittenWithItsInputsInOrder) {
    const std::string text =
        "id=runs/tomcatv/sim-zemlo-memaddr1-history1-assoc0-lvpt256\n"
        "workload=tomcatv.ss\n"
        "simulator=sim-zemlo.exe\n"
        "command_line=sim-zemlo.exe -redir:sim simout.res -redir:prog progout.res -memaddr 1 "
        "-pred 1 -assoc 0 -lvpt 256 -history 1 tomcatv.ss <tomcatv.in {uses TOMCATV.MODEL}\n"
        "option.job=prediction\n"
        "option.memaddr=1\n"
        "option.history=1\n"
        "option.assoc=0\n"
        "option.lvpt=256\n"
        "option.max_inst=\n"
        "program=/w/tomcatv.ss\n"
        "input=/w/tomcatv.in\n"
        "input=/w/TOMCATV.MODEL\n"
        "simulator_sha256=aa\n"
        "program_sha256=bb\n"
        "inputs_sha256=cc\n";
    const PlannedPoint p = PlannedPointFromRecord(ParseRecords(text)[0]);
    EXPECT_EQ(p.program, "/w/tomcatv.ss");
    EXPECT_EQ(p.inputs, (std::vector<std::string>{"/w/tomcatv.in", "/w/TOMCATV.MODEL"}));
    EXPECT_EQ(p.options.size(), 6u);
    EXPECT_EQ(p.inputsSha256, "cc");
    EXPECT_EQ(FormatRecord(PlannedPointRecord(p)), text);
}

// W_CONTINUED's encoding, which glibc does not name outside its own headers.
constexpr int kContinuedStatus = 0xffff;

TEST(ExitStatusTest, ShellConventionAndNoneForAStatusThatRecordsNoEnd) {
    struct Case {
        const char* what;
        int waitStatus;
        int exitStatus;
    };
    for (const Case& c : std::vector<Case>{
             {"exited 0", W_EXITCODE(0, 0), 0},
             {"exited 1", W_EXITCODE(1, 0), 1},
             {"exited 255", W_EXITCODE(255, 0), 255},
             {"killed", W_EXITCODE(0, SIGKILL), 128 + SIGKILL},
             {"terminated", W_EXITCODE(0, SIGTERM), 128 + SIGTERM},
             {"crashed with a core", W_EXITCODE(0, SIGSEGV) | WCOREFLAG, 128 + SIGSEGV},
             // Not an end: neither an exit code nor a signal's death to report.
             {"stopped", W_STOPCODE(SIGSTOP), -1},
             {"continued", kContinuedStatus, -1},
             {"a reap that failed", -1, -1},
         })
        EXPECT_EQ(ShellExitStatus(c.waitStatus), c.exitStatus) << c.what;
}

} // namespace
