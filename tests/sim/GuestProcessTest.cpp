// Guest programs that make child processes and execute programs, run by the three simulators
// with both engines and compared with qemu-riscv64 and with the same source built for the host.
#include "tests/sim/ProcessRunner.h"
#include "tests/sim/SimulatorPaths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sys/stat.h>
#include <thread>

namespace simtest {
namespace {

// "{self}" in a row's arguments: the processes program itself, for a child to execute.
const std::string kSelf = "{self}";

// Without binfmt_misc, a program under qemu-riscv64 cannot execute a RISC-V program itself:
// it executes this script, which runs the program under qemu.
std::string QemuWrapper(const std::string& dir, const std::string& program) {
    const std::string path =
        dir + "/.wrapped-" + std::filesystem::path(program).filename().string();
    std::ofstream(path) << "#!/bin/sh\nexec " << kQemu << " " << program << " \"$@\"\n";
    chmod(path.c_str(), 0755);
    return path;
}

std::vector<std::string> Command(std::vector<std::string> head,
                                 const std::vector<std::string>& args, const std::string& self) {
    for (const std::string& a : args)
        head.push_back(a == kSelf ? self : a);
    return head;
}

// The statistics files a run left: the one the simulator was asked for, and no other.
std::vector<std::string> FilesLeft(const std::string& dir) {
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename().string()[0] != '.')
            left.push_back(entry.path().filename().string());
    return left;
}

struct ProcessRow {
    const char* name;
    std::vector<std::string> args; // to the processes program
    bool qemu;                     // qemu-riscv64 behaves as Linux does here
    bool native;                   // the host build is the reference
};

void PrintTo(const ProcessRow& row, std::ostream* os) {
    *os << row.name;
}

class ChildProcesses : public testing::TestWithParam<ProcessRow> {};

// The three simulators, each with the translating engine and with the interpreter alone, give
// the same output and status, the one statistics file (a child writes none) and the output of
// qemu-riscv64 and of the native build.
TEST_P(ChildProcesses, SameOutputAndStatusAsQemuAndNative) {
    const ProcessRow& row = GetParam();
    ProcessResult first;
    bool haveFirst = false;
    for (const char* simulator : {"sim-tolva", "sim-narup", "sim-zemlo"}) {
        for (const char* interpreted : {"0", "1"}) {
            const std::string label =
                std::string(simulator) + (interpreted[0] == '1' ? ", interpreter" : "");
            const std::string dir = MakeTempDirectory(std::string(row.name) + "-sim");
            const ProcessResult run = RunProcess(
                Command({Simulator(simulator), "-redir:sim", "stats.res", "-max:inst", kBudget,
                         Guest("processes")},
                        row.args, Guest("processes")),
                dir, "/dev/null", 120, {std::string("ZEMLO_SIM_INTERPRET=") + interpreted});
            ASSERT_FALSE(run.timedOut) << label;
            EXPECT_EQ(FilesLeft(dir), std::vector<std::string>{"stats.res"}) << label;
            const std::string stats = ReadFile(dir + "/stats.res");
            EXPECT_EQ(stats.find("sim_num_insn"), stats.rfind("sim_num_insn")) << label;
            EXPECT_GT(std::stoull(ReadStatistics(dir + "/stats.res").at("sim_num_insn")), 1000u);
            if (haveFirst) {
                EXPECT_EQ(run.status, first.status) << label;
                EXPECT_EQ(run.out, first.out) << label;
                EXPECT_EQ(run.err, first.err) << label;
            }
            first = run;
            haveFirst = true;
        }
    }
    EXPECT_EQ(first.err, "");
    EXPECT_NE(first.out, "");

    if (row.qemu && !kQemu.empty()) {
        const std::string dir = MakeTempDirectory(std::string(row.name) + "-qemu");
        const ProcessResult qemu = RunProcess(
            Command({kQemu, Guest("processes")}, row.args, QemuWrapper(dir, Guest("processes"))),
            dir);
        EXPECT_EQ(first.status, qemu.status);
        EXPECT_EQ(first.out, qemu.out);
        EXPECT_EQ(first.err, qemu.err);
    }
    if (row.native) {
        const std::string dir = MakeTempDirectory(std::string(row.name) + "-native");
        const ProcessResult native = RunProcess(
            Command({Guest("processes.native")}, row.args, Guest("processes.native")), dir);
        EXPECT_EQ(first.status, native.status);
        EXPECT_EQ(first.out, native.out);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ChildProcesses,
    testing::Values(ProcessRow{"fork_and_wait_statuses", {"fork"}, true, true},
                    ProcessRow{"pipe_between_parent_and_child", {"pipe"}, true, true},
                    ProcessRow{"system_and_popen", {"shell"}, true, true},
                    ProcessRow{"posix_spawn", {"spawn"}, true, true},
                    // qemu-riscv64 runs a vfork child on memory of its own and so leaves a
                    // missing program to the child's exit status; Linux's posix_spawn says so.
                    ProcessRow{"posix_spawn_of_a_missing_program", {"spawn_missing"}, false, true},
                    ProcessRow{"vfork", {"vfork"}, true, true},
                    ProcessRow{"children_that_execute_programs", {"exec", kSelf}, true, true}),
    [](const testing::TestParamInfo<ProcessRow>& info) { return std::string(info.param.name); });

uint64_t Count(const std::string& statsPath) {
    return std::stoull(ReadStatistics(statsPath).at("sim_num_insn"));
}

// The started process executes a RISC-V program: the run goes on in the new image, the
// statistics file names the switch and the instructions before it, and the count is those
// plus the new program's own (which, with the same arguments and environment, are those of a
// run of it alone).
TEST(ProgramExecution, TheStartedProcessIsMeasuredOnInTheProgramItExecutes) {
    for (const char* interpreted : {"0", "1"}) {
        SCOPED_TRACE(interpreted[0] == '1' ? "interpreter" : "translating engine");
        const std::vector<std::string> env = {std::string("ZEMLO_SIM_INTERPRET=") + interpreted};
        const std::string alone = MakeTempDirectory("exec-alone");
        const ProcessResult direct = RunProcess(
            {Simulator("sim-narup"), "-redir:sim", "stats.res", Guest("exit_status"), "exit"},
            alone, "/dev/null", 60, env);
        ASSERT_EQ(direct.status, 57) << direct.err;

        const std::string dir = MakeTempDirectory("exec-self");
        const ProcessResult r = RunProcess({Simulator("sim-narup"), "-redir:sim", "stats.res",
                                            Guest("exec_self"), Guest("exit_status"), "exit"},
                                           dir, "/dev/null", 60, env);
        EXPECT_EQ(r.status, 57) << r.err;
        EXPECT_EQ(r.out, "executing exit\natexit handler ran\n");
        EXPECT_EQ(r.err, "");
        const std::string text = ReadFile(dir + "/stats.res");
        std::smatch note;
        ASSERT_TRUE(std::regex_search(
            text, note,
            std::regex("# note: the program executed '" + Guest("exit_status") +
                       "' after ([0-9]+) instructions; the statistics count on in the new "
                       "program\n")))
            << text;
        const uint64_t before = std::stoull(note[1]);
        EXPECT_GT(before, 1000u);
        EXPECT_EQ(Count(dir + "/stats.res"), before + Count(alone + "/stats.res"));
    }
}

struct ExecRow {
    const char* name;
    std::vector<std::string> args; // to exec_self
    int status;
    const char* out;
    const char* note; // in the statistics file, or null for none
};

void PrintTo(const ExecRow& row, std::ostream* os) {
    *os << row.name;
}

class StartedProcessExecutes : public testing::TestWithParam<ExecRow> {};

// A host program the started process executes runs to its end and its status is the run's;
// an execve that fails returns its error and the program goes on.
TEST_P(StartedProcessExecutes, AsQemuDoes) {
    const ExecRow& row = GetParam();
    const std::string dir = MakeTempDirectory(row.name);
    std::vector<std::string> argv = {Simulator("sim-tolva"), "-redir:sim", "stats.res",
                                     Guest("exec_self")};
    argv.insert(argv.end(), row.args.begin(), row.args.end());
    const ProcessResult r = RunProcess(argv, dir);
    EXPECT_EQ(r.status, row.status) << r.err;
    EXPECT_EQ(r.out, row.out);
    const std::string text = ReadFile(dir + "/stats.res");
    EXPECT_GT(Count(dir + "/stats.res"), 1000u);
    EXPECT_EQ(text.find("the program executed") == std::string::npos, row.note == nullptr) << text;
    if (row.note) {
        EXPECT_NE(text.find(row.note), std::string::npos) << text;
    }
    if (!kQemu.empty()) {
        std::vector<std::string> qemuArgv = {kQemu, Guest("exec_self")};
        qemuArgv.insert(qemuArgv.end(), row.args.begin(), row.args.end());
        const ProcessResult qemu = RunProcess(qemuArgv, MakeTempDirectory(row.name));
        EXPECT_EQ(r.status, qemu.status);
        EXPECT_EQ(r.out, qemu.out);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, StartedProcessExecutes,
    testing::Values(
        ExecRow{"a_shell",
                {"/bin/sh", "-c", "echo in the shell; exit 3"},
                3,
                "executing -c\nin the shell\n",
                "the program executed the host program '/bin/sh' after "},
        ExecRow{"a_shell_that_kills_itself",
                {"/bin/sh", "-c", "kill -TERM $$"},
                128 + SIGTERM,
                "executing -c\n",
                "the program executed the host program '/bin/sh' after "},
        ExecRow{"a_missing_program",
                {"/nonexistent/program"},
                126,
                "executing it\nexecv: No such file or directory\n",
                nullptr},
        ExecRow{"a_directory", {"/"}, 126, "executing it\nexecv: Permission denied\n", nullptr},
        ExecRow{"a_file_that_is_not_a_program",
                {"/etc/passwd"},
                126,
                "executing it\nexecv: Permission denied\n",
                nullptr}),
    [](const testing::TestParamInfo<ExecRow>& info) { return std::string(info.param.name); });

bool Exists(int pid) {
    return kill(pid, 0) == 0 || errno != ESRCH;
}

// A SIGINT from the terminal reaches the whole process group: the parent keeps its statistics
// as any interrupted run does, the child ends as the guest's child would, and writes nothing.
TEST(ChildProcessesInterrupted, TheParentKeepsItsStatisticsAndTheChildEnds) {
    for (const char* interpreted : {"0", "1"}) {
        SCOPED_TRACE(interpreted[0] == '1' ? "interpreter" : "translating engine");
        const std::string dir = MakeTempDirectory("interrupted-children");
        const ProcessResult r = RunProcess(
            {Simulator("sim-zemlo"), "-redir:sim", "stats.res", Guest("processes"), "interrupted"},
            dir, "/dev/null", 60, {std::string("ZEMLO_SIM_INTERPRET=") + interpreted}, SIGINT, 700,
            true);
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.status, 128 + SIGINT) << r.err;
        EXPECT_NE(ReadFile(dir + "/stats.res").find("# note: interrupted by SIGINT after "),
                  std::string::npos);
        EXPECT_EQ(FilesLeft(dir), std::vector<std::string>{"stats.res"});
        int child = 0;
        ASSERT_EQ(std::sscanf(r.out.c_str(), "child %d", &child), 1) << r.out;
        for (int tries = 0; tries < 200 && Exists(child); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(Exists(child));
        if (Exists(child))
            kill(child, SIGKILL);
    }
}

} // namespace
} // namespace simtest
