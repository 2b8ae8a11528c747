// System calls as LinuxSystem dispatches them: calls it does not carry out, the calls that end
// the program, and the calls that change executable memory, which it reports to whoever keeps
// decoded copies of the code.
#include "sim/linux/LinuxSystem.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <sched.h>
#include <sys/mman.h>
#include <vector>

namespace sim {
namespace {

// The pc each call is made at; a fatal outcome's message quotes it as 0x10078.
constexpr uint64_t kPc = 0x10078;

class LinuxSystemTest : public testing::Test {
protected:
    // Follows the RISC-V Linux convention: the call's number in x17 and its arguments from x10 on,
    // so the result comes back in x10, which the tests read after each call. The pc is set first
    // so that every message names kPc.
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
    // Maps one private anonymous page with the given protection (descriptor ~0, that is -1) and
    // returns the address left in x10, checked to lie inside guest memory.
    uint64_t MapAnonymous(uint64_t prot) {
        const SyscallOutcome outcome =
            Call(SystemCall::mmap,
                 {0, GuestMemory::kPageSize, prot, MAP_PRIVATE | MAP_ANONYMOUS, ~uint64_t{0}, 0});
        EXPECT_EQ(outcome.kind, SyscallOutcome::Kind::Continue);
        EXPECT_TRUE(GuestMemory::Contains(hart.x[10], GuestMemory::kPageSize)) << hart.x[10];
        return hart.x[10];
    }

