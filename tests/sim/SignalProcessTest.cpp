// Guest programs that use signals, run by the three simulators with both engines and compared
// with qemu-riscv64 and with their host builds; and signals sent to the simulator from another
// process, which reach the program's handlers or end it as they would end it under Linux.
#include "tests/sim/ProcessRunner.h"
#include "tests/sim/SimulatorPaths.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <map>

namespace simtest {
namespace {

// The note a run that a signal ended leaves in its statistics file.
std::string TerminationNote(int signal) {
    return "# note: program terminated by signal " + std::to_string(signal) + " (" +
           strsignal(signal) + ")\n";
}

struct SignalRow {
    const char* name;
    const char* program;
    std::vector<std::string> args;
    bool qemu;          // qemu-riscv64 runs it as Linux does (it does not apply sa_mask)
    bool native;        // the source means the same built for the host
    bool deterministic; // no timer: the engines must count the same
    int killedBy;       // the signal that ends it, or 0
};

void PrintTo(const SignalRow& row, std::ostream* os) {
    *os << row.name;
}

class SignalPrograms : public testing::TestWithParam<SignalRow> {};

// Every simulator and engine gives the reference's output and status; where no timer is
// involved the two engines give the same statistics; a program a signal ended has the note
// that says so in its statistics file.
TEST_P(SignalPrograms, BehaveAsUnderLinux) {
    const SignalRow& row = GetParam();
    ProcessResult reference;
    if (row.qemu) {
        std::vector<std::string> argv = {kQemu, Guest(row.program)};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        reference = RunProcess(argv, MakeTempDirectory(std::string(row.name) + "-qemu"));
    }
    if (row.native) {
        std::vector<std::string> argv = {Guest(row.program) + ".native"};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        const ProcessResult native =
            RunProcess(argv, MakeTempDirectory(std::string(row.name) + "-native"));
        if (row.qemu) {
            EXPECT_EQ(native.status, reference.status);
            EXPECT_EQ(native.out, reference.out);
        }
        reference = native;
    }
    ASSERT_FALSE(reference.timedOut);
    EXPECT_FALSE(reference.out.empty());
    EXPECT_EQ(reference.status, row.killedBy ? 128 + row.killedBy : 0);

    for (const char* simulator : {"sim-zemlo", "sim-tolva", "sim-narup"}) {
        std::map<std::string, std::string> stats[2];
        for (int interpreted = 0; interpreted < 2; ++interpreted) {
            const std::string label = std::string(simulator) + (interpreted ? " interpreted" : "");
            const std::string dir = MakeTempDirectory(row.name);
            // No instruction limit: a program that computes until a timer fires retires
            // billions of instructions in a second; the process's deadline stops a hang.
            std::vector<std::string> argv = {Simulator(simulator), "-redir:sim", "simout.res",
                                             Guest(row.program)};
            argv.insert(argv.end(), row.args.begin(), row.args.end());
            const ProcessResult run =
                RunProcess(argv, dir, "/dev/null", 120, {Engine(interpreted != 0)});
            ASSERT_FALSE(run.timedOut) << label;
            EXPECT_EQ(run.status, reference.status) << label << ": " << run.err;
            EXPECT_EQ(run.out, reference.out) << label;
            if (row.killedBy) {
                EXPECT_NE(ReadFile(dir + "/simout.res").find(TerminationNote(row.killedBy)),
                          std::string::npos)
                    << label;
            }
            stats[interpreted] = ReadStatistics(dir + "/simout.res");
            stats[interpreted].erase("sim_elapsed_time");
            stats[interpreted].erase("sim_inst_rate");
        }
        EXPECT_GT(std::stoull(stats[0].at("sim_num_insn")), 1000u) << simulator;
        if (row.deterministic) {
            EXPECT_EQ(stats[0], stats[1]) << simulator;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, SignalPrograms,
    testing::Values(
        SignalRow{"handlers_masks_altstack_fault", "signal_handlers", {}, true, true, true, 0},
        SignalRow{"handler_changes_pc_and_registers", "signal_context", {}, true, false, true, 0},
        SignalRow{"handler_mask_and_nesting", "signal_mask", {}, false, true, true, 0},
        SignalRow{"raise_default_ends", "signal_default", {"raise"}, true, true, true, SIGUSR1},
        SignalRow{"kill_default_ends", "signal_default", {"kill"}, true, true, true, SIGTERM},
        SignalRow{"resethand", "signal_default", {"resethand"}, true, true, true, SIGUSR2},
        SignalRow{
            "alarm_default_ends_pause", "signal_default", {"alarm"}, true, true, false, SIGALRM},
        SignalRow{"timers_pause_sigsuspend_sleep", "signal_timer", {}, true, true, false, 0}),
    [](const testing::TestParamInfo<SignalRow>& info) { return std::string(info.param.name); });

// A signal from another process reaches the program, whether it waits in pause() or computes
// (where the engine must leave translated code to deliver it): a handler runs, SIGTERM's too
// (it does not end the run when the program handles it); without a handler SIGUSR1 ends the
// program, with its statistics written and the status a shell reports. The signal comes a tenth
// of a second after the program says it waits, by which time a spinning one is in its loop.
TEST(SignalsFromOutside, ReachTheProgramInEitherEngine) {
    struct Case {
        const char* how;
        bool handle;
        int signal;
        int status;
        const char* out;
    };
    const Case cases[] = {
        {"pause", true, SIGUSR1, 0, "waiting\nreceived signal 10\n"},
        {"spin", true, SIGUSR1, 0, "waiting\nreceived signal 10\n"},
        {"spin", true, SIGTERM, 0, "waiting\nreceived signal 15\n"},
        {"pause", false, SIGUSR1, 128 + SIGUSR1, "waiting\n"},
        {"spin", false, SIGUSR1, 128 + SIGUSR1, "waiting\n"},
    };
    for (const Case& c : cases) {
        for (bool interpreted : {false, true}) {
            const std::string label = std::string(c.how) + (c.handle ? " with handlers " : " ") +
                                      strsignal(c.signal) + (interpreted ? ", interpreted" : "");
            const std::string dir = MakeTempDirectory("outside");
            std::vector<std::string> argv = {Simulator("sim-narup"), "-redir:sim", "simout.res",
                                             Guest("signal_wait"), c.how};
            if (c.handle)
                argv.push_back("handle");
            const ProcessResult run =
                RunProcess(argv, dir, "/dev/null", 60, {Engine(interpreted)}, c.signal, 100,
                           false, "waiting\n");
            ASSERT_FALSE(run.timedOut) << label;
            EXPECT_FALSE(run.killedBySignal) << label;
            EXPECT_EQ(run.status, c.status) << label << ": " << run.err;
            EXPECT_EQ(run.out, c.out) << label;
            const std::string stats = ReadFile(dir + "/simout.res");
            EXPECT_NE(stats.find("sim_num_insn"), std::string::npos) << label;
            if (c.status != 0) {
                EXPECT_NE(stats.find(TerminationNote(c.signal)), std::string::npos) << label;
            }
        }
    }
}

} // namespace
} // namespace simtest
