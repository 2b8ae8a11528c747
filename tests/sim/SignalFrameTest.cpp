// The signal frame against the riscv64 kernel's layout (struct rt_sigframe: a 128-byte siginfo,
// then struct ucontext, whose uc_mcontext lies at 176 after the 1024-bit room for the mask and
// holds 32 words of registers, 32 FP registers, fcsr, and the end of the extension list), and
// the signal state's checks of what a program asks for.
#include "sim/linux/SignalFrame.h"
#include "sim/linux/GuestSignals.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace sim {
namespace {

constexpr uint64_t kStackTop = 0x200000;
constexpr uint64_t kHandler = 0x11000;
constexpr uint64_t kTrampoline = 0x12000;

// The stack, the alternate stack and the data the tests use lie in [kLowest, kMappedEnd); above
// it nothing is mapped.
constexpr uint64_t kMappedEnd = 0x400000;

void MapTestMemory(GuestMemory& memory) {
    ASSERT_TRUE(memory.Map(GuestMemory::kLowest, kMappedEnd - GuestMemory::kLowest,
                           GuestMemory::kReadable | GuestMemory::kWritable, false));
}

template <typename T> T At(const GuestMemory& memory, uint64_t address) {
    T value;
    EXPECT_TRUE(memory.Read(address, &value, sizeof value));
    return value;
}

class SignalFrameTest : public testing::Test {
protected:
    SignalFrameTest() {
        MapTestMemory(memory);
        for (int r = 0; r < 32; ++r) {
            hart.x[r] = 0x1000 + r;
            hart.f[r] = 0xF000 + r;
        }
        hart.x[0] = 0;
        hart.x[2] = kStackTop - 8; // not 16-aligned: the frame is
        hart.pc = 0x10234;
        hart.frm = 3;
        hart.fflags = 0x11;
        request.signal = SIGUSR1;
        request.info = SignalInfo::Fault(SIGSEGV, 1, 0xdead0);
        request.handler = kHandler;
        request.frameTop = hart.x[2];
        request.savedMask = 0x8000000000000401ull;
        request.altStack = {0x300000, 0x4000, 0};
        request.trampoline = kTrampoline;
    }
    GuestMemory memory;
    Hart hart;
    FrameRequest request;
};

TEST_F(SignalFrameTest, FrameHoldsTheInterruptedStateWhereTheKernelPutsIt) {
    const Hart before = hart;
    ASSERT_TRUE(WriteSignalFrame(memory, hart, request));
    const uint64_t frame = hart.x[2];
    EXPECT_EQ(frame % 16, 0u);
    EXPECT_LE(frame + 1088, before.x[2]);
    EXPECT_GT(frame + 1088 + 16, before.x[2]);
    // The handler's registers: pc, return through the trampoline, a0..a2.
    EXPECT_EQ(hart.pc, kHandler);
    EXPECT_EQ(hart.x[1], kTrampoline);
    EXPECT_EQ(hart.x[10], uint64_t{SIGUSR1});
    EXPECT_EQ(hart.x[11], frame);
    EXPECT_EQ(hart.x[12], frame + 128);
    // siginfo
    EXPECT_EQ(At<int32_t>(memory, frame + 0), SIGSEGV);
    EXPECT_EQ(At<int32_t>(memory, frame + 8), 1);
    EXPECT_EQ(At<uint64_t>(memory, frame + 16), 0xdead0u);
    // ucontext: uc_flags, uc_link, uc_stack {ss_sp, ss_flags, ss_size}, uc_sigmask
    const uint64_t uc = frame + 128;
    EXPECT_EQ(At<uint64_t>(memory, uc + 0), 0u);
    EXPECT_EQ(At<uint64_t>(memory, uc + 8), 0u);
    EXPECT_EQ(At<uint64_t>(memory, uc + 16), 0x300000u);
    EXPECT_EQ(At<int32_t>(memory, uc + 24), 0);
    EXPECT_EQ(At<uint64_t>(memory, uc + 32), 0x4000u);
    EXPECT_EQ(At<uint64_t>(memory, uc + 40), request.savedMask);
    // uc_mcontext: __gregs[0] the pc, __gregs[n] xn; the FP registers; fcsr; the end header.
    const uint64_t mc = uc + 176;
    EXPECT_EQ(At<uint64_t>(memory, mc), before.pc);
    for (int r = 1; r < 32; ++r)
        EXPECT_EQ(At<uint64_t>(memory, mc + 8 * r), before.x[r]) << "x" << r;
    for (int r = 0; r < 32; ++r)
        EXPECT_EQ(At<uint64_t>(memory, mc + 256 + 8 * r), before.f[r]) << "f" << r;
    EXPECT_EQ(At<uint32_t>(memory, mc + 512), 3u << 5 | 0x11);
    EXPECT_EQ(At<uint64_t>(memory, mc + 256 + 520), 0u); // END_MAGIC, END_HDR_SIZE
    EXPECT_EQ(sigframe::kSize, 1088u);
}

TEST_F(SignalFrameTest, SigreturnLoadsWhatTheHandlerLeftInTheFrame) {
    const Hart before = hart;
    ASSERT_TRUE(WriteSignalFrame(memory, hart, request));
    const uint64_t mc = hart.x[2] + 128 + 176;
    memory.Store<uint64_t>(mc, before.pc + 4);        // step over the instruction
    memory.Store<uint64_t>(mc + 8 * 10, 42);          // a0
    memory.Store<uint64_t>(mc + 256 + 8 * 10, 0x77);  // fa0
    memory.Store<uint32_t>(mc + 512, 1u << 5 | 0x04); // fcsr
    hart.x[5] = 999;                                  // the handler's own use of t0
    FrameReturn back;
    ASSERT_TRUE(ReadSignalFrame(memory, hart, back));
    EXPECT_EQ(hart.pc, before.pc + 4);
    EXPECT_EQ(hart.x[10], 42u);
    EXPECT_EQ(hart.f[10], 0x77u);
    EXPECT_EQ(hart.x[5], before.x[5]);
    EXPECT_EQ(hart.x[2], before.x[2]);
    EXPECT_EQ(hart.frm, 1u);
    EXPECT_EQ(hart.fflags, 0x04u);
    EXPECT_EQ(back.mask, request.savedMask);
    EXPECT_EQ(back.altStack.sp, 0x300000u);
    EXPECT_EQ(back.altStack.size, 0x4000u);
}

TEST_F(SignalFrameTest, UnusableFramesAreRefusedAndLeaveTheHartAlone) {
    ASSERT_TRUE(WriteSignalFrame(memory, hart, request));
    const uint64_t frame = hart.x[2];
    memory.Store<uint32_t>(frame + 128 + 176 + 256 + 516, 1); // the reserved word
    Hart handler = hart;
    FrameReturn back;
    EXPECT_FALSE(ReadSignalFrame(memory, handler, back));
    EXPECT_EQ(handler.pc, hart.pc);
    handler.x[2] = 0x100; // below the lowest guest address
    EXPECT_FALSE(ReadSignalFrame(memory, handler, back));

    Hart overflowing = hart;
    request.frameTop = GuestMemory::kLowest + 512; // no room below it
    EXPECT_FALSE(WriteSignalFrame(memory, overflowing, request));
    request.frameTop = kMappedEnd + 0x10000; // a stack pointer into unmapped memory
    EXPECT_FALSE(WriteSignalFrame(memory, overflowing, request));
    EXPECT_EQ(overflowing.pc, hart.pc);
    EXPECT_EQ(overflowing.x[2], hart.x[2]);
}

class GuestSignalsTest : public testing::Test {
protected:
    static constexpr uint64_t kData = 0x20000;
    GuestSignalsTest() { MapTestMemory(memory); }
    int64_t Sigaction(uint64_t signal, uint64_t handler, uint64_t flags, uint64_t mask,
                      uint64_t setSize = 8) {
        const uint64_t action[3] = {handler, flags, mask};
        memory.Write(kData, action, sizeof action);
        return signals.Sigaction(signal, kData, kData + 64, setSize);
    }
    GuestMemory memory;
    int trampolines = 0;
    GuestSignals signals{memory, [this] {
                             ++trampolines;
                             return kTrampoline;
                         }};
};

TEST_F(GuestSignalsTest, SigactionChecksAsLinuxDoesAndAnswersTheOldAction) {
    EXPECT_EQ(Sigaction(SIGKILL, kHandler, 0, 0), -EINVAL);
    EXPECT_EQ(Sigaction(SIGSTOP, 1, 0, 0), -EINVAL);
    EXPECT_EQ(Sigaction(0, kHandler, 0, 0), -EINVAL);
    EXPECT_EQ(Sigaction(65, kHandler, 0, 0), -EINVAL);
    EXPECT_EQ(Sigaction(SIGUSR1, kHandler, 0, 0, 16), -EINVAL);
    EXPECT_EQ(trampolines, 0);
    // The mask a handler runs with never holds SIGKILL and SIGSTOP.
    const uint64_t everything = ~uint64_t{0};
    EXPECT_EQ(Sigaction(SIGUSR1, kHandler, SA_SIGINFO, everything), 0);
    EXPECT_EQ(trampolines, 1);
    EXPECT_EQ(Sigaction(SIGUSR1, 1, 0, 0), 0);
    EXPECT_EQ(At<uint64_t>(memory, kData + 64), kHandler);
    EXPECT_EQ(At<uint64_t>(memory, kData + 72), uint64_t{SA_SIGINFO});
    EXPECT_EQ(At<uint64_t>(memory, kData + 80),
              everything & ~(uint64_t{1} << (SIGKILL - 1)) & ~(uint64_t{1} << (SIGSTOP - 1)));
    EXPECT_EQ(Sigaction(SIGUSR2, kHandler, 0, 0), 0);
    EXPECT_EQ(trampolines, 1); // placed once
}

// execve: handlers are the old image's code, so they go; what is ignored and what is blocked
// stay, and the trampoline is placed again in the new image.
TEST_F(GuestSignalsTest, ANewImageForgetsHandlersButKeepsIgnoredAndBlockedSignals) {
    ASSERT_EQ(Sigaction(SIGUSR1, kHandler, 0, 0), 0);
    ASSERT_EQ(Sigaction(SIGUSR2, 1, 0, 0), 0);
    const uint64_t usr1 = uint64_t{1} << (SIGUSR1 - 1);
    memory.Write(kData, &usr1, 8);
    ASSERT_EQ(signals.Sigprocmask(SIG_BLOCK, kData, 0, 8), 0);
    signals.ResetForNewImage();
    EXPECT_EQ(signals.Blocked(), usr1);
    ASSERT_EQ(Sigaction(SIGUSR1, 0, 0, 0), 0);
    EXPECT_EQ(At<uint64_t>(memory, kData + 64), 0u); // SIG_DFL
    ASSERT_EQ(Sigaction(SIGUSR2, 0, 0, 0), 0);
    EXPECT_EQ(At<uint64_t>(memory, kData + 64), 1u); // SIG_IGN
    ASSERT_EQ(Sigaction(SIGUSR1, kHandler, 0, 0), 0);
    EXPECT_EQ(trampolines, 2);
}

TEST_F(GuestSignalsTest, SigprocmaskNeverBlocksKillOrStop) {
    const uint64_t everything = ~uint64_t{0};
    memory.Write(kData, &everything, 8);
    EXPECT_EQ(signals.Sigprocmask(SIG_SETMASK, kData, 0, 4), -EINVAL);
    EXPECT_EQ(signals.Sigprocmask(7, kData, 0, 8), -EINVAL);
    EXPECT_EQ(signals.Sigprocmask(SIG_BLOCK, kData, 0, 8), 0);
    EXPECT_EQ(signals.Blocked(),
              everything & ~(uint64_t{1} << (SIGKILL - 1)) & ~(uint64_t{1} << (SIGSTOP - 1)));
    EXPECT_EQ(signals.Sigprocmask(SIG_UNBLOCK, kData, kData + 8, 8), 0);
    EXPECT_EQ(signals.Blocked(), 0u);
    EXPECT_NE(At<uint64_t>(memory, kData + 8), 0u); // the mask before the call
}

// A fault's handler runs only when the program has one and does not block the signal;
// otherwise the fault ends the program, as Linux forces it.
TEST_F(GuestSignalsTest, FaultsReachOnlyAnUnblockedHandler) {
    Hart hart;
    hart.pc = 0x10100;
    hart.x[2] = kStackTop;
    const GuestFault fault{SIGSEGV, SEGV_MAPERR, 0x8};
    EXPECT_FALSE(signals.TakeFault(hart, fault)); // SIG_DFL
    ASSERT_EQ(Sigaction(SIGSEGV, 1, 0, 0), 0);
    EXPECT_FALSE(signals.TakeFault(hart, fault)); // SIG_IGN
    ASSERT_EQ(Sigaction(SIGSEGV, kHandler, SA_SIGINFO, 0), 0);
    const uint64_t segv = uint64_t{1} << (SIGSEGV - 1);
    memory.Write(kData, &segv, 8);
    ASSERT_EQ(signals.Sigprocmask(SIG_BLOCK, kData, 0, 8), 0);
    EXPECT_FALSE(signals.TakeFault(hart, fault));
    EXPECT_EQ(hart.pc, 0x10100u);
    ASSERT_EQ(signals.Sigprocmask(SIG_UNBLOCK, kData, 0, 8), 0);
    ASSERT_TRUE(signals.TakeFault(hart, fault));
    EXPECT_EQ(hart.pc, kHandler);
    EXPECT_EQ(At<uint64_t>(memory, hart.x[11] + 16), 0x8u);           // si_addr
    EXPECT_EQ(At<uint64_t>(memory, hart.x[12] + 176), 0x10100u);      // the faulting pc
    EXPECT_EQ(signals.Blocked(), segv);                               // while the handler runs
    EXPECT_EQ(signals.Return(hart).kind, SyscallOutcome::Kind::Jump); // rt_sigreturn
    EXPECT_EQ(hart.pc, 0x10100u);
    EXPECT_EQ(hart.x[2], kStackTop);
    EXPECT_EQ(signals.Blocked(), 0u);
}

} // namespace
} // namespace sim
