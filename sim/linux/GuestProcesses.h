// The guest's child processes: clone in the shapes the C library uses for fork, vfork and
// posix_spawn, the waits for a child, and pipe2, which is how a parent talks to one. The
// simulator forks itself and the child goes on simulating the child's image with a copy of the
// guest's memory: guest pids are host pids, and a guest child is a host child. Threads (clone
// with CLONE_THREAD, or with CLONE_VM without CLONE_VFORK) are not run.
#pragma once

#include "sim/isa/Hart.h"
#include "sim/linux/FileTable.h"
#include "sim/linux/GuestMemory.h"
#include "sim/linux/SystemCallHandler.h"

#include <cstdint>

namespace sim {

// clone's arguments in riscv64's order (the kernel's CLONE_BACKWARDS).
struct CloneRequest {
    uint64_t flags = 0;
    uint64_t stack = 0; // the child's stack pointer; 0: the parent's
    uint64_t parentTid = 0;
    uint64_t tls = 0;
    uint64_t childTid = 0;
};

class GuestProcesses {
public:
    GuestProcesses(GuestMemory& memory, FileTable& files) : memory_(memory), files_(files) {}

    // In the parent: the child's pid, or -errno. In the child the call itself chooses where the
    // program goes on (outcome Jump: a0 = 0, on the stack clone gave). A thread is a Fatal
    // outcome with a message that says so.
    int64_t Clone(Hart& hart, const CloneRequest& request, SyscallOutcome& outcome);
    int64_t Wait4(uint64_t pid, uint64_t status, uint64_t options, uint64_t usage);
    int64_t Waitid(uint64_t idType, uint64_t id, uint64_t info, uint64_t options, uint64_t usage);
    int64_t Pipe2(uint64_t fds, uint64_t flags);

private:
    int64_t Fork(Hart& hart, const CloneRequest& request, SyscallOutcome& outcome);
    int64_t AwaitVforkChild(int pid, int reportFd, bool spawned);

    GuestMemory& memory_;
    FileTable& files_;
};

} // namespace sim
