/*
 * Answers the riscv64 program's Linux system calls on the host. Call reads the number from x17 and
 * six arguments from x10..x15, finds the handler in kTable and writes its result, a value or a
 * negative errno, back to a0. Descriptors are translated through files_, guest buffers are checked
 * against GuestMemory and used in place through Host, and guest structures are built in riscv64's
 * layouts. Signal calls go to signals_, process calls to processes_ and execution_. A handler that
 * must leave the call another way sets special_, which Call returns instead of writing a0; every
 * result written to a0 then passes through signals_.AfterCall.
 */
#include "sim/linux/LinuxSystem.h"

#include "sim/isa/HexText.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysinfo.h>
#include <sys/times.h>
#include <sys/uio.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

namespace sim {

namespace {

// HostDirFd accepts this as a full 64-bit value or in the low 32 bits of the register.
constexpr int64_t kGuestAtFdcwd = -100;
// A single transfer is capped so that a guest cannot make the host allocate without bound.
constexpr uint64_t kMaxTransfer = 1 << 30;

// Host calls answer -1 and set errno, while the guest wants the negative errno as the result
// itself: -1 with ENOENT becomes -2.
int64_t Result(int64_t hostResult) {
    return hostResult < 0 ? -errno : hostResult;
}

// struct stat as riscv64 Linux lays it out (asm-generic): 128 bytes.
struct GuestStat {
    // The kernel's order: the four 32-bit fields pack into two words, and the pad fields keep size
    // and blocks 8-byte aligned, which the static_assert below holds to 128 bytes.
    uint64_t dev, ino;
    uint32_t mode, nlink, uid, gid;
    uint64_t rdev, pad1;
    int64_t size;
    int32_t blksize, pad2;
    int64_t blocks;
    int64_t atime, atimeNsec, mtime, mtimeNsec, ctime, ctimeNsec;
    uint32_t unused4, unused5;
};
static_assert(sizeof(GuestStat) == 128);

// Copied field by field because the host's struct stat has another order and widths; nlink and
// blksize are narrowed to the guest's 32 bits.
GuestStat ToGuest(const struct stat& s) {
    GuestStat g{};
    g.dev = s.st_dev;
    g.ino = s.st_ino;
    g.mode = s.st_mode;
    g.nlink = static_cast<uint32_t>(s.st_nlink);
    g.uid = s.st_uid;
    g.gid = s.st_gid;
    g.rdev = s.st_rdev;
    g.size = s.st_size;
    g.blksize = static_cast<int32_t>(s.st_blksize);
    g.blocks = s.st_blocks;
    g.atime = s.st_atim.tv_sec;
    g.atimeNsec = s.st_atim.tv_nsec;
    g.mtime = s.st_mtim.tv_sec;
    g.mtimeNsec = s.st_mtim.tv_nsec;
    g.ctime = s.st_ctim.tv_sec;
    g.ctimeNsec = s.st_ctim.tv_nsec;
    return g;
}

// Two 64-bit words, which also fits the guest's struct timeval (see Gettimeofday).
struct GuestTimespec {
    int64_t sec, nsec;
};

// How many failed opens are kept for the statistics file.
constexpr size_t kFailedOpensKept = 8;
// The open flags the guest may pass; riscv64 and x86-64 share the asm-generic values.
constexpr int kOpenFlags = O_ACCMODE | O_CREAT | O_EXCL | O_NOCTTY | O_TRUNC | O_APPEND |
                           O_NONBLOCK | O_DSYNC | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_SYNC |
                           O_PATH | O_TMPFILE | O_LARGEFILE;

} // namespace

// signals_ gets a callback rather than an address, so the trampoline page is mapped only when
// signals_ asks for it.
LinuxSystem::LinuxSystem(GuestMemory& memory, AddressSpace& space,
                         ExecutableMemoryChanged executableMemoryChanged,
                         std::string executablePath)
    : memory_(memory), space_(space), executableMemoryChanged_(std::move(executableMemoryChanged)),
      executablePath_(std::move(executablePath)),
      signals_(memory, [this] { return PlaceSigreturnTrampoline(); }), processes_(memory_, files_),
      execution_(memory_, space_, files_, executableMemoryChanged_, executablePath_) {}

// The page the kernel's vDSO would be: the trampoline handlers return through, mapped when the
// program installs its first handler.
uint64_t LinuxSystem::PlaceSigreturnTrampoline() {
    // Mapped writable first so that the trampoline's bytes can be written in; a 0 from Map or a
    // failed write gives signals_ no trampoline.
    const uint64_t page =
        space_.Map(GuestMemory::kPageSize, GuestMemory::kReadable | GuestMemory::kWritable);
    if (page == 0 || !memory_.Write(page, sigframe::kTrampoline, sizeof sigframe::kTrampoline))
        return 0;
    // Read and execute only, as the vDSO is: the program cannot overwrite it.
    memory_.Protect(page, GuestMemory::kPageSize,
                    GuestMemory::kReadable | GuestMemory::kExecutable);
    // The engine learns of the new executable page before any handler can return through it.
    executableMemoryChanged_();
    return page;
}

SyscallOutcome LinuxSystem::Call(Hart& hart) {
    // The riscv64 convention: the number in a7 (x17), the arguments in a0..a5 (x10..x15).
    const uint64_t number = hart.x[17];
    SyscallArgs args;
    for (int i = 0; i < 6; ++i)
        args.a[i] = hart.x[10 + i];
    SyscallOutcome outcome;
    // exit and exit_group: with one thread they are the same.
    if (number == NumberOf(SystemCall::exit) || number == NumberOf(SystemCall::exit_group)) {
        outcome.kind = SyscallOutcome::Kind::Exit;
        // Only the low 8 bits of the status survive, as a parent's wait sees them: exit(256) ends
        // with status 0.
        outcome.status = static_cast<int>(args.a[0] & 0xFF);
        return outcome;
    }
    // rt_sigreturn replaces the whole register state, so it skips the table, the write to a0 and
    // AfterCall.
    if (number == NumberOf(SystemCall::rt_sigreturn))
        return signals_.Return(hart);
    const Entry* entry = Find(number);
    if (!entry) {
        const char* name = SystemCallName(number);
        outcome.kind = SyscallOutcome::Kind::Fatal;
        outcome.message = "unknown system call " + std::to_string(number) +
                          (name ? std::string(" (") + name + ")" : std::string()) + " at pc " +
                          HexText(hart.pc);
        return outcome;
    }
    // Handlers that need the registers (Sigaltstack, Clone, Execve) reach them through hart_,
    // which is set just before each handler runs.
    hart_ = &hart;
    const int64_t value = (this->*(entry->handler))(args);
    // When a handler set special_, its return value is dropped, a0 is left as the outcome made it
    // and no signal is delivered; special_ is reset so the next call starts from Continue.
    if (special_.kind != SyscallOutcome::Kind::Continue) {
        outcome = std::move(special_);
        special_ = SyscallOutcome{};
        return outcome;
    }
    // The result goes into a0 before AfterCall, which reads it there to tell an interrupted call
    // (-EINTR) and may restart it.
    hart.x[10] = static_cast<uint64_t>(value);
    return signals_.AfterCall(hart, number, args.a[0]);
}

bool LinuxSystem::TakeFault(Hart& hart, const GuestFault& fault) {
    return signals_.TakeFault(hart, fault);
}

SyscallOutcome LinuxSystem::TakeSignals(Hart& hart) {
    return signals_.Deliver(hart);
}

int LinuxSystem::HostDirFd(uint64_t guestFd) const {
    // Accepts -100 sign-extended to 64 bits or only in the low 32 bits, such as
    // 0x00000000ffffff9c.
    if (static_cast<int64_t>(guestFd) == kGuestAtFdcwd ||
        static_cast<int32_t>(guestFd) == kGuestAtFdcwd)
        return AT_FDCWD;
    const int host = HostFd(guestFd);
    return host < 0 ? -2 : host; // -2: no such descriptor; never AT_FDCWD by accident
}

bool LinuxSystem::GuestPath(uint64_t address, std::string& path) const {
    // Every path-taking call turns a false here into -EFAULT.
    return memory_.ReadString(address, path, PATH_MAX);
}

// The four plain transfers share their checks: a0 the guest descriptor, a1 the guest buffer,
// a2 its size (capped), a3 the offset of the positioned ones.
template <typename Transfer>
int64_t LinuxSystem::TransferBuffer(const SyscallArgs& a, Transfer transfer) {
    const int fd = HostFd(a.a[0]);
    if (fd < 0)
        return -EBADF;
    // The size is capped before the range check, so a request of 2 GiB moves at most 1 GiB and
    // answers that short count; a zero size passes even with an invalid buffer.
    const uint64_t size = std::min(a.a[2], kMaxTransfer);
    if (!GuestMemory::Contains(a.a[1], size) && size)
        return -EFAULT;
    // Host gives a host pointer into guest memory, so the host call reads or writes the guest's
    // bytes directly.
    return Result(transfer(fd, memory_.Host(a.a[1]), size));
}

int64_t LinuxSystem::Read(const SyscallArgs& a) {
    return TransferBuffer(a,
                          [](int fd, void* buffer, size_t size) { return read(fd, buffer, size); });
}

int64_t LinuxSystem::Write(const SyscallArgs& a) {
    return TransferBuffer(
        a, [](int fd, void* buffer, size_t size) { return write(fd, buffer, size); });
}

int64_t LinuxSystem::Pread(const SyscallArgs& a) {
    // The 64-bit offset becomes off_t unchanged, so a negative one reaches pread and fails there.
    const off_t offset = static_cast<off_t>(a.a[3]);
    return TransferBuffer(
        a, [offset](int fd, void* buffer, size_t size) { return pread(fd, buffer, size, offset); });
}

int64_t LinuxSystem::Pwrite(const SyscallArgs& a) {
    const off_t offset = static_cast<off_t>(a.a[3]);
    return TransferBuffer(a, [offset](int fd, void* buffer, size_t size) {
        return pwrite(fd, buffer, size, offset);
    });
}

namespace {
// Reads a guest iovec array into host iovecs pointing into guest memory; false: EFAULT.
bool HostIovecs(const GuestMemory& memory, uint64_t address, uint64_t count,
                std::vector<iovec>& out) {
    if (count > IOV_MAX)
        return false;
    for (uint64_t i = 0; i < count; ++i) {
        // Each guest iovec is 16 bytes: the base, then the length.
        uint64_t entry[2];
        if (!memory.Read(address + 16 * i, entry, sizeof entry))
            return false;
        // Zero-length entries skip the range check, so their base may be any value.
        if (entry[1] && !GuestMemory::Contains(entry[0], entry[1]))
            return false;
        out.push_back({memory.Host(entry[0]), entry[1]});
    }
    return true;
}
} // namespace

// readv and writev share their checks: a0 the guest descriptor, a1 the guest iovec array, a2
// its length.
template <typename Transfer>
int64_t LinuxSystem::TransferVector(const SyscallArgs& a, Transfer transfer) {
    const int fd = HostFd(a.a[0]);
    if (fd < 0)
        return -EBADF;
    std::vector<iovec> iov;
    // Checked before HostIovecs so that too large a count answers EINVAL, as Linux does, rather
    // than the EFAULT a false from HostIovecs becomes.
    if (a.a[2] > IOV_MAX)
        return -EINVAL;
    if (!HostIovecs(memory_, a.a[1], a.a[2], iov))
        return -EFAULT;
    // The count fits an int because of the IOV_MAX check.
    return Result(transfer(fd, iov.data(), static_cast<int>(iov.size())));
}

int64_t LinuxSystem::Readv(const SyscallArgs& a) {
    return TransferVector(a, [](int fd, const iovec* iov, int n) { return readv(fd, iov, n); });
}

int64_t LinuxSystem::Writev(const SyscallArgs& a) {
    return TransferVector(a, [](int fd, const iovec* iov, int n) { return writev(fd, iov, n); });
}

int64_t LinuxSystem::Openat(const SyscallArgs& a) {
    std::string path;
    if (!GuestPath(a.a[1], path))
        return -EFAULT;
    const int dir = HostDirFd(a.a[0]);
    // Unknown flag bits are dropped and the host descriptor is always close-on-exec; the guest's
    // own close-on-exec is kept in files_, which ExecuteOnHost consults through KeptOnExec.
    const int flags = (static_cast<int>(a.a[2]) & kOpenFlags) | O_CLOEXEC;
    int fd;
    // Opening /proc/self/exe on the host would open the simulator, so the guest's executable path
    // is opened instead; dir is not used then.
    if (path == "/proc/self/exe")
        fd = open(executablePath_.c_str(), flags);
    else
        fd = openat(dir, path.c_str(), flags, static_cast<mode_t>(a.a[3]));
    if (fd < 0) {
        // errno is saved at once because building the message below may change it.
        const int error = errno;
        // Kept bounded: a program may probe many names (a search path) before it finds one.
        if (failedOpens_.size() < kFailedOpensKept)
            failedOpens_.push_back("'" + path + "': " + std::strerror(error));
        return -error;
    }
    // The 0 is the lowest guest number acceptable, the same argument F_DUPFD's lower bound goes
    // into in Fcntl; a full table answers EMFILE.
    const int guest = files_.Add(fd, 0, (a.a[2] & O_CLOEXEC) != 0);
    return guest < 0 ? -EMFILE : guest;
}

int64_t LinuxSystem::Close(const SyscallArgs& a) {
    // -EBADF when files_ has nothing under that number.
    return files_.Close(static_cast<int>(a.a[0])) ? 0 : -EBADF;
}

int64_t LinuxSystem::Lseek(const SyscallArgs& a) {
    const int fd = HostFd(a.a[0]);
    if (fd < 0)
        return -EBADF;
    // whence passes through unchanged: SEEK_SET, SEEK_CUR and SEEK_END have the same values on
    // both.
    return Result(lseek(fd, static_cast<off_t>(a.a[1]), static_cast<int>(a.a[2])));
}

int64_t LinuxSystem::Newfstatat(const SyscallArgs& a) {
    std::string path;
    if (!GuestPath(a.a[1], path))
        return -EFAULT;
    // Only flags that mean something to a stat are passed on; their values are the same on both.
    const int flags =
        static_cast<int>(a.a[3]) & (AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT);
    int dir = HostDirFd(a.a[0]);
    // An empty path is valid only with AT_EMPTY_PATH, where it names dir itself, as an fstat of
    // that descriptor.
    if (path.empty() && !(flags & AT_EMPTY_PATH))
        return -ENOENT;
    struct stat s;
    if (fstatat(dir, path.c_str(), &s, flags) < 0)
        return -errno;
    const GuestStat g = ToGuest(s);
    // The guest's buffer is written only after the host call succeeds, so a failing stat leaves it
    // untouched.
    return memory_.Write(a.a[2], &g, sizeof g) ? 0 : -EFAULT;
}

int64_t LinuxSystem::Fstat(const SyscallArgs& a) {
    const int fd = HostFd(a.a[0]);
    if (fd < 0)
        return -EBADF;
    struct stat s;
    if (fstat(fd, &s) < 0)
        return -errno;
    const GuestStat g = ToGuest(s);
    return memory_.Write(a.a[1], &g, sizeof g) ? 0 : -EFAULT;
}

int64_t LinuxSystem::Unlinkat(const SyscallArgs& a) {
    std::string path;
    if (!GuestPath(a.a[1], path))
        return -EFAULT;
    return Result(
        unlinkat(HostDirFd(a.a[0]), path.c_str(), static_cast<int>(a.a[2]) & AT_REMOVEDIR));
}

int64_t LinuxSystem::Mkdirat(const SyscallArgs& a) {
    std::string path;
    if (!GuestPath(a.a[1], path))
        return -EFAULT;
    return Result(mkdirat(HostDirFd(a.a[0]), path.c_str(), static_cast<mode_t>(a.a[2])));
}

int64_t LinuxSystem::Renameat(const SyscallArgs& a) {
    std::string from, to;
    if (!GuestPath(a.a[1], from) || !GuestPath(a.a[3], to))
        return -EFAULT;
    return Result(renameat(HostDirFd(a.a[0]), from.c_str(), HostDirFd(a.a[2]), to.c_str()));
}

int64_t LinuxSystem::Renameat2(const SyscallArgs& a) {
    std::string from, to;
    if (!GuestPath(a.a[1], from) || !GuestPath(a.a[3], to))
        return -EFAULT;
    return Result(renameat2(HostDirFd(a.a[0]), from.c_str(), HostDirFd(a.a[2]), to.c_str(),
                            static_cast<unsigned>(a.a[4])));
}

int64_t LinuxSystem::Faccessat2(const SyscallArgs& a) {
    std::string path;
    if (!GuestPath(a.a[1], path))
        return -EFAULT;
    const int flags = static_cast<int>(a.a[3]) & (AT_EACCESS | AT_SYMLINK_NOFOLLOW | AT_EMPTY_PATH);
    return Result(faccessat(HostDirFd(a.a[0]), path.c_str(), static_cast<int>(a.a[2]), flags));
}

int64_t LinuxSystem::Faccessat(const SyscallArgs& a) {
    std::string path;
    if (!GuestPath(a.a[1], path))
        return -EFAULT;
    return Result(faccessat(HostDirFd(a.a[0]), path.c_str(), static_cast<int>(a.a[2]), 0));
}

int64_t LinuxSystem::Readlinkat(const SyscallArgs& a) {
    std::string path;
    if (!GuestPath(a.a[1], path))
        return -EFAULT;
    // The size is capped at PATH_MAX and the result lands in guest memory in place, without a
    // terminating NUL, as readlink answers.
    const uint64_t size = std::min<uint64_t>(a.a[3], PATH_MAX);
    if (!GuestMemory::Contains(a.a[2], size) && size)
        return -EFAULT;
    if (path == "/proc/self/exe") { // the guest's own path, not the simulator's
        // Truncated to the guest's size, as readlink truncates: with size 4 and an executable path
        // of /bin/ls, the guest gets /bin and 4.
        const uint64_t n = std::min<uint64_t>(size, executablePath_.size());
        memory_.Write(a.a[2], executablePath_.data(), n);
        return static_cast<int64_t>(n);
    }
    return Result(readlinkat(HostDirFd(a.a[0]), path.c_str(),
                             reinterpret_cast<char*>(memory_.Host(a.a[2])), size));
}

int64_t LinuxSystem::Getcwd(const SyscallArgs& a) {
    char buffer[PATH_MAX];
    if (!getcwd(buffer, sizeof buffer))
        return -errno;
    // The length counts the terminating NUL, as the getcwd system call answers: for / it is 2, so
    // a buffer of 1 gets ERANGE.
    const uint64_t length = std::strlen(buffer) + 1;
    if (length > a.a[1])
        return -ERANGE;
    return memory_.Write(a.a[0], buffer, length) ? static_cast<int64_t>(length) : -EFAULT;
}

int64_t LinuxSystem::Chdir(const SyscallArgs& a) {
    std::string path;
    if (!GuestPath(a.a[0], path))
        return -EFAULT;
    return Result(chdir(path.c_str()));
}

int64_t LinuxSystem::Dup(const SyscallArgs& a) {
    const int fd = HostFd(a.a[0]);
    if (fd < 0)
        return -EBADF;
    // The host copy is close-on-exec and takes any free host number; files_ picks the guest
    // number, so the two numbers need not agree.
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return -errno;
    const int guest = files_.Add(copy);
    return guest < 0 ? -EMFILE : guest;
}

int64_t LinuxSystem::Dup3(const SyscallArgs& a) {
    const int fd = HostFd(a.a[0]);
    // Target numbers are limited to below 1024; duplicating onto itself is EINVAL, unlike dup2,
    // and O_CLOEXEC is the only flag allowed.
    if (fd < 0 || a.a[1] >= 1024)
        return -EBADF;
    if (a.a[0] == a.a[1] || (a.a[2] & ~static_cast<uint64_t>(O_CLOEXEC)))
        return -EINVAL;
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return -errno;
    files_.Install(static_cast<int>(a.a[1]), copy, (a.a[2] & O_CLOEXEC) != 0);
    return static_cast<int64_t>(a.a[1]);
}

int64_t LinuxSystem::Fcntl(const SyscallArgs& a) {
    const int fd = HostFd(a.a[0]);
    if (fd < 0)
        return -EBADF;
    switch (static_cast<int>(a.a[1])) {
    case F_DUPFD:
    case F_DUPFD_CLOEXEC: {
        // Both kinds get a close-on-exec host copy, and the guest's choice lives only in files_;
        // the lowest guest number asked for is capped at 1024.
        const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (copy < 0)
            return -errno;
        const int guest = files_.Add(copy, static_cast<int>(std::min<uint64_t>(a.a[2], 1024)),
                                     a.a[1] == F_DUPFD_CLOEXEC);
        return guest < 0 ? -EMFILE : guest;
    }
    case F_GETFD:
        // The guest's close-on-exec is the flag in files_, not the host descriptor's, which is
        // always set.
        return files_.CloseOnExec(static_cast<int>(a.a[0])) ? FD_CLOEXEC : 0;
    case F_SETFD:
        files_.SetCloseOnExec(static_cast<int>(a.a[0]), (a.a[2] & FD_CLOEXEC) != 0);
        return 0;
    case F_GETFL:
        return Result(fcntl(fd, F_GETFL));
    case F_SETFL:
        // Only O_APPEND and O_NONBLOCK can change; any other bit the guest passes is dropped and
        // the call still answers success.
        return Result(fcntl(fd, F_SETFL, static_cast<int>(a.a[2]) & (O_APPEND | O_NONBLOCK)));
    default:
        return -EINVAL;
    }
}

int64_t LinuxSystem::Ioctl(const SyscallArgs& a) {
    const int fd = HostFd(a.a[0]);
    if (fd < 0)
        return -EBADF;
    switch (a.a[1]) {
    case TCGETS: { // the kernel's struct termios is the same on both: 36 bytes
        // Room beyond 36 bytes for whatever the host's ioctl writes; only the first 36 reach the
        // guest.
        unsigned char buffer[64];
        if (ioctl(fd, TCGETS, buffer) < 0)
            return -errno;
        return memory_.Write(a.a[2], buffer, 36) ? 0 : -EFAULT;
    }
    case TIOCGWINSZ: {
        struct winsize w;
        if (ioctl(fd, TIOCGWINSZ, &w) < 0)
            return -errno;
        return memory_.Write(a.a[2], &w, sizeof w) ? 0 : -EFAULT;
    }
    default:
        // ENOTTY makes any other request look like one the descriptor does not support.
        return -ENOTTY;
    }
}

int64_t LinuxSystem::Ftruncate(const SyscallArgs& a) {
    const int fd = HostFd(a.a[0]);
    return fd < 0 ? -EBADF : Result(ftruncate(fd, static_cast<off_t>(a.a[1])));
}

int64_t LinuxSystem::Fsync(const SyscallArgs& a) {
    const int fd = HostFd(a.a[0]);
    return fd < 0 ? -EBADF : Result(fsync(fd));
}

int64_t LinuxSystem::Getdents64(const SyscallArgs& a) {
    const int fd = HostFd(a.a[0]);
    if (fd < 0)
        return -EBADF;
    // Capped at 1 MiB, so a larger buffer gets fewer entries per call and the program calls again
    // for the rest; here a zero size is also range-checked.
    const uint64_t size = std::min<uint64_t>(a.a[2], 1 << 20);
    if (!GuestMemory::Contains(a.a[1], size))
        return -EFAULT;
    // struct linux_dirent64 has one layout on every 64-bit architecture.
    return Result(syscall(SYS_getdents64, fd, memory_.Host(a.a[1]), size));
}

int64_t LinuxSystem::Brk(const SyscallArgs& a) {
    // The break space_ answers is the result as it stands; brk has no error code, and the program
    // compares it with what it asked for.
    return static_cast<int64_t>(space_.Brk(a.a[0]));
}

int64_t LinuxSystem::Mmap(const SyscallArgs& a) {
    const uint64_t address = a.a[0], length = a.a[1];
    const int prot = static_cast<int>(a.a[2]), flags = static_cast<int>(a.a[3]);
    const int fd = static_cast<int>(a.a[4]);
    const uint64_t offset = a.a[5];
    // The offset must be page aligned, and a zero length is EINVAL, as in Linux.
    if (length == 0 || offset % GuestMemory::kPageSize)
        return -EINVAL;
    if (length > GuestMemory::kSize)
        return -ENOMEM;
    const bool fromFile = !(flags & MAP_ANONYMOUS);
    // A file's bytes are read in before the pages get the access asked for. The host counts
    // writable private memory against its commit limit, as Linux does, unless asked not to.
    const uint8_t access = GuestMemory::AccessOfProtection(prot);
    // A file mapping starts writable so pread can fill it, then Protect below narrows it to the
    // access asked for: a PROT_READ file map is read-write only while it is filled.
    const uint8_t first = fromFile ? GuestMemory::AccessOfProtection(prot | PROT_WRITE) : access;
    const bool charged = (prot & PROT_WRITE) && !(flags & MAP_NORESERVE);
    uint64_t placed;
    if (flags & MAP_FIXED) {
        if (!space_.MapFixed(address, length, first, charged))
            return address % GuestMemory::kPageSize ? -EINVAL : -ENOMEM;
        placed = address;
    } else {
        placed = space_.Map(length, first, charged);
        if (!placed)
            return -ENOMEM;
    }
    if (fromFile) {
        // A private copy of the file: what MAP_PRIVATE gives a program that does not write
        // the mapping back.
        const int host = HostFd(static_cast<uint64_t>(fd));
        if (host < 0) {
            // The new mapping is undone so that a failed mmap leaves no pages of its own.
            space_.Unmap(placed, length);
            return -EBADF;
        }
        // A short read at the file's end is not an error: the rest of the mapping keeps what Map
        // gave it.
        if (pread(host, memory_.Host(placed), length, static_cast<off_t>(offset)) < 0) {
            const int error = errno;
            space_.Unmap(placed, length);
            return -error;
        }
        memory_.Protect(placed, length, access);
    }
    // The engine hears of new executable memory only after a file's bytes are in and the access is
    // final.
    if (prot & PROT_EXEC)
        executableMemoryChanged_();
    return static_cast<int64_t>(placed);
}

int64_t LinuxSystem::Munmap(const SyscallArgs& a) {
    // Asked before unmapping, since afterwards the page's access is gone; only the range's first
    // address is looked at.
    const bool wasCode = memory_.IsExecutable(a.a[0]);
    if (!space_.Unmap(a.a[0], a.a[1]))
        return -EINVAL;
    if (wasCode)
        executableMemoryChanged_();
    return 0;
}

int64_t LinuxSystem::Mremap(const SyscallArgs& a) {
    const bool mayMove = (a.a[3] & MREMAP_MAYMOVE) != 0;
    const bool wasCode = memory_.IsExecutable(a.a[0]);
    // Remap answers 0 for any failure, so every failure becomes ENOMEM here.
    const uint64_t moved = space_.Remap(a.a[0], a.a[1], a.a[2], mayMove);
    if (!moved)
        return -ENOMEM;
    if (wasCode)
        executableMemoryChanged_();
    return static_cast<int64_t>(moved);
}

int64_t LinuxSystem::Mprotect(const SyscallArgs& a) {
    // The address must be page aligned and the whole range inside guest memory.
    if (a.a[0] % GuestMemory::kPageSize || !GuestMemory::Contains(a.a[0], a.a[1]))
        return -EINVAL;
    // Linux answers ENOMEM for a range with unmapped pages in it.
    if (!memory_.Protect(a.a[0], a.a[1], GuestMemory::AccessOfProtection(static_cast<int>(a.a[2]))))
        return -ENOMEM;
    // Any change of access may make code executable or stop it being so, so the engine is told
    // every time.
    executableMemoryChanged_();
    return 0;
}

int64_t LinuxSystem::Madvise(const SyscallArgs&) {
    // Advice is accepted and ignored.
    return 0;
}

int64_t LinuxSystem::FlushIcache(const SyscallArgs&) {
    // The instruction cache flush becomes the same notice the mapping calls send.
    executableMemoryChanged_();
    return 0;
}

int64_t LinuxSystem::ClockGettime(const SyscallArgs& a) {
    timespec t;
    if (clock_gettime(static_cast<clockid_t>(a.a[0]), &t) < 0)
        return -errno;
    // The clock id passes through unchanged, the clock numbers being shared by both.
    const GuestTimespec g{t.tv_sec, t.tv_nsec};
    return memory_.Write(a.a[1], &g, sizeof g) ? 0 : -EFAULT;
}

int64_t LinuxSystem::ClockGetres(const SyscallArgs& a) {
    timespec t;
    if (clock_getres(static_cast<clockid_t>(a.a[0]), &t) < 0)
        return -errno;
    const GuestTimespec g{t.tv_sec, t.tv_nsec};
    // A null address is allowed: the call then only checks that the clock id is valid.
    return a.a[1] == 0 || memory_.Write(a.a[1], &g, sizeof g) ? 0 : -EFAULT;
}

int64_t LinuxSystem::Gettimeofday(const SyscallArgs& a) {
    timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    // The second word becomes microseconds, giving the guest's struct timeval: 1.5 s becomes {1,
    // 500000}; the timezone argument in a1 is not used.
    const GuestTimespec g{t.tv_sec, t.tv_nsec / 1000};
    return a.a[0] == 0 || memory_.Write(a.a[0], &g, sizeof g) ? 0 : -EFAULT;
}

// A sleep a signal's handler interrupted tells what was left of it, when asked.
int64_t LinuxSystem::WriteTimeLeft(uint64_t address, const timespec& left) {
    const GuestTimespec g{left.tv_sec, left.tv_nsec};
    // The answer is -EINTR whether or not an address was given, or -EFAULT when the remainder
    // cannot be written there.
    return address == 0 || memory_.Write(address, &g, sizeof g) ? -EINTR : -EFAULT;
}

int64_t LinuxSystem::Nanosleep(const SyscallArgs& a) {
    GuestTimespec g;
    if (!memory_.Read(a.a[0], &g, sizeof g))
        return -EFAULT;
    const timespec t{g.sec, g.nsec};
    timespec left = {};
    // A host signal interrupts the sleep with EINTR, which AfterCall later turns into a handler
    // run or a restart.
    const int64_t result = Result(nanosleep(&t, &left));
    return result == -EINTR ? WriteTimeLeft(a.a[1], left) : result;
}

int64_t LinuxSystem::ClockNanosleep(const SyscallArgs& a) {
    GuestTimespec g;
    if (!memory_.Read(a.a[2], &g, sizeof g))
        return -EFAULT;
    const timespec t{g.sec, g.nsec};
    timespec left = {};
    const int flags = static_cast<int>(a.a[1]);
    // clock_nanosleep returns the error number instead of setting errno, hence the negation; 0 on
    // success stays 0.
    const int64_t result = -clock_nanosleep(static_cast<clockid_t>(a.a[0]), flags, &t, &left);
    // An absolute sleep has no remainder to report, so it answers -EINTR without writing one.
    return result == -EINTR && !(flags & TIMER_ABSTIME) ? WriteTimeLeft(a.a[3], left) : result;
}

int64_t LinuxSystem::Uname(const SyscallArgs& a) {
    struct utsname host;
    uname(&host);
    // Six fields of 65 bytes, as Linux lays out utsname; only the node name is the host's, and the
    // zero fill ends and pads each field.
    char fields[6][65] = {};
    std::snprintf(fields[0], 65, "Linux");
    std::snprintf(fields[1], 65, "%s", host.nodename);
    std::snprintf(fields[2], 65, "6.1.0");
    std::snprintf(fields[3], 65, "#1 SMP");
    std::snprintf(fields[4], 65, "riscv64");
    std::snprintf(fields[5], 65, "(none)");
    return memory_.Write(a.a[0], fields, sizeof fields) ? 0 : -EFAULT;
}

int64_t LinuxSystem::Getrandom(const SyscallArgs& a) {
    // Capped at 1 MiB, so a larger request gets a short count to repeat; only GRND_NONBLOCK is
    // passed on.
    const uint64_t size = std::min<uint64_t>(a.a[1], 1 << 20);
    if (!GuestMemory::Contains(a.a[0], size) && size)
        return -EFAULT;
    return Result(
        getrandom(memory_.Host(a.a[0]), size, static_cast<unsigned>(a.a[2]) & GRND_NONBLOCK));
}

namespace {
struct GuestRlimit {
    uint64_t current, maximum;
};
bool LimitOf(uint64_t resource, uint64_t stackSize, GuestRlimit& limit) {
    // The stack limit is the stack space_ gave the program, as soft and hard limit alike, not the
    // host's.
    if (resource == RLIMIT_STACK) { // the stack this simulator gives the program
        limit = {stackSize, stackSize};
        return true;
    }
    struct rlimit host;
    if (getrlimit(static_cast<int>(resource), &host) < 0)
        return false;
    // Every other resource answers the host's own limits; a resource getrlimit refuses becomes
    // EINVAL.
    limit = {host.rlim_cur, host.rlim_max};
    return true;
}
} // namespace

int64_t LinuxSystem::Prlimit64(const SyscallArgs& a) {
    // Only the calling process, as 0 or its own pid, can be asked; the host's getpid is the pid
    // the guest sees, as Getpid also answers.
    if (a.a[0] != 0 && a.a[0] != static_cast<uint64_t>(getpid()))
        return -ESRCH;
    // a3 is the old-limit buffer; a2, the new limits, is never read.
    if (a.a[3]) {
        GuestRlimit limit;
        if (!LimitOf(a.a[1], space_.StackSize(), limit))
            return -EINVAL;
        if (!memory_.Write(a.a[3], &limit, sizeof limit))
            return -EFAULT;
    }
    return 0; // new limits are accepted and not applied: the simulator keeps its own
}

int64_t LinuxSystem::Getrlimit(const SyscallArgs& a) {
    GuestRlimit limit;
    if (!LimitOf(a.a[0], space_.StackSize(), limit))
        return -EINVAL;
    return memory_.Write(a.a[1], &limit, sizeof limit) ? 0 : -EFAULT;
}

int64_t LinuxSystem::Getrusage(const SyscallArgs& a) {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage); // riscv64 and x86-64 share struct rusage's layout
    return memory_.Write(a.a[1], &usage, sizeof usage) ? 0 : -EFAULT;
}

