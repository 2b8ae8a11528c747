// The guest's stack, faults and memory as Linux gives them: each program runs under
// qemu-riscv64 and under the three simulators with both engines, with the same stack limit
// (no smaller than 8 MiB: qemu never gives less, where Linux and the simulators do);
// all must print the same and end with the same status, and a simulator's statistics file
// says which signal ended the program.
#include "tests/sim/ProcessRunner.h"
#include "tests/sim/SimulatorPaths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace simtest {
namespace {

struct MemoryRow {
    const char* name;
    const char* program;
    std::vector<std::string> args;
    int stackKiB;    // the stack limit the simulator (and qemu) run with
    int status;      // 139: the program ends by SIGSEGV
    int hostGiB = 0; // memory the host must be able to give, else the row is skipped
};

void PrintTo(const MemoryRow& row, std::ostream* os) {
    *os << row.name;
}

// argv run under a shell that sets the stack limit first, as a user's ulimit -s does.
std::vector<std::string> WithStackLimit(int kib, const std::vector<std::string>& argv) {
    std::vector<std::string> wrapped = {
        "/bin/sh", "-c", "ulimit -s " + std::to_string(kib) + " && exec \"$@\"", "sh"};
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    return wrapped;
}

// RAM and swap together, in GiB; what the host's overcommit heuristic lets one mapping have.
uint64_t HostMemoryGiB() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    uint64_t kib = 0, total = 0;
    std::string unit;
    while (meminfo >> key >> kib >> unit)
        if (key == "MemTotal:" || key == "SwapTotal:")
            total += kib;
    return total >> 20;
}

bool OvercommitIsStrict() {
    std::ifstream mode("/proc/sys/vm/overcommit_memory");
    int value = 0;
    return mode >> value && value == 2;
}

class GuestMemoryProcess : public testing::TestWithParam<MemoryRow> {};

TEST_P(GuestMemoryProcess, SameOutputAndStatusAsQemuInEverySimulatorAndEngine) {
    const MemoryRow& row = GetParam();
    if (row.hostGiB &&
        (HostMemoryGiB() < static_cast<uint64_t>(row.hostGiB) || OvercommitIsStrict()))
        GTEST_SKIP() << "the host cannot give " << row.hostGiB << " GiB to one process";
    if (kQemu.empty())
        GTEST_SKIP() << "qemu-riscv64 is not installed";
    std::vector<std::string> program = {kGuestDir + "/" + row.program};
    program.insert(program.end(), row.args.begin(), row.args.end());

    std::vector<std::string> qemuArgv = {kQemu};
    qemuArgv.insert(qemuArgv.end(), program.begin(), program.end());
    const ProcessResult qemu = RunProcess(WithStackLimit(row.stackKiB, qemuArgv),
                                          MakeTempDirectory(std::string(row.name) + "-qemu"));
    ASSERT_FALSE(qemu.timedOut);
    EXPECT_EQ(qemu.status, row.status) << qemu.err;
    EXPECT_FALSE(qemu.out.empty());

    for (const char* simulator : {"sim-tolva", "sim-narup", "sim-zemlo"}) {
        std::map<std::string, std::string> counts[2];
        for (int interpreted = 0; interpreted < 2; ++interpreted) {
            SCOPED_TRACE(std::string(simulator) + (interpreted ? " interpreter" : " translated"));
            const std::string dir = MakeTempDirectory(std::string(row.name) + "-" + simulator);
            std::vector<std::string> argv = {kSimDir + "/" + simulator + ".exe", "-redir:sim",
                                             dir + "/stats.res", "-max:inst", "2000000000"};
            argv.insert(argv.end(), program.begin(), program.end());
            const ProcessResult sim =
                RunProcess(WithStackLimit(row.stackKiB, argv), dir, "/dev/null", 120,
                           {std::string("ZEMLO_SIM_INTERPRET=") + (interpreted ? "1" : "0")});
            ASSERT_FALSE(sim.timedOut);
            EXPECT_FALSE(sim.killedBySignal) << "the simulator itself must not crash: " << sim.err;
            EXPECT_EQ(sim.status, qemu.status) << sim.err;
            EXPECT_EQ(sim.out, qemu.out);
            const std::string text = ReadFile(dir + "/stats.res");
            const std::string note =
                "# note: program terminated by signal 11 (Segmentation fault): ";
            EXPECT_EQ(text.find(note) != std::string::npos, row.status == 139) << text;
            const auto stats = ReadStatistics(dir + "/stats.res");
            for (const char* name : {"sim_num_insn", "sim_num_loads", "sim_num_stores"})
                counts[interpreted][name] = stats.count(name) ? stats.at(name) : "-";
        }
        EXPECT_EQ(counts[0], counts[1]) << simulator << ": the engines retire the same";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, GuestMemoryProcess,
    testing::Values(
        MemoryRow{"endless_recursion", "stack_overflow", {}, 8192, 139},
        MemoryRow{"overflow_caught_on_an_alternate_stack", "stack_overflow", {"catch"}, 8192, 0},
        MemoryRow{"write_through_null", "null_write", {}, 8192, 139},
        MemoryRow{"read_through_null", "null_write", {"read"}, 8192, 139},
        MemoryRow{"stack_within_its_limit", "stack_depth", {"8000"}, 8192, 0},
        MemoryRow{"stack_just_past_its_limit", "stack_depth", {"8200"}, 8192, 139},
        MemoryRow{"larger_stack_limit", "stack_depth", {"12000"}, 16384, 0},
        MemoryRow{"request_beyond_the_address_space", "big_memory", {"0"}, 8192, 0},
        MemoryRow{"six_gibibytes_of_malloc_and_brk", "big_memory", {"6"}, 8192, 0, 8}),
    [](const testing::TestParamInfo<MemoryRow>& info) { return std::string(info.param.name); });

} // namespace
} // namespace simtest
