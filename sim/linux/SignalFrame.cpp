/*
 * Builds siginfo records, writes the signal frame when a handler is entered, and loads the
 * interrupted state back from it at rt_sigreturn. Every field goes through Put and Get at the
 * sigframe offsets, so the layout lives only in those constants. Both frame functions touch hart
 * only after guest memory has accepted or supplied the whole frame, so a failure leaves the state
 * as it was.
 */
#include "sim/linux/SignalFrame.h"

#include <cstring>

namespace sim {

namespace {

using namespace sigframe;

// memcpy lets a value of any width go to or come from any offset of a byte buffer without
// alignment or aliasing trouble.
template <typename T> void Put(uint8_t* frame, uint64_t offset, T value) {
    std::memcpy(frame + offset, &value, sizeof value);
}
template <typename T> T Get(const uint8_t* frame, uint64_t offset) {
    T value;
    std::memcpy(&value, frame + offset, sizeof value);
    return value;
}

} // namespace

int SignalInfo::Signal() const {
    return Get<int32_t>(bytes, kSiSigno);
}

// bytes starts zeroed, so si_errno and the rest of the union stay 0.
SignalInfo SignalInfo::Fault(int signal, int code, uint64_t address) {
    SignalInfo info;
    Put<int32_t>(info.bytes, kSiSigno, signal);
    Put<int32_t>(info.bytes, kSiCode, code);
    Put<uint64_t>(info.bytes, kSiAddr, address);
    return info;
}

// si_pid and si_uid occupy the same union bytes as si_addr, at offsets 16 and 20.
SignalInfo SignalInfo::Sent(int signal, int code, uint32_t pid, uint32_t uid) {
    SignalInfo info;
    Put<int32_t>(info.bytes, kSiSigno, signal);
    Put<int32_t>(info.bytes, kSiCode, code);
    Put<uint32_t>(info.bytes, kSiPid, pid);
    Put<uint32_t>(info.bytes, kSiUid, uid);
    return info;
}

bool WriteSignalFrame(GuestMemory& memory, Hart& hart, const FrameRequest& request) {
    // The frame sits below frameTop, rounded down to 16: a frameTop of 0x3ffff008 minus 1088 is
    // 0x3fffebc8, which becomes 0x3fffebc0.
    const uint64_t address = (request.frameTop - kSize) & ~uint64_t{15};
    uint8_t frame[kSize] = {};
    std::memcpy(frame, request.info.bytes, kSiginfoSize);
    // uc_flags and uc_link stay 0.
    Put<uint64_t>(frame, kUcStack + kStackSp, request.altStack.sp);
    Put<int32_t>(frame, kUcStack + kStackFlags, request.altStack.flags);
    Put<uint64_t>(frame, kUcStack + kStackSize, request.altStack.size);
    Put<uint64_t>(frame, kUcSigmask, request.savedMask);
    Put<uint64_t>(frame, kGregs, hart.pc);
    // __gregs[0] holds the pc, so x0 is not stored.
    for (int r = 1; r < 32; ++r)
        Put<uint64_t>(frame, kGregs + 8 * r, hart.x[r]);
    for (int r = 0; r < 32; ++r)
        Put<uint64_t>(frame, kFpregs + 8 * r, hart.f[r]);
    // frm sits above the five fflags bits, so frm 2 with fflags 1 gives 0x41.
    Put<uint32_t>(frame, kFcsr, hart.frm << 5 | hart.fflags);
    // The reserved word and the end header (END_MAGIC, END_HDR_SIZE) are both 0.
    if (!GuestMemory::Contains(address, kSize) || !memory.Write(address, frame, kSize))
        return false;
    // hart changes only now because the frame was built from the very pc and registers that these
    // lines overwrite.
    hart.pc = request.handler;
    hart.x[1] = request.trampoline;
    hart.x[2] = address;
    hart.x[10] = static_cast<uint64_t>(request.signal);
    hart.x[11] = address;
    hart.x[12] = address + kUcontext;
    return true;
}

bool ReadSignalFrame(const GuestMemory& memory, Hart& hart, FrameReturn& back) {
    uint8_t frame[kSize];
    // The frame is taken from the current sp, where a handler returning through the trampoline
    // leaves it. A nonzero reserved word rejects the frame before any field is used.
    if (!memory.Read(hart.x[2], frame, kSize) || Get<uint32_t>(frame, kExtReserved) != 0)
        return false;
    back.mask = Get<uint64_t>(frame, kUcSigmask);
    back.altStack.sp = Get<uint64_t>(frame, kUcStack + kStackSp);
    back.altStack.flags = Get<int32_t>(frame, kUcStack + kStackFlags);
    back.altStack.size = Get<uint64_t>(frame, kUcStack + kStackSize);
    // The pc comes from __gregs[0], so a handler that rewrote it resumes the program elsewhere; x0
    // is left as it is.
    hart.pc = Get<uint64_t>(frame, kGregs);
    for (int r = 1; r < 32; ++r)
        hart.x[r] = Get<uint64_t>(frame, kGregs + 8 * r);
    for (int r = 0; r < 32; ++r)
        hart.f[r] = Get<uint64_t>(frame, kFpregs + 8 * r);
    const uint32_t fcsr = Get<uint32_t>(frame, kFcsr);
    // The inverse of the packing in WriteSignalFrame: 0x41 gives fflags 1 and frm 2, and higher
    // bits are dropped.
    hart.fflags = fcsr & 0x1F;
    hart.frm = (fcsr >> 5) & 7;
    hart.reserved = false; // as a trap does, the return breaks an LR/SC pair
    return true;
}

} // namespace sim