int64_t LinuxSystem::Times(const SyscallArgs& a) {
    struct tms t;
    const clock_t now = times(&t);
    // The guest's struct tms is four 64-bit clock_t values.
    const int64_t fields[4] = {t.tms_utime, t.tms_stime, t.tms_cutime, t.tms_cstime};
    // A null buffer is allowed; the call then only answers the tick count.
    if (a.a[0] && !memory_.Write(a.a[0], fields, sizeof fields))
        return -EFAULT;
    return now;
}

int64_t LinuxSystem::Sysinfo(const SyscallArgs& a) {
    struct sysinfo info;
    sysinfo(&info); // the same layout on both 64-bit architectures
    return memory_.Write(a.a[0], &info, sizeof info) ? 0 : -EFAULT;
}

int64_t LinuxSystem::RtSigaction(const SyscallArgs& a) {
    return signals_.Sigaction(a.a[0], a.a[1], a.a[2], a.a[3]);
}
int64_t LinuxSystem::RtSigprocmask(const SyscallArgs& a) {
    return signals_.Sigprocmask(a.a[0], a.a[1], a.a[2], a.a[3]);
}
int64_t LinuxSystem::RtSigpending(const SyscallArgs& a) {
    return signals_.Sigpending(a.a[0], a.a[1]);
}
int64_t LinuxSystem::RtSigsuspend(const SyscallArgs& a) {
    return signals_.Sigsuspend(a.a[0], a.a[1]);
}
int64_t LinuxSystem::RtSigtimedwait(const SyscallArgs& a) {
    return signals_.Sigtimedwait(a.a[0], a.a[1], a.a[2], a.a[3]);
}
int64_t LinuxSystem::Sigaltstack(const SyscallArgs& a) {
    // The current sp (x2) lets signals_ judge whether the program is running on its alternate
    // stack.
    return signals_.Sigaltstack(a.a[0], a.a[1], hart_->x[2]);
}
int64_t LinuxSystem::Setitimer(const SyscallArgs& a) {
    return signals_.Setitimer(a.a[0], a.a[1], a.a[2]);
}
int64_t LinuxSystem::Getitimer(const SyscallArgs& a) {
    return signals_.Getitimer(a.a[0], a.a[1]);
}
// ppoll(fds, nfds, timeout, sigmask, sigsetsize): struct pollfd is laid out alike on both
// sides; the descriptors are the guest's. With no descriptors it only waits for a signal
// (pause() is ppoll with none).
int64_t LinuxSystem::Ppoll(const SyscallArgs& a) {
    constexpr uint64_t kMaxDescriptors = 4096;
    if (a.a[1] > kMaxDescriptors)
        return -EINVAL;
    // The guest's pollfds are read whole, copied into host with translated descriptors, and
    // written back with only revents changed.
    std::vector<pollfd> guest(a.a[1]), host(a.a[1]);
    if (!guest.empty() && !memory_.Read(a.a[0], guest.data(), guest.size() * sizeof(pollfd)))
        return -EFAULT;
    GuestTimespec g = {};
    if (a.a[2] && !memory_.Read(a.a[2], &g, sizeof g))
        return -EFAULT;
    const timespec timeout{g.sec, g.nsec};
    // The mask is installed before the wait, and signals_ keeps it until AfterCall has delivered a
    // signal, matching ppoll's swap of masks for the call's length.
    if (a.a[3]) {
        if (const int64_t error = signals_.MaskWhileWaiting(a.a[3], a.a[4]))
            return error;
    }
    // With no descriptors the call only waits for a signal, which signals_ does, waking for
    // signals the host recorded.
    if (guest.empty())
        return signals_.WaitForSignal(a.a[2] ? &timeout : nullptr);
    for (size_t i = 0; i < guest.size(); ++i)
        host[i] = {guest[i].fd < 0 ? -1 : HostFd(static_cast<uint64_t>(guest[i].fd)),
                   guest[i].events, 0};
    const int64_t ready =
        Result(ppoll(host.data(), host.size(), a.a[2] ? &timeout : nullptr, nullptr));
    if (ready < 0)
        return ready;
    for (size_t i = 0; i < guest.size(); ++i)
        guest[i].revents = guest[i].fd >= 0 && host[i].fd < 0 ? POLLNVAL : host[i].revents;
    return memory_.Write(a.a[0], guest.data(), guest.size() * sizeof(pollfd)) ? ready : -EFAULT;
}

