// The simulator programs run as the window runs them: real processes on real guest programs,
// compared with qemu-riscv64 and with the same sources built for the host.
#include "results/StatisticsFile.h"
#include "tests/sim/ProcessRunner.h"
#include "tests/sim/SimulatorPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace simtest {
namespace {

const std::string kGuestSourceDir = ZEMLO_GUEST_SOURCE_DIR;

struct DifferentialRow {
    const char* name;
    const char* program;
    std::vector<std::string> args;
    const char* stdinFile; // under the guest sources, or null
    bool native;           // the source means the same built for the host
    bool compareStderr;
};

// Rows print as their names in test listings.
void PrintTo(const DifferentialRow& row, std::ostream* os) {
    *os << row.name;
}

class Differential : public testing::TestWithParam<DifferentialRow> {};

// Each program runs twice: with the prediction model and without a model (the engine alone);
// both must behave as qemu-riscv64 and the native build do, and count the same instructions,
// loads and stores.
TEST_P(Differential, SameOutputAndStatusAsQemuAndNative) {
    const DifferentialRow& row = GetParam();
    const std::string input = row.stdinFile ? kGuestSourceDir + "/" + row.stdinFile : "/dev/null";
    const std::vector<std::string> env = {"ZEMLO_TEST_VALUE=spaces and {braces}"};
    ProcessResult sim;
    std::map<std::string, std::string> counts[2];
    for (int translated = 0; translated < 2; ++translated) {
        SCOPED_TRACE(translated ? "engine alone" : "with the model");
        const std::string simDir =
            MakeTempDirectory(std::string(row.name) + (translated ? "-engine" : "-sim"));
        std::vector<std::string> simArgv = {
            Simulator(), "-pred", translated ? "0" : "1", "-redir:sim", simDir + "/stats.res",
            "-max:inst", kBudget, Guest(row.program)};
        simArgv.insert(simArgv.end(), row.args.begin(), row.args.end());
        const ProcessResult run = RunProcess(simArgv, simDir, input, 120, env);
        ASSERT_FALSE(run.timedOut);
        if (translated) {
            EXPECT_EQ(run.status, sim.status);
            EXPECT_EQ(run.out, sim.out);
            EXPECT_EQ(run.err, sim.err);
        }
        sim = run;
        const auto stats = ReadStatistics(simDir + "/stats.res");
        EXPECT_GT(std::stoull(stats.at("sim_num_insn")), 1000u);
        for (const char* name : {"sim_num_insn", "sim_num_loads", "sim_num_stores"})
            counts[translated][name] = stats.at(name);
    }
    EXPECT_EQ(counts[0], counts[1]);

    if (kQemu.empty()) {
        GTEST_SKIP() << "qemu-riscv64 is not installed";
    }
    const std::string qemuDir = MakeTempDirectory(std::string(row.name) + "-qemu");
    std::vector<std::string> qemuArgv = {kQemu, Guest(row.program)};
    qemuArgv.insert(qemuArgv.end(), row.args.begin(), row.args.end());
    const ProcessResult qemu = RunProcess(qemuArgv, qemuDir, input, 120, env);
    ASSERT_FALSE(qemu.timedOut);
    EXPECT_EQ(sim.status, qemu.status);
    EXPECT_EQ(sim.out, qemu.out);
    if (row.compareStderr) {
        EXPECT_EQ(sim.err, qemu.err);
    }
    EXPECT_FALSE(sim.out.empty());

    if (row.native) {
        const std::string nativeDir = MakeTempDirectory(std::string(row.name) + "-native");
        std::vector<std::string> nativeArgv = {Guest(row.program) + ".native"};
        nativeArgv.insert(nativeArgv.end(), row.args.begin(), row.args.end());
        const ProcessResult native = RunProcess(nativeArgv, nativeDir, input, 120, env);
        EXPECT_EQ(sim.status, native.status);
        EXPECT_EQ(sim.out, native.out);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, Differential,
    testing::Values(
        DifferentialRow{"integer", "integer", {}, nullptr, true, true},
        DifferentialRow{"integer_uncompressed", "integer_rv64g", {}, nullptr, false, true},
        DifferentialRow{"muldiv_corner_cases", "muldiv", {}, nullptr, false, true},
        DifferentialRow{"atomics", "atomics", {}, nullptr, false, true},
        DifferentialRow{"fp_rounding_modes_and_flags", "fp_rounding", {}, nullptr, false, true},
        DifferentialRow{"fp_conversions", "fp_convert", {}, nullptr, false, true},
        DifferentialRow{"fp_nan_boxing_min_max_compare", "fp_special", {}, nullptr, false, true},
        DifferentialRow{"stdio", "stdio", {}, nullptr, true, true},
        DifferentialRow{"file_io", "fileio", {}, nullptr, true, true},
        DifferentialRow{"large_mallocs", "malloc", {}, nullptr, true, true},
        DifferentialRow{"argv_and_envp",
                        "args",
                        {"two words", "{uses", "TOMCATV.MODEL}", ""},
                        nullptr,
                        true,
                        true},
        DifferentialRow{"stdin", "stdin", {}, "input.txt", true, true},
        DifferentialRow{"code_written_at_run_time", "selfmod", {}, nullptr, false, true},
        DifferentialRow{"exit_status_from_main", "exit_status", {}, nullptr, true, true},
        DifferentialRow{"exit_status_from_exit", "exit_status", {"exit"}, nullptr, true, true},
        DifferentialRow{"abort_is_a_signal_death", "exit_status", {"abort"}, nullptr, true, false}),
    [](const testing::TestParamInfo<DifferentialRow>& info) {
        return std::string(info.param.name);
    });

struct BadProgramRow {
    const char* name;
    std::string program; // a built guest, or a file the test makes (see MakeBadFile)
    std::vector<std::string> args;
    const char* message;
    int signal = 0; // what ends the program as on Linux (qemu-riscv64 agrees); 0: an error
};

// Files that are not runnable programs, made in dir.
std::string MakeBadFile(const std::string& kind, const std::string& dir) {
    const std::string path = dir + "/" + kind + ".ss";
    std::ofstream out(path, std::ios::binary);
    if (kind == "text") {
        out << "#!/bin/sh\necho this is not a program\n";
    } else if (kind == "empty") {
    } else if (kind == "truncated_header" || kind == "truncated_segments") {
        const std::string image = ReadFile(Guest("integer"));
        out << image.substr(0, kind == "truncated_header" ? 40 : 3000);
    } else {
        return kind; // a path as it is
    }
    return path;
}

// Rows print as their names in test listings.
void PrintTo(const BadProgramRow& row, std::ostream* os) {
    *os << row.name;
}

class BadProgram : public testing::TestWithParam<BadProgramRow> {};

// The translating engine and the interpreter alone stop at the same instruction with the
// same message. A program the simulator cannot run, or a system call it cannot carry out, is
// an error (status 1); a fault ends the program as its signal ends it on Linux (128 + signal),
// with the shell's words for it.
TEST_P(BadProgram, ClearMessageAndFailureStatus) {
    const BadProgramRow& row = GetParam();
    const int status = row.signal ? 128 + row.signal : 1;
    const std::string opening = row.signal
                                    ? "program terminated by signal " + std::to_string(row.signal) +
                                          " (" + strsignal(row.signal) + "): "
                                    : std::string("error: ");
    std::string executed[2];
    for (int interpreted = 0; interpreted < 2; ++interpreted) {
        SCOPED_TRACE(interpreted ? "interpreter alone" : "translating engine");
        const std::string dir =
            MakeTempDirectory(std::string(row.name) + (interpreted ? "-interpreted" : ""));
        std::vector<std::string> argv = {Simulator(), "-redir:sim", dir + "/stats.res",
                                         "-max:inst", "100000000",  MakeBadFile(row.program, dir)};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        const ProcessResult r =
            RunProcess(argv, dir, "/dev/null", 60,
                       {std::string("ZEMLO_SIM_INTERPRET=") + (interpreted ? "1" : "0")});
        ASSERT_FALSE(r.timedOut);
        EXPECT_FALSE(r.killedBySignal) << "the simulator itself must not crash";
        EXPECT_EQ(r.status, status) << r.err;
        EXPECT_NE(r.err.find("sim-zemlo.exe: " + opening), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
        // The same message closes the statistics file.
        const std::string text = ReadFile(dir + "/stats.res");
        const std::string last = text.substr(text.rfind('\n', text.size() - 2) + 1);
        EXPECT_EQ(last.rfind(row.signal ? "# note: " + opening : "# " + opening, 0), 0u) << text;
        EXPECT_NE(last.find(row.message), std::string::npos) << text;
        const auto stats = ReadStatistics(dir + "/stats.res");
        for (const char* name : {"sim_num_insn", "sim_num_loads", "sim_num_stores"})
            executed[interpreted] += stats.count(name) ? stats.at(name) + " " : "- ";
    }
    EXPECT_EQ(executed[0], executed[1]);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, BadProgram,
    testing::Values(
        BadProgramRow{"not_an_elf", "text", {}, "not an ELF file"},
        BadProgramRow{"empty_file", "empty", {}, "not an ELF file"},
        BadProgramRow{"missing_file", "/nonexistent/prog.ss", {}, "cannot open program"},
        BadProgramRow{"a_directory", "/", {}, "not a regular file"},
        BadProgramRow{"wrong_architecture", Guest("integer.native"), {}, "wrong architecture"},
        BadProgramRow{"dynamically_linked", Guest("dynamic"), {}, "dynamically linked"},
        BadProgramRow{"truncated_header", "truncated_header", {}, "truncated"},
        BadProgramRow{"truncated_segments", "truncated_segments", {}, "truncated"},
        BadProgramRow{"illegal_instruction",
                      Guest("bad_illegal"),
                      {},
                      "illegal instruction 0xffffffff",
                      SIGILL},
        BadProgramRow{
            "reserved_dynamic_rounding_mode", Guest("bad_frm"), {}, "illegal instruction", SIGILL},
        BadProgramRow{"jump_to_unmapped_memory",
                      Guest("bad_jump"),
                      {},
                      "jump to unmapped or non-executable address 0x7654320",
                      SIGSEGV},
        BadProgramRow{"jump_far_into_unmapped_memory",
                      Guest("bad_jump"),
                      {"far"},
                      "jump to unmapped or non-executable address 0x500000000",
                      SIGSEGV},
        BadProgramRow{"misaligned_atomic", Guest("bad_atomic"), {}, "misaligned atomic", SIGBUS},
        BadProgramRow{"unknown_system_call", Guest("bad_syscall"), {}, "unknown system call 999"},
        BadProgramRow{"unsupported_clone",
                      Guest("bad_syscall"),
                      {"clone"},
                      "unsupported system call clone with flags 0x10900 (a new thread"},
        BadProgramRow{"write_to_unmapped_memory",
                      Guest("bad_store"),
                      {},
                      "store to unmapped address 0x500000000",
                      SIGSEGV},
        BadProgramRow{"write_through_a_null_pointer",
                      Guest("null_write"),
                      {},
                      "store to unmapped address 0x0",
                      SIGSEGV},
        BadProgramRow{"read_through_a_null_pointer",
                      Guest("null_write"),
                      {"read"},
                      "load from unmapped address 0x0",
                      SIGSEGV},
        BadProgramRow{"endless_recursion",
                      Guest("stack_overflow"),
                      {},
                      "(stack overflow: the stack's limit is 8 MiB)",
                      SIGSEGV}),
    [](const testing::TestParamInfo<BadProgramRow>& info) { return std::string(info.param.name); });

TEST(SimulatorFront, EachProgramWritesStatisticsTheWindowReads) {
    for (const char* name : {"sim-tolva", "sim-narup", "sim-zemlo"}) {
        const std::string dir = MakeTempDirectory(name);
        const ProcessResult r =
            RunProcess({Simulator(name), "-redir:sim", "simout.res", "-redir:prog", "progout.res",
                        "-memaddr", "0", "-history", "1", "-max:inst", kBudget, Guest("integer")},
                       dir);
        ASSERT_EQ(r.status, 0) << name << r.err;
        const auto stats = ReadStatistics(dir + "/simout.res");
        for (const char* stat : {"sim_num_insn", "sim_num_loads", "sim_num_stores",
                                 "sim_elapsed_time", "sim_inst_rate"})
            EXPECT_TRUE(stats.count(stat)) << name << " lacks " << stat;
        std::map<int, std::string> fields;
        ReadStatisticsFile(
            SimulationMode::ValueLocality, false,
            [&](int id, const std::string& text) { fields[id] = text; }, dir + "/simout.res");
        EXPECT_EQ(fields[1020], stats.at("sim_num_insn"));
        EXPECT_EQ(fields[1021], stats.at("sim_num_loads"));
        EXPECT_GT(std::stoull(stats.at("sim_num_loads")), 0u);
        EXPECT_NE(ReadFile(dir + "/progout.res").find("hash "), std::string::npos);
    }
}

TEST(SimulatorFront, ProgramOutputAndErrorsGoToTheRedirFile) {
    const std::string dir = MakeTempDirectory("redir-prog");
    const ProcessResult r = RunProcess({Simulator(), "-redir:sim", "simout.res", "-redir:prog",
                                        "progout.res", "-max:inst", kBudget, Guest("stdio")},
                                       dir);
    EXPECT_EQ(r.status, 11);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    const std::string prog = ReadFile(dir + "/progout.res");
    EXPECT_NE(prog.find("to stderr\n"), std::string::npos);
    EXPECT_NE(prog.find("scanned 3.25 17 hello"), std::string::npos);
}

// A program that gives up because an input is missing: the statistics file, which the window
// offers to open, says that it failed and which file it could not open; a run that finds its
// input has no such note.
TEST(SimulatorFront, FailedRunNamesTheFilesTheProgramCouldNotOpen) {
    const std::string dir = MakeTempDirectory("missing-input");
    const ProcessResult failed = RunProcess({Simulator(), "-redir:sim", "simout.res", "-redir:prog",
                                             "progout.res", Guest("missing_input"), "vigo.ppm"},
                                            dir);
    EXPECT_EQ(failed.status, 1);
    std::string stats = ReadFile(dir + "/simout.res");
    EXPECT_NE(stats.find("# note: the program exited with status 1\n"), std::string::npos);
    EXPECT_NE(stats.find("# note: the program could not open 'vigo.ppm': No such file or "
                         "directory\n"),
              std::string::npos)
        << stats;
    EXPECT_EQ(ReadFile(dir + "/progout.res"), "cannot open vigo.ppm\n");

    std::ofstream(dir + "/vigo.ppm") << "P6";
    const ProcessResult found = RunProcess(
        {Simulator(), "-redir:sim", "simout.res", Guest("missing_input"), "vigo.ppm"}, dir);
    EXPECT_EQ(found.status, 0);
    EXPECT_EQ(ReadFile(dir + "/simout.res").find("note:"), std::string::npos);
}

// The same run gives the same statistics every time: nothing the program sees (its start-up
// bytes at AT_RANDOM included, which the C library loads again and again) changes between runs.
TEST(SimulatorFront, TheSameRunGivesTheSameStatistics) {
    std::map<std::string, std::string> first;
    for (int run = 0; run < 4; ++run) {
        const std::string dir = MakeTempDirectory("repeat");
        const ProcessResult r =
            RunProcess({Simulator("sim-tolva"), "-redir:sim", "simout.res", "-history", "16",
                        "-max:inst", "500000", Guest("integer")},
                       dir);
        ASSERT_EQ(r.status, 0) << r.err;
        auto stats = ReadStatistics(dir + "/simout.res");
        stats.erase("sim_elapsed_time");
        stats.erase("sim_inst_rate");
        if (run == 0)
            first = stats;
        else
            EXPECT_EQ(stats, first) << "run " << run;
    }
    EXPECT_EQ(first.at("sim_num_insn"), "500000");
}

TEST(SimulatorFront, StatisticsGoToStandardErrorWithoutRedir) {
    const std::string dir = MakeTempDirectory("no-redir");
    const ProcessResult r = RunProcess({Simulator(), "-max:inst", kBudget, Guest("integer")}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("hash "), std::string::npos);
    EXPECT_NE(r.err.find("sim_num_insn "), std::string::npos);
}

// The translating engine and the interpreter alone (ZEMLO_SIM_INTERPRET=1) give the same
// statistics for every model, key and depth, on programs that use every kind of instruction,
// with and without an instruction limit that stops them half way. The variable is set in both
// runs, to values of the same length, so that the guest's stack (and its data addresses) is
// the same in both. A test per program, so that the runs spread over the processors.
class Engines : public ::testing::TestWithParam<const char*> {};

TEST_P(Engines, TranslatedAndInterpretedRunsGiveTheSameStatistics) {
    const std::vector<std::vector<std::string>> configurations = {
        {"sim-tolva", "-history", "1"},
        {"sim-tolva", "-history", "16"},
        {"sim-tolva", "-memaddr", "1", "-history", "4"},
        {"sim-tolva", "-history", "1024"},
        {"sim-narup", "-history", "1"},
        {"sim-narup", "-history", "16"},
        {"sim-narup", "-memaddr", "1"},
        {"sim-narup", "-memaddr", "1", "-history", "64"},
        {"sim-zemlo", "-assoc", "1", "-lvpt", "512", "-history", "1"},
        {"sim-zemlo", "-assoc", "0", "-lvpt", "64", "-history", "4"},
        {"sim-zemlo", "-assoc", "0", "-lvpt", "64", "-history", "1"},
        {"sim-zemlo", "-memaddr", "1"},
        {"sim-zemlo", "-pred", "0"},
        {"sim-zemlo", "-predictor", "lvp", "-history", "4"},
        {"sim-zemlo", "-predictor", "stride"},
        {"sim-zemlo", "-predictor", "2delta", "-assoc", "0", "-lvpt", "64"},
        {"sim-zemlo", "-predictor", "fcm", "-history", "4", "-vpt2", "256"},
        {"sim-zemlo", "-predictor", "dfcm", "-history", "2", "-memaddr", "1"},
        {"sim-zemlo", "-predictor", "vtage", "-lvpt", "128"}};
    const char* const program = GetParam();
    for (const char* limit : {"2000000000", "54321"}) {
        for (const std::vector<std::string>& configuration : configurations) {
            // stride, 2delta, fcm and dfcm compute with the values themselves (differences,
            // hashes): a program that loads values that differ from run to run (malloc's
            // tcache key from getrandom, the pids that signal_handlers and processes see,
            // processes' rusage times) gives different counts in any two runs, on one engine
            // too. lvp and vtage only compare values, which hides that.
            const bool computesWithValues =
                std::find_if(configuration.begin(), configuration.end(), [](const std::string& w) {
                    return w == "stride" || w == "2delta" || w == "fcm" || w == "dfcm";
                }) != configuration.end();
            const std::string name = program;
            if (computesWithValues &&
                (name == "malloc" || name == "processes" || name == "signal_handlers"))
                continue;
            std::map<std::string, std::string> stats[2];
            for (int interpreted = 0; interpreted < 2; ++interpreted) {
                const std::string dir = MakeTempDirectory("engines");
                std::vector<std::string> argv = {Simulator(configuration[0])};
                argv.insert(argv.end(), configuration.begin() + 1, configuration.end());
                argv.insert(argv.end(),
                            {"-redir:sim", "simout.res", "-max:inst", limit, Guest(program)});
                const ProcessResult r =
                    RunProcess(argv, dir, "/dev/null", 120,
                               {std::string("ZEMLO_SIM_INTERPRET=") + (interpreted ? "1" : "0")});
                ASSERT_FALSE(r.timedOut);
                stats[interpreted] = ReadStatistics(dir + "/simout.res");
                stats[interpreted].erase("sim_elapsed_time");
                stats[interpreted].erase("sim_inst_rate");
            }
            EXPECT_GT(stats[0].size(), 3u);
            EXPECT_EQ(stats[0], stats[1]) << program << " -max:inst " << limit << " "
                                          << configuration[0] << " " << configuration[1];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, Engines,
                         ::testing::Values("integer", "muldiv", "atomics", "fp_rounding",
                                           "fp_convert", "fp_special", "selfmod", "malloc",
                                           "signal_handlers", "processes", "stack_overflow",
                                           "null_write"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// SIGINT, SIGTERM or SIGHUP ends a run with what it measured: the simulator ends by itself
// with 128 + the signal's number, and its statistics file is whole, with the model's
// statistics and a note of the signal and the instructions retired, and nothing left beside
// it. Both engines; a program that computes, and one that waits for input that never comes.
TEST(SimulatorFront, AnInterruptedRunKeepsItsStatistics) {
    const std::pair<int, const char*> signals[] = {
        {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
    for (const char* program : {"spin", "stdin"}) {
        for (const auto& [signal, name] : signals) {
            for (const char* interpreted : {"0", "1"}) {
                const std::string label = std::string(program) + ", " + name +
                                          (interpreted[0] == '1' ? ", interpreter" : "");
                const std::string dir = MakeTempDirectory("interrupted");
                // Input that never comes: a pipe the test holds open and never writes.
                const std::string fifo = dir + "/.input";
                ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << label;
                const int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
                ASSERT_GE(writer, 0) << label;
                const ProcessResult r =
                    RunProcess({Simulator("sim-narup"), "-history", "16", "-redir:sim",
                                "simout.res", Guest(program)},
                               dir, fifo, 60, {std::string("ZEMLO_SIM_INTERPRET=") + interpreted},
                               signal, 500);
                close(writer);
                ASSERT_FALSE(r.timedOut) << label;
                EXPECT_FALSE(r.killedBySignal) << label << ": " << r.err;
                EXPECT_EQ(r.status, 128 + signal) << label << ": " << r.err;
                std::map<std::string, std::string> stats = ReadStatistics(dir + "/simout.res");
                EXPECT_GT(std::stoull(stats["sim_num_insn"]), 1000u) << label;
                EXPECT_EQ(stats.count("ALUValueLocality"), 1u) << label;
                const std::string note = std::string("interrupted by ") + name + " after " +
                                         stats["sim_num_insn"] + " instructions";
                EXPECT_NE(ReadFile(dir + "/simout.res").find("# note: " + note + "\n"),
                          std::string::npos)
                    << label;
                EXPECT_NE(r.err.find(note), std::string::npos) << label << ": " << r.err;
                std::vector<std::string> left;
                for (const auto& entry : std::filesystem::directory_iterator(dir))
                    if (entry.path().filename().string()[0] != '.')
                        left.push_back(entry.path().filename().string());
                EXPECT_EQ(left, std::vector<std::string>{"simout.res"}) << label;
            }
        }
    }
}

TEST(SimulatorFront, InstructionLimitStopsExactly) {
    for (const char* interpret : {"ZEMLO_SIM_INTERPRET=0", "ZEMLO_SIM_INTERPRET=1"}) {
        for (const char* limit : {"1", "12345", "3000000"}) {
            const std::string dir = MakeTempDirectory("limit");
            const ProcessResult r = RunProcess({Simulator("sim-narup"), "-redir:sim", "simout.res",
                                                "-max:inst", limit, Guest("spin")},
                                               dir, "/dev/null", 60, {interpret});
            ASSERT_FALSE(r.timedOut);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(ReadStatistics(dir + "/simout.res").at("sim_num_insn"), limit);
        }
    }
}

struct UsageRow {
    const char* name;
    std::vector<std::string> words;
    const char* message;
};

// Rows print as their names in test listings.
void PrintTo(const UsageRow& row, std::ostream* os) {
    *os << row.name;
}

class UsageError : public testing::TestWithParam<UsageRow> {};

// The message goes to standard error and, when the line names a statistics file, into it as
// the file's last line, where a user who opens it from the window sees it.
TEST_P(UsageError, ExitsWithStatusTwoAndSaysWhy) {
    const std::string dir = MakeTempDirectory(GetParam().name);
    std::vector<std::string> argv = {Simulator("sim-tolva")};
    argv.insert(argv.end(), GetParam().words.begin(), GetParam().words.end());
    const ProcessResult r = RunProcess(argv, dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("usage: sim-tolva.exe"), std::string::npos);
    const bool named = GetParam().words.size() > 1 && GetParam().words[0] == "-redir:sim";
    ASSERT_EQ(std::filesystem::exists(dir + "/simout.res"), named);
    if (named) {
        const std::string text = ReadFile(dir + "/simout.res");
        const std::string last = text.substr(text.rfind('\n', text.size() - 2) + 1);
        EXPECT_EQ(last.rfind("# error: ", 0), 0u) << text;
        EXPECT_NE(last.find(GetParam().message), std::string::npos) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, UsageError,
    testing::Values(
        UsageRow{"unknown_option",
                 {"-redir:sim", "simout.res", "-speed", "2", "p.ss"},
                 "unknown option '-speed'"},
        UsageRow{"history_zero", {"-redir:sim", "simout.res", "-history", "0", "p.ss"}, "'0'"},
        UsageRow{"history_too_deep", {"-history", "1025", "p.ss"}, "from 1 to 1024"},
        UsageRow{"history_no_digits", {"-history", "abc", "p.ss"}, "'abc'"},
        UsageRow{"lvpt_too_large",
                 {"-redir:sim", "simout.res", "-lvpt", "16777217", "p.ss"},
                 "from 1 to 16777216"},
        UsageRow{"lvpt_overflows", {"-lvpt", "99999999999999999999999", "p.ss"}, "from 1 to"},
        UsageRow{"missing_value", {"-redir:sim", "simout.res", "-history"}, "needs a value"},
        UsageRow{"malformed_limit", {"-max:inst", "1e6", "p.ss"}, "'1e6'"},
        UsageRow{"no_program", {"-memaddr", "1"}, "no program"}),
    [](const testing::TestParamInfo<UsageRow>& info) { return std::string(info.param.name); });

// -history and -lvpt take their leading integer, as the window's validation reads them.
TEST(SimulatorFront, HistoryAndTableSizeTakeTheirLeadingInteger) {
    const std::string dir = MakeTempDirectory("leading-integer");
    const ProcessResult r = RunProcess({Simulator(), "-redir:sim", "simout.res", "-history",
                                        "12abc", "-lvpt", "64k", Guest("trace_constant")},
                                       dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = ReadFile(dir + "/simout.res");
    EXPECT_NE(text.find("# option -history 12\n"), std::string::npos) << text;
    EXPECT_NE(text.find("# option -lvpt 64\n"), std::string::npos) << text;
}

TEST(SimulatorFront, UnwritableStatisticsFileFailsBeforeRunning) {
    const std::string dir = MakeTempDirectory("unwritable");
    const ProcessResult r = RunProcess({Simulator(), "-redir:sim", "/nonexistent/simout.res",
                                        "-max:inst", kBudget, Guest("stdio")},
                                       dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot create statistics file"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << "the program must not have run";
}

TEST(SimulatorFront, ProcSelfExeIsTheGuestProgram) {
    const std::string dir = MakeTempDirectory("self-exe");
    const ProcessResult r = RunProcess({Simulator(), "-max:inst", kBudget, Guest("self_exe")}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::filesystem::canonical(Guest("self_exe")).string() + "\n");
}

} // namespace
} // namespace simtest
