#include "sim/linux/GuestProcesses.h"

#include "sim/isa/HexText.h"
#include "sim/linux/ForkedChild.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sim {

namespace {

// What a fork-shaped clone may ask for: the exit signal, and the memory and thread-id
// arrangements of fork, vfork and posix_spawn. Anything else shares what a copy cannot share.
constexpr uint64_t kForkFlags = CSIGNAL | CLONE_VM | CLONE_VFORK | CLONE_SETTLS |
                                CLONE_PARENT_SETTID | CLONE_CHILD_SETTID | CLONE_CHILD_CLEARTID;

std::string Unsupported(const CloneRequest& request, const Hart& hart) {
    const bool thread = (request.flags & CLONE_THREAD) ||
                        ((request.flags & CLONE_VM) && !(request.flags & CLONE_VFORK));
    return std::string("unsupported system call clone with flags ") + HexText(request.flags) +
           (thread ? " (a new thread: programs with threads cannot be run)"
                   : " (it shares what a copied process cannot share)") +
           " at pc " + HexText(hart.pc);
}

// struct rusage and siginfo_t have one layout on riscv64 and x86-64 (asm-generic, 64-bit).
bool WriteUsage(GuestMemory& memory, uint64_t address, const struct rusage& usage) {
    return address == 0 || memory.Write(address, &usage, sizeof usage);
}

} // namespace

int64_t GuestProcesses::Clone(Hart& hart, const CloneRequest& request, SyscallOutcome& outcome) {
    const bool shared = request.flags & CLONE_VM;
    if ((request.flags & ~kForkFlags) || (shared && !(request.flags & CLONE_VFORK))) {
        outcome.kind = SyscallOutcome::Kind::Fatal;
        outcome.message = Unsupported(request, hart);
        return 0;
    }
    return Fork(hart, request, outcome);
}

int64_t GuestProcesses::Fork(Hart& hart, const CloneRequest& request, SyscallOutcome& outcome) {
    const bool vfork = request.flags & CLONE_VFORK;
    int report[2] = {-1, -1};
    if (vfork && pipe2(report, O_CLOEXEC) < 0)
        return -errno;
    // Output the simulator buffered would otherwise be written by both processes.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        const int error = errno;
        if (vfork) {
            close(report[0]);
            close(report[1]);
        }
        return -error;
    }
    if (pid == 0) {
        if (vfork)
            close(report[0]);
        forkedchild::Become(report[1]);
        if (request.flags & CLONE_CHILD_SETTID) {
            const int32_t tid = getpid();
            memory_.Write(request.childTid, &tid, sizeof tid);
        }
        // CLONE_CHILD_CLEARTID asks for the word to be cleared when the child's thread ends,
        // for threads of the same memory that wait on it: a copied process has none.
        if (request.flags & CLONE_SETTLS)
            hart.x[4] = request.tls;
        if (request.stack)
            hart.x[2] = request.stack;
        hart.x[10] = 0;
        hart.pc += 4;
        outcome.kind = SyscallOutcome::Kind::Jump;
        return 0;
    }
    if (request.flags & CLONE_PARENT_SETTID) {
        const int32_t tid = pid;
        memory_.Write(request.parentTid, &tid, sizeof tid);
    }
    if (!vfork)
        return pid;
    close(report[1]);
    // posix_spawn's child runs on a stack of its own; vfork's goes on with the parent's.
    const bool spawned = request.stack != 0 && request.stack != hart.x[2];
    return AwaitVforkChild(pid, report[0], spawned);
}

// The vfork parent sleeps until the child has executed a program or exited. A spawned child
// tells its parent of a failed exec through the memory they share under Linux, which a copy
// does not share; the simulator carries the errno instead, as the clone's error, which is how
// the C library's posix_spawn reads a child that could not be created. That child exits at
// once and is collected here, as the C library would collect it.
int64_t GuestProcesses::AwaitVforkChild(int pid, int reportFd, bool spawned) {
    int last = 0, word = 0;
    for (;;) {
        const ssize_t n = read(reportFd, &word, sizeof word);
        if (n == sizeof word) {
            last = word;
            continue;
        }
        // A signal that ends the run reaches the child too, which then exits.
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    close(reportFd);
    if (!spawned || last <= 0)
        return pid;
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return -last;
}

int64_t GuestProcesses::Wait4(uint64_t pid, uint64_t status, uint64_t options, uint64_t usage) {
    int hostStatus = 0;
    struct rusage hostUsage = {};
    const pid_t done = wait4(static_cast<pid_t>(pid), status ? &hostStatus : nullptr,
                             static_cast<int>(options), usage ? &hostUsage : nullptr);
    if (done < 0)
        return -errno;
    if (done > 0 && status && !memory_.Write(status, &hostStatus, sizeof hostStatus))
        return -EFAULT;
    if (done > 0 && !WriteUsage(memory_, usage, hostUsage))
        return -EFAULT;
    return done;
}

int64_t GuestProcesses::Waitid(uint64_t idType, uint64_t id, uint64_t info, uint64_t options,
                               uint64_t usage) {
    if (idType == P_PIDFD) {
        const int host = files_.Host(static_cast<int>(id));
        if (host < 0)
            return -EBADF;
        id = static_cast<uint64_t>(host);
    }
    siginfo_t hostInfo = {};
    struct rusage hostUsage = {};
    const long done = syscall(SYS_waitid, static_cast<int>(idType), static_cast<pid_t>(id),
                              info ? &hostInfo : nullptr, static_cast<int>(options),
                              usage ? &hostUsage : nullptr);
    if (done < 0)
        return -errno;
    static_assert(sizeof hostInfo == 128, "siginfo_t as riscv64 lays it out");
    if (info && !memory_.Write(info, &hostInfo, sizeof hostInfo))
        return -EFAULT;
    return WriteUsage(memory_, usage, hostUsage) ? 0 : -EFAULT;
}

int64_t GuestProcesses::Pipe2(uint64_t fds, uint64_t flags) {
    if (flags & ~static_cast<uint64_t>(O_CLOEXEC | O_NONBLOCK | O_DIRECT))
        return -EINVAL;
    if (!GuestMemory::Contains(fds, 2 * sizeof(int32_t)))
        return -EFAULT;
    int host[2];
    if (pipe2(host, O_CLOEXEC | static_cast<int>(flags & (O_NONBLOCK | O_DIRECT))) < 0)
        return -errno;
    const bool closeOnExec = flags & O_CLOEXEC;
    const int32_t guest[2] = {files_.Add(host[0], 0, closeOnExec),
                              files_.Add(host[1], 0, closeOnExec)};
    if (guest[0] < 0 || guest[1] < 0) {
        if (guest[0] >= 0)
            files_.Close(guest[0]);
        if (guest[1] >= 0)
            files_.Close(guest[1]);
        return -EMFILE;
    }
    memory_.Write(fds, guest, sizeof guest);
    return 0;
}

} // namespace sim