int64_t LinuxSystem::Kill(const SyscallArgs& a) {
    // The pid is the low 32 bits sign-extended, so -1 and negative process groups keep their sign.
    return signals_.Kill(static_cast<int32_t>(a.a[0]), a.a[1]);
}
int64_t LinuxSystem::Tkill(const SyscallArgs& a) {
    return signals_.Tgkill(-1, static_cast<int32_t>(a.a[0]), a.a[1]);
}
int64_t LinuxSystem::Tgkill(const SyscallArgs& a) {
    return signals_.Tgkill(static_cast<int32_t>(a.a[0]), static_cast<int32_t>(a.a[1]), a.a[2]);
}

int64_t LinuxSystem::SetTidAddress(const SyscallArgs&) {
    // The thread id answered is the process id, as the table's gettid entry also answers.
    return getpid();
}

int64_t LinuxSystem::Futex(const SyscallArgs& a) {
    // Masking with 0x7F drops FUTEX_PRIVATE_FLAG (128), so the private and shared forms of each
    // operation match.
    const int op = static_cast<int>(a.a[1]) & 0x7F;
    if (op == 1) // FUTEX_WAKE: nobody else to wake
        return 0;
    if (op == 0) { // FUTEX_WAIT: with one thread the value can never change; do not hang
        uint32_t value;
        if (!memory_.Read(a.a[0], &value, sizeof value))
            return -EFAULT;
        // EAGAIN when the value already differs, as Linux answers; otherwise ETIMEDOUT at once
        // instead of a wait that could not end.
        return value != static_cast<uint32_t>(a.a[2]) ? -EAGAIN : -ETIMEDOUT;
    }
    return -ENOSYS;
}

