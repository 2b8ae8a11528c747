// System calls as LinuxSystem dispatches them: calls it does not carry out, the calls that end
// the program, and the calls that change executable memory, which it reports to whoever keeps
// decoded copies of the code.
#include "sim/linux/LinuxSystem.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <sys/mman.h>

namespace sim {
namespace {

constexpr uint64_t kPc = 0x10078;

class LinuxSystemTest : public testing::Test {
protected:
    SyscallOutcome Call(uint64_t number, std::initializer_list<uint64_t> args = {}) {
        hart.pc = kPc;
        hart.x[17] = number;
        int i = 10;
        for (uint64_t arg : args)
            hart.x[i++] = arg;
        return system.Call(hart);
    }
    SyscallOutcome Call(SystemCall call, std::initializer_list<uint64_t> args = {}) {
        return Call(NumberOf(call), args);
    }
    uint64_t MapAnonymous(uint64_t prot) {
        const SyscallOutcome outcome =
            Call(SystemCall::mmap,
                 {0, GuestMemory::kPageSize, prot, MAP_PRIVATE | MAP_ANONYMOUS, ~uint64_t{0}, 0});
        EXPECT_EQ(outcome.kind, SyscallOutcome::Kind::Continue);
        EXPECT_TRUE(GuestMemory::Contains(hart.x[10], GuestMemory::kPageSize)) << hart.x[10];
        return hart.x[10];
    }

    GuestMemory memory;
    AddressSpace space{memory};
    int codeChanges = 0;
    LinuxSystem system{memory, space, [this] { ++codeChanges; }, "/guest/program"};
    Hart hart;
};

TEST_F(LinuxSystemTest, CallsNotCarriedOutAreFatalAndNamedWhenTheNumberHasAName) {
    struct Row {
        uint64_t number;
        const char* message;
    };
    const Row rows[] = {
        {220, "unknown system call 220 (clone) at pc 0x10078"},
        {435, "unknown system call 435 (clone3) at pc 0x10078"},
        {999, "unknown system call 999 at pc 0x10078"},
        // read's number in the low 32 bits: not read.
        {(uint64_t{1} << 32) + 63, "unknown system call 4294967359 at pc 0x10078"},
    };
    for (const Row& row : rows) {
        const SyscallOutcome outcome = Call(row.number);
        EXPECT_EQ(outcome.kind, SyscallOutcome::Kind::Fatal) << row.number;
        EXPECT_EQ(outcome.message, row.message);
    }
}

TEST_F(LinuxSystemTest, ExitAndExitGroupEndTheProgramWithTheLowByteOfTheirStatus) {
    for (SystemCall call : {SystemCall::exit, SystemCall::exit_group}) {
        const SyscallOutcome outcome = Call(call, {0x1234});
        EXPECT_EQ(outcome.kind, SyscallOutcome::Kind::Exit) << NumberOf(call);
        EXPECT_EQ(outcome.status, 0x34) << NumberOf(call);
    }
}

TEST_F(LinuxSystemTest, CallsThatMayChangeTheCodeReportItAndOthersDoNot) {
    const uint64_t code = MapAnonymous(PROT_READ | PROT_EXEC);
    EXPECT_EQ(codeChanges, 1) << "an executable mapping";
    EXPECT_TRUE(memory.IsExecutable(code));

    const uint64_t data = MapAnonymous(PROT_READ | PROT_WRITE);
    Call(SystemCall::munmap, {data, GuestMemory::kPageSize});
    Call(SystemCall::brk, {0});
    EXPECT_EQ(codeChanges, 1) << "data mapped and unmapped, the break asked for";

    Call(SystemCall::mprotect, {code, GuestMemory::kPageSize, PROT_READ | PROT_WRITE});
    EXPECT_EQ(codeChanges, 2) << "code made writable";
    EXPECT_FALSE(memory.IsExecutable(code));
    Call(SystemCall::mprotect, {code, GuestMemory::kPageSize, PROT_READ | PROT_EXEC});
    EXPECT_EQ(codeChanges, 3) << "code made executable again";

    Call(SystemCall::riscv_flush_icache, {code, code + GuestMemory::kPageSize, 0});
    EXPECT_EQ(codeChanges, 4) << "an instruction cache flush";

    Call(SystemCall::munmap, {code, GuestMemory::kPageSize});
    EXPECT_EQ(hart.x[10], 0u);
    EXPECT_EQ(codeChanges, 5) << "code unmapped";
}

} // namespace
} // namespace sim