    // Members are built in declaration order, so memory exists before space and system are built
    // from it, and codeChanges is set to zero before system's callback can add to it.
    GuestMemory memory;
    AddressSpace space{memory};
    int codeChanges = 0;
    // Each report of changed executable memory adds one to codeChanges.
    LinuxSystem system{memory, space, [this] { ++codeChanges; }, "/guest/program"};
    Hart hart;
};

TEST_F(LinuxSystemTest, CallsNotCarriedOutAreFatalAndNamedWhenTheNumberHasAName) {
    struct Row {
        uint64_t number;
        const char* message;
    };
    // Named numbers, an unnamed one, and a number whose low 32 bits alone would be read's (63):
    // 2^32 + 63 = 4294967359 is refused whole, so the dispatcher looks at all 64 bits.
    const Row rows[] = {
        {198, "unknown system call 198 (socket) at pc 0x10078"},
        {281, "unknown system call 281 (execveat) at pc 0x10078"},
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

// A clone that would make a thread, or share what a copied process cannot, is refused before
// anything forks.
TEST_F(LinuxSystemTest, CloneOfAThreadIsRefusedAndSaysSo) {
    // The flag set a thread library passes to make a thread.
    const uint64_t thread = CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD |
                            CLONE_SYSVSEM | CLONE_SETTLS | CLONE_PARENT_SETTID |
                            CLONE_CHILD_CLEARTID;
    // Sharing the address space or the descriptor table with a child is refused as well as a
    // thread.
    for (uint64_t flags : {thread, uint64_t{CLONE_VM | SIGCHLD}, uint64_t{CLONE_FILES | SIGCHLD}}) {
        const SyscallOutcome outcome = Call(SystemCall::clone, {flags, 0x7000000, 0, 0, 0});
        EXPECT_EQ(outcome.kind, SyscallOutcome::Kind::Fatal) << flags;
        EXPECT_EQ(outcome.message.rfind("unsupported system call clone with flags ", 0), 0u)
            << outcome.message;
    }
    // Only the flags are passed; the thread case's message says why it was refused.
    EXPECT_NE(Call(SystemCall::clone, {thread}).message.find("a new thread"), std::string::npos);
}

// The guest's close-on-exec flag, which decides what a program it executes keeps, is the
// guest's own: set by the call that made the descriptor, read and changed through fcntl.
TEST_F(LinuxSystemTest, CloseOnExecFollowsTheCallsThatSetIt) {
    // A page to receive the pipe's two 32-bit descriptors; the read end is the first.
    const uint64_t fds = MapAnonymous(PROT_READ | PROT_WRITE);
    ASSERT_EQ(Call(SystemCall::pipe2, {fds, O_CLOEXEC}).kind, SyscallOutcome::Kind::Continue);
    ASSERT_EQ(hart.x[10], 0u);
    const uint64_t end = memory.Load<int32_t>(fds);
    const auto flagsOf = [&](uint64_t fd) {
        Call(SystemCall::fcntl, {fd, F_GETFD});
        return static_cast<int64_t>(hart.x[10]);
    };
    EXPECT_EQ(flagsOf(end), FD_CLOEXEC);
    Call(SystemCall::dup3, {end, 40, 0});
    EXPECT_EQ(flagsOf(40), 0);
    Call(SystemCall::dup3, {end, 41, O_CLOEXEC});
    EXPECT_EQ(flagsOf(41), FD_CLOEXEC);
    Call(SystemCall::fcntl, {41, F_SETFD, 0});
    EXPECT_EQ(flagsOf(41), 0);
    // F_DUPFD takes the lowest free descriptor at or above 50, here 50 itself; the next one below
    // lands above it and carries the flag.
    Call(SystemCall::fcntl, {end, F_DUPFD, 50});
    EXPECT_EQ(hart.x[10], 50u);
    EXPECT_EQ(flagsOf(50), 0);
    Call(SystemCall::fcntl, {end, F_DUPFD_CLOEXEC, 50});
    EXPECT_EQ(flagsOf(hart.x[10]), FD_CLOEXEC);
    // A descriptor never opened gives -EBADF.
    EXPECT_EQ(flagsOf(77), -EBADF);

    // Of the pipe's end and its copies, only 40, 41 (its flag cleared) and 50 lack close-on-exec,
    // so only they are kept.
    system.Files().CloseAllOnExec();
    std::vector<int> kept;
    for (const auto& [guest, host] : system.Files().KeptOnExec())
        kept.push_back(guest);
    EXPECT_EQ(kept, (std::vector<int>{40, 41, 50}));

    // Flags other than close-on-exec give -EINVAL; address 8 is unmapped, so pipe2 cannot store
    // there and gives -EFAULT.
    Call(SystemCall::dup3, {40, 42, O_NONBLOCK});
    EXPECT_EQ(static_cast<int64_t>(hart.x[10]), -EINVAL);
    Call(SystemCall::pipe2, {fds, O_APPEND});
    EXPECT_EQ(static_cast<int64_t>(hart.x[10]), -EINVAL);
    Call(SystemCall::pipe2, {8, 0});
    EXPECT_EQ(static_cast<int64_t>(hart.x[10]), -EFAULT);
}

TEST_F(LinuxSystemTest, ExitAndExitGroupEndTheProgramWithTheLowByteOfTheirStatus) {
    for (SystemCall call : {SystemCall::exit, SystemCall::exit_group}) {
        // 0x1234 keeps only its low byte, 0x34.
        const SyscallOutcome outcome = Call(call, {0x1234});
        EXPECT_EQ(outcome.kind, SyscallOutcome::Kind::Exit) << NumberOf(call);
        EXPECT_EQ(outcome.status, 0x34) << NumberOf(call);
    }
}

TEST_F(LinuxSystemTest, CallsThatMayChangeTheCodeReportItAndOthersDoNot) {
    // Mapping a page executable is one report.
    const uint64_t code = MapAnonymous(PROT_READ | PROT_EXEC);
    EXPECT_EQ(codeChanges, 1) << "an executable mapping";
    EXPECT_TRUE(memory.IsExecutable(code));

    const uint64_t data = MapAnonymous(PROT_READ | PROT_WRITE);
    Call(SystemCall::munmap, {data, GuestMemory::kPageSize});
    // brk(0) only asks for the current break.
    Call(SystemCall::brk, {0});
    EXPECT_EQ(codeChanges, 1) << "data mapped and unmapped, the break asked for";

    // Each mprotect that takes execution away or gives it back is reported.
    Call(SystemCall::mprotect, {code, GuestMemory::kPageSize, PROT_READ | PROT_WRITE});
    EXPECT_EQ(codeChanges, 2) << "code made writable";
    EXPECT_FALSE(memory.IsExecutable(code));
    Call(SystemCall::mprotect, {code, GuestMemory::kPageSize, PROT_READ | PROT_EXEC});
    EXPECT_EQ(codeChanges, 3) << "code made executable again";

    Call(SystemCall::riscv_flush_icache, {code, code + GuestMemory::kPageSize, 0});
    EXPECT_EQ(codeChanges, 4) << "an instruction cache flush";

    // Unmapping executable memory is reported too, as the fifth change.
    Call(SystemCall::munmap, {code, GuestMemory::kPageSize});
    EXPECT_EQ(hart.x[10], 0u);
    EXPECT_EQ(codeChanges, 5) << "code unmapped";
}

} // namespace
} // namespace sim