int64_t LinuxSystem::Getpid(const SyscallArgs&) {
    return getpid();
}
int64_t LinuxSystem::Getppid(const SyscallArgs&) {
    return getppid();
}
int64_t LinuxSystem::Getuid(const SyscallArgs&) {
    return getuid();
}
int64_t LinuxSystem::Geteuid(const SyscallArgs&) {
    return geteuid();
}
int64_t LinuxSystem::Getgid(const SyscallArgs&) {
    return getgid();
}
int64_t LinuxSystem::Getegid(const SyscallArgs&) {
    return getegid();
}
int64_t LinuxSystem::Zero(const SyscallArgs&) {
    return 0;
}
int64_t LinuxSystem::NotImplemented(const SyscallArgs&) {
    return -ENOSYS;
}

int64_t LinuxSystem::Clone(const SyscallArgs& a) {
    const CloneRequest request{a.a[0], a.a[1], a.a[2], a.a[3], a.a[4]};
    // Clone may set special_ to leave the call another way; Call then returns that outcome instead
    // of writing a0.
    return processes_.Clone(*hart_, request, special_);
}

int64_t LinuxSystem::Execve(const SyscallArgs& a) {
    const int64_t result = execution_.Execve(*hart_, a.a[0], a.a[1], a.a[2], special_);
    // Jump means the new image was loaded in this process, so the signal state resets as exec
    // resets it; an exec that failed leaves it as it was.
    if (special_.kind == SyscallOutcome::Kind::Jump)
        signals_.ResetForNewImage();
    return result;
}

