// The Linux system calls of a riscv64 user program, carried out on the host. Guest memory is
// checked before the host touches it (a bad pointer is EFAULT, as under Linux), guest
// structures are converted field by field where riscv64 lays them out differently from the
// host, and guest descriptors go through the FileTable.
#pragma once

#include "sim/linux/AddressSpace.h"
#include "sim/linux/FileTable.h"
#include "sim/linux/GuestMemory.h"
#include "sim/linux/GuestProcesses.h"
#include "sim/linux/GuestSignals.h"
#include "sim/linux/ProgramExecution.h"
#include "sim/linux/SystemCallHandler.h"
#include "sim/linux/SystemCallTable.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace sim {

struct SyscallArgs {
    uint64_t a[6];
};

class LinuxSystem : public SystemCallHandler {
public:
    // Called when the program may have changed the code it runs: it mapped, unmapped or
    // reprotected executable memory, or asked for the instruction cache to be flushed. Whoever
    // keeps decoded or translated copies of guest code, above this layer, forgets them.
    using ExecutableMemoryChanged = std::function<void()>;

    // executablePath: what /proc/self/exe answers (the guest program's absolute path).
    LinuxSystem(GuestMemory& memory, AddressSpace& space,
                ExecutableMemoryChanged executableMemoryChanged, std::string executablePath);

    FileTable& Files() { return files_; }
    // The files the program asked for and did not get, with why, oldest first: a program that
    // then gives up says so only on its own output, and a user who opens the statistics file
    // wants to see the missing input named there too.
    const std::vector<std::string>& FailedOpens() const { return failedOpens_; }
    GuestSignals& Signals() { return signals_; }
    // The programs the process executed (execve), for the statistics file's notes.
    const std::vector<std::string>& ProgramSwitches() const { return execution_.Switches(); }
    SyscallOutcome Call(Hart& hart) override;
    bool TakeFault(Hart& hart, const GuestFault& fault) override;
    SyscallOutcome TakeSignals(Hart& hart) override;

private:
    using Handler = int64_t (LinuxSystem::*)(const SyscallArgs&);
    struct Entry {
        SystemCall call;
        Handler handler;
    };
    static const Entry* Find(uint64_t number);

    int HostFd(uint64_t guestFd) const { return files_.Host(static_cast<int>(guestFd)); }
    int HostDirFd(uint64_t guestFd) const;
    bool GuestPath(uint64_t address, std::string& path) const;

    template <typename Transfer> int64_t TransferBuffer(const SyscallArgs& a, Transfer transfer);
    template <typename Transfer> int64_t TransferVector(const SyscallArgs& a, Transfer transfer);
    int64_t Read(const SyscallArgs& a);
    int64_t Write(const SyscallArgs& a);
    int64_t Pread(const SyscallArgs& a);
    int64_t Pwrite(const SyscallArgs& a);
    int64_t Readv(const SyscallArgs& a);
    int64_t Writev(const SyscallArgs& a);
    int64_t Openat(const SyscallArgs& a);
    int64_t Close(const SyscallArgs& a);
    int64_t Lseek(const SyscallArgs& a);
    int64_t Newfstatat(const SyscallArgs& a);
    int64_t Fstat(const SyscallArgs& a);
    int64_t Unlinkat(const SyscallArgs& a);
    int64_t Mkdirat(const SyscallArgs& a);
    int64_t Renameat(const SyscallArgs& a);
    int64_t Renameat2(const SyscallArgs& a);
    int64_t Faccessat(const SyscallArgs& a);
    int64_t Faccessat2(const SyscallArgs& a);
    int64_t Readlinkat(const SyscallArgs& a);
    int64_t Getcwd(const SyscallArgs& a);
    int64_t Chdir(const SyscallArgs& a);
    int64_t Dup(const SyscallArgs& a);
    int64_t Dup3(const SyscallArgs& a);
    int64_t Fcntl(const SyscallArgs& a);
    int64_t Ioctl(const SyscallArgs& a);
    int64_t Ftruncate(const SyscallArgs& a);
    int64_t Fsync(const SyscallArgs& a);
    int64_t Getdents64(const SyscallArgs& a);
    int64_t Brk(const SyscallArgs& a);
    int64_t Mmap(const SyscallArgs& a);
    int64_t Munmap(const SyscallArgs& a);
    int64_t Mremap(const SyscallArgs& a);
    int64_t Mprotect(const SyscallArgs& a);
    int64_t Madvise(const SyscallArgs& a);
    int64_t FlushIcache(const SyscallArgs& a);
    int64_t ClockGettime(const SyscallArgs& a);
    int64_t ClockGetres(const SyscallArgs& a);
    int64_t Gettimeofday(const SyscallArgs& a);
    int64_t Nanosleep(const SyscallArgs& a);
    int64_t ClockNanosleep(const SyscallArgs& a);
    int64_t WriteTimeLeft(uint64_t address, const timespec& left);
    int64_t Uname(const SyscallArgs& a);
    int64_t Getrandom(const SyscallArgs& a);
    int64_t Prlimit64(const SyscallArgs& a);
    int64_t Getrlimit(const SyscallArgs& a);
    int64_t Getrusage(const SyscallArgs& a);
    int64_t Times(const SyscallArgs& a);
    int64_t Sysinfo(const SyscallArgs& a);
    int64_t RtSigaction(const SyscallArgs& a);
    int64_t RtSigprocmask(const SyscallArgs& a);
    int64_t RtSigpending(const SyscallArgs& a);
    int64_t RtSigsuspend(const SyscallArgs& a);
    int64_t RtSigtimedwait(const SyscallArgs& a);
    int64_t Sigaltstack(const SyscallArgs& a);
    int64_t Setitimer(const SyscallArgs& a);
    int64_t Getitimer(const SyscallArgs& a);
    int64_t Ppoll(const SyscallArgs& a);
    int64_t Kill(const SyscallArgs& a);
    int64_t Tkill(const SyscallArgs& a);
    int64_t Tgkill(const SyscallArgs& a);
    uint64_t PlaceSigreturnTrampoline();
    int64_t SetTidAddress(const SyscallArgs& a);
    int64_t Futex(const SyscallArgs& a);
    int64_t Getpid(const SyscallArgs& a);
    int64_t Getppid(const SyscallArgs& a);
    int64_t Getuid(const SyscallArgs& a);
    int64_t Geteuid(const SyscallArgs& a);
    int64_t Getgid(const SyscallArgs& a);
    int64_t Getegid(const SyscallArgs& a);
    int64_t Zero(const SyscallArgs& a);
    int64_t NotImplemented(const SyscallArgs& a);
    int64_t Clone(const SyscallArgs& a);
    int64_t Execve(const SyscallArgs& a);
    int64_t Wait4(const SyscallArgs& a);
    int64_t Waitid(const SyscallArgs& a);
    int64_t Pipe2(const SyscallArgs& a);

    static const Entry kTable[];

    GuestMemory& memory_;
    AddressSpace& space_;
    ExecutableMemoryChanged executableMemoryChanged_;
    FileTable files_;
    std::string executablePath_;
    std::vector<std::string> failedOpens_;
    GuestSignals signals_;
    // The hart of the call in progress, for the calls that read or set its registers; a call
    // that chooses where the program goes on, or ends it, says so in special_.
    Hart* hart_ = nullptr;
    SyscallOutcome special_;
    GuestProcesses processes_;
    ProgramExecution execution_;
};

} // namespace sim