int64_t LinuxSystem::Wait4(const SyscallArgs& a) {
    return processes_.Wait4(a.a[0], a.a[1], a.a[2], a.a[3]);
}

int64_t LinuxSystem::Waitid(const SyscallArgs& a) {
    return processes_.Waitid(a.a[0], a.a[1], a.a[2], a.a[3], a.a[4]);
}

int64_t LinuxSystem::Pipe2(const SyscallArgs& a) {
    return processes_.Pipe2(a.a[0], a.a[1]);
}

// The order does not matter to Find, which takes the first entry with a matching number. Calls not
// listed end the run as Fatal, while NotImplemented answers ENOSYS and lets the program carry on.
const LinuxSystem::Entry LinuxSystem::kTable[] = {
    {SystemCall::getcwd, &LinuxSystem::Getcwd},
    {SystemCall::dup, &LinuxSystem::Dup},
    {SystemCall::dup3, &LinuxSystem::Dup3},
    {SystemCall::fcntl, &LinuxSystem::Fcntl},
    {SystemCall::ioctl, &LinuxSystem::Ioctl},
    {SystemCall::mkdirat, &LinuxSystem::Mkdirat},
    {SystemCall::unlinkat, &LinuxSystem::Unlinkat},
    {SystemCall::renameat, &LinuxSystem::Renameat},
    {SystemCall::ftruncate, &LinuxSystem::Ftruncate},
    {SystemCall::faccessat, &LinuxSystem::Faccessat},
    {SystemCall::chdir, &LinuxSystem::Chdir},
    {SystemCall::openat, &LinuxSystem::Openat},
    {SystemCall::close, &LinuxSystem::Close},
    {SystemCall::getdents64, &LinuxSystem::Getdents64},
    {SystemCall::lseek, &LinuxSystem::Lseek},
    {SystemCall::read, &LinuxSystem::Read},
    {SystemCall::write, &LinuxSystem::Write},
    {SystemCall::readv, &LinuxSystem::Readv},
    {SystemCall::writev, &LinuxSystem::Writev},
    {SystemCall::pread64, &LinuxSystem::Pread},
    {SystemCall::pwrite64, &LinuxSystem::Pwrite},
    {SystemCall::readlinkat, &LinuxSystem::Readlinkat},
    {SystemCall::newfstatat, &LinuxSystem::Newfstatat},
    {SystemCall::fstat, &LinuxSystem::Fstat},
    {SystemCall::fsync, &LinuxSystem::Fsync},
    {SystemCall::set_tid_address, &LinuxSystem::SetTidAddress},
    {SystemCall::futex, &LinuxSystem::Futex},
    {SystemCall::set_robust_list, &LinuxSystem::Zero},
    {SystemCall::nanosleep, &LinuxSystem::Nanosleep},
    {SystemCall::clock_gettime, &LinuxSystem::ClockGettime},
    {SystemCall::clock_getres, &LinuxSystem::ClockGetres},
    {SystemCall::clock_nanosleep, &LinuxSystem::ClockNanosleep},
    {SystemCall::sched_yield, &LinuxSystem::Zero},
    {SystemCall::kill, &LinuxSystem::Kill},
    {SystemCall::tkill, &LinuxSystem::Tkill},
    {SystemCall::tgkill, &LinuxSystem::Tgkill},
    {SystemCall::sigaltstack, &LinuxSystem::Sigaltstack},
    {SystemCall::rt_sigsuspend, &LinuxSystem::RtSigsuspend},
    {SystemCall::rt_sigaction, &LinuxSystem::RtSigaction},
    {SystemCall::rt_sigprocmask, &LinuxSystem::RtSigprocmask},
    {SystemCall::rt_sigpending, &LinuxSystem::RtSigpending},
    {SystemCall::rt_sigtimedwait, &LinuxSystem::RtSigtimedwait},
    {SystemCall::getitimer, &LinuxSystem::Getitimer},
    {SystemCall::ppoll, &LinuxSystem::Ppoll},
    {SystemCall::setitimer, &LinuxSystem::Setitimer},
    {SystemCall::times, &LinuxSystem::Times},
    {SystemCall::uname, &LinuxSystem::Uname},
    {SystemCall::getrlimit, &LinuxSystem::Getrlimit},
    {SystemCall::getrusage, &LinuxSystem::Getrusage},
    {SystemCall::gettimeofday, &LinuxSystem::Gettimeofday},
    {SystemCall::getpid, &LinuxSystem::Getpid},
    {SystemCall::getppid, &LinuxSystem::Getppid},
    {SystemCall::getuid, &LinuxSystem::Getuid},
    {SystemCall::geteuid, &LinuxSystem::Geteuid},
    {SystemCall::getgid, &LinuxSystem::Getgid},
    {SystemCall::getegid, &LinuxSystem::Getegid},
    {SystemCall::gettid, &LinuxSystem::Getpid},
    {SystemCall::sysinfo, &LinuxSystem::Sysinfo},
    {SystemCall::brk, &LinuxSystem::Brk},
    {SystemCall::munmap, &LinuxSystem::Munmap},
    {SystemCall::mremap, &LinuxSystem::Mremap},
    {SystemCall::mmap, &LinuxSystem::Mmap},
    {SystemCall::mprotect, &LinuxSystem::Mprotect},
    {SystemCall::madvise, &LinuxSystem::Madvise},
    {SystemCall::riscv_hwprobe, &LinuxSystem::NotImplemented},
    {SystemCall::riscv_flush_icache, &LinuxSystem::FlushIcache},
    {SystemCall::prlimit64, &LinuxSystem::Prlimit64},
    {SystemCall::renameat2, &LinuxSystem::Renameat2},
    {SystemCall::getrandom, &LinuxSystem::Getrandom},
    {SystemCall::rseq, &LinuxSystem::NotImplemented},
    {SystemCall::faccessat2, &LinuxSystem::Faccessat2},
    {SystemCall::clone, &LinuxSystem::Clone},
    {SystemCall::clone3, &LinuxSystem::NotImplemented}, // the C library then uses clone
    {SystemCall::execve, &LinuxSystem::Execve},
    {SystemCall::wait4, &LinuxSystem::Wait4},
    {SystemCall::waitid, &LinuxSystem::Waitid},
    {SystemCall::pipe2, &LinuxSystem::Pipe2},
};

const LinuxSystem::Entry* LinuxSystem::Find(uint64_t number) {
    // A linear search, run once for every system call that reaches the table.
    for (const Entry& e : kTable)
        if (NumberOf(e.call) == number)
            return &e;
    return nullptr;
}

} // namespace sim
