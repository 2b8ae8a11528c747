// The riscv64 Linux system calls by number and name, written once: LinuxSystem dispatches
// through the SystemCall enumeration, and a message about a call the simulator does not carry
// out names it through SystemCallName, so the list holds many calls it does not carry out.
// riscv64 numbers its calls as asm-generic does for a 64-bit machine (fcntl, fstat, mmap, ...
// under the numbers asm-generic shares between a call's 32- and 64-bit forms), with calls of
// its own from 244 on (riscv_hwprobe, riscv_flush_icache).
#pragma once

#include <cstdint>

// X(number, name), in number order. A test checks every row against the riscv64 kernel
// headers of the cross C library when they are installed.
#define ZEMLO_RISCV64_SYSTEM_CALLS(X)                                                              \
    X(0, io_setup)                                                                                 \
    X(5, setxattr)                                                                                 \
    X(17, getcwd)                                                                                  \
    X(19, eventfd2)                                                                                \
    X(20, epoll_create1)                                                                           \
    X(21, epoll_ctl)                                                                               \
    X(22, epoll_pwait)                                                                             \
    X(23, dup)                                                                                     \
    X(24, dup3)                                                                                    \
    X(25, fcntl)                                                                                   \
    X(26, inotify_init1)                                                                           \
    X(29, ioctl)                                                                                   \
    X(32, flock)                                                                                   \
    X(33, mknodat)                                                                                 \
    X(34, mkdirat)                                                                                 \
    X(35, unlinkat)                                                                                \
    X(36, symlinkat)                                                                               \
    X(37, linkat)                                                                                  \
    X(38, renameat)                                                                                \
    X(39, umount2)                                                                                 \
    X(40, mount)                                                                                   \
    X(43, statfs)                                                                                  \
    X(44, fstatfs)                                                                                 \
    X(45, truncate)                                                                                \
    X(46, ftruncate)                                                                               \
    X(47, fallocate)                                                                               \
    X(48, faccessat)                                                                               \
    X(49, chdir)                                                                                   \
    X(50, fchdir)                                                                                  \
    X(51, chroot)                                                                                  \
    X(52, fchmod)                                                                                  \
    X(53, fchmodat)                                                                                \
    X(54, fchownat)                                                                                \
    X(55, fchown)                                                                                  \
    X(56, openat)                                                                                  \
    X(57, close)                                                                                   \
    X(59, pipe2)                                                                                   \
    X(61, getdents64)                                                                              \
    X(62, lseek)                                                                                   \
    X(63, read)                                                                                    \
    X(64, write)                                                                                   \
    X(65, readv)                                                                                   \
    X(66, writev)                                                                                  \
    X(67, pread64)                                                                                 \
    X(68, pwrite64)                                                                                \
    X(69, preadv)                                                                                  \
    X(70, pwritev)                                                                                 \
    X(71, sendfile)                                                                                \
    X(72, pselect6)                                                                                \
    X(73, ppoll)                                                                                   \
    X(78, readlinkat)                                                                              \
    X(79, newfstatat)                                                                              \
    X(80, fstat)                                                                                   \
    X(81, sync)                                                                                    \
    X(82, fsync)                                                                                   \
    X(88, utimensat)                                                                               \
    X(90, capget)                                                                                  \
    X(93, exit)                                                                                    \
    X(94, exit_group)                                                                              \
    X(95, waitid)                                                                                  \
    X(96, set_tid_address)                                                                         \
    X(97, unshare)                                                                                 \
    X(98, futex)                                                                                   \
    X(99, set_robust_list)                                                                         \
    X(100, get_robust_list)                                                                        \
    X(101, nanosleep)                                                                              \
    X(102, getitimer)                                                                              \
    X(103, setitimer)                                                                              \
    X(113, clock_gettime)                                                                          \
    X(114, clock_getres)                                                                           \
    X(115, clock_nanosleep)                                                                        \
    X(116, syslog)                                                                                 \
    X(117, ptrace)                                                                                 \
    X(118, sched_setparam)                                                                         \
    X(119, sched_setscheduler)                                                                     \
    X(120, sched_getscheduler)                                                                     \
    X(121, sched_getparam)                                                                         \
    X(122, sched_setaffinity)                                                                      \
    X(123, sched_getaffinity)                                                                      \
    X(124, sched_yield)                                                                            \
    X(129, kill)                                                                                   \
    X(130, tkill)                                                                                  \
    X(131, tgkill)                                                                                 \
    X(132, sigaltstack)                                                                            \
    X(133, rt_sigsuspend)                                                                          \
    X(134, rt_sigaction)                                                                           \
    X(135, rt_sigprocmask)                                                                         \
    X(136, rt_sigpending)                                                                          \
    X(137, rt_sigtimedwait)                                                                        \
    X(138, rt_sigqueueinfo)                                                                        \
    X(139, rt_sigreturn)                                                                           \
    X(140, setpriority)                                                                            \
    X(141, getpriority)                                                                            \
    X(142, reboot)                                                                                 \
    X(143, setregid)                                                                               \
    X(144, setgid)                                                                                 \
    X(145, setreuid)                                                                               \
    X(146, setuid)                                                                                 \
    X(147, setresuid)                                                                              \
    X(148, getresuid)                                                                              \
    X(149, setresgid)                                                                              \
    X(150, getresgid)                                                                              \
    X(153, times)                                                                                  \
    X(154, setpgid)                                                                                \
    X(155, getpgid)                                                                                \
    X(156, getsid)                                                                                 \
    X(157, setsid)                                                                                 \
    X(158, getgroups)                                                                              \
    X(160, uname)                                                                                  \
    X(163, getrlimit)                                                                              \
    X(164, setrlimit)                                                                              \
    X(165, getrusage)                                                                              \
    X(166, umask)                                                                                  \
    X(167, prctl)                                                                                  \
    X(168, getcpu)                                                                                 \
    X(169, gettimeofday)                                                                           \
    X(172, getpid)                                                                                 \
    X(173, getppid)                                                                                \
    X(174, getuid)                                                                                 \
    X(175, geteuid)                                                                                \
    X(176, getgid)                                                                                 \
    X(177, getegid)                                                                                \
    X(178, gettid)                                                                                 \
    X(179, sysinfo)                                                                                \
    X(198, socket)                                                                                 \
    X(199, socketpair)                                                                             \
    X(200, bind)                                                                                   \
    X(201, listen)                                                                                 \
    X(202, accept)                                                                                 \
    X(203, connect)                                                                                \
    X(206, sendto)                                                                                 \
    X(207, recvfrom)                                                                               \
    X(214, brk)                                                                                    \
    X(215, munmap)                                                                                 \
    X(216, mremap)                                                                                 \
    X(220, clone)                                                                                  \
    X(221, execve)                                                                                 \
    X(222, mmap)                                                                                   \
    X(226, mprotect)                                                                               \
    X(227, msync)                                                                                  \
    X(228, mlock)                                                                                  \
    X(229, munlock)                                                                                \
    X(232, mincore)                                                                                \
    X(233, madvise)                                                                                \
    X(258, riscv_hwprobe)                                                                          \
    X(259, riscv_flush_icache)                                                                     \
    X(260, wait4)                                                                                  \
    X(261, prlimit64)                                                                              \
    X(276, renameat2)                                                                              \
    X(278, getrandom)                                                                              \
    X(279, memfd_create)                                                                           \
    X(281, execveat)                                                                               \
    X(291, statx)                                                                                  \
    X(293, rseq)                                                                                   \
    X(435, clone3)                                                                                 \
    X(439, faccessat2)

namespace sim {

// Each row of the list becomes an enumerator whose value is the call's number, so SystemCall::read
// is 63 and SystemCall::write is 64. With uint64_t as the underlying type, the values have the
// full width of the a7 register that holds the number. Because the enumeration and kSystemCalls
// are expanded from the same rows, adding a row gives a call both its enumerator and its name.
enum class SystemCall : uint64_t {
// Expands each X(number, name) to name = number with a trailing comma, which an enumerator list
// allows after its last entry too. The macro is undefined right after use so that its name does
// not reach files that include this header.
#define ZEMLO_SYSTEM_CALL_ENUM(number, name) name = number,
    ZEMLO_RISCV64_SYSTEM_CALLS(ZEMLO_SYSTEM_CALL_ENUM)
#undef ZEMLO_SYSTEM_CALL_ENUM
};

// Gives back the raw number for comparison with a7 or for a message. Because it is constexpr, it
// also works in case labels and static checks.
constexpr uint64_t NumberOf(SystemCall call) {
    return static_cast<uint64_t>(call);
}

// One row of the table: the number, and the name as a string literal that lasts for the whole
// program, so the pointer can be handed out and kept.
struct SystemCallInfo {
    uint64_t number;
    const char* name;
};

// Built from the same rows in number order, with #name turning each name into its string, so one
// entry is {63, "read"}. Being inline, the array is shared by every file that includes the header.
inline constexpr SystemCallInfo kSystemCalls[] = {
#define ZEMLO_SYSTEM_CALL_INFO(number, name) {number, #name},
    ZEMLO_RISCV64_SYSTEM_CALLS(ZEMLO_SYSTEM_CALL_INFO)
#undef ZEMLO_SYSTEM_CALL_INFO
};

// The riscv64 name of a system call number, or null when the list has none.
constexpr const char* SystemCallName(uint64_t number) {
    // A linear scan over the rows. Each number appears in one row only, so the first match is the
    // only one. SystemCallName(57) is "close", while 58, between close and pipe2, has no row and
    // gives null. Being constexpr, the scan also works at compile time.
    for (const SystemCallInfo& call : kSystemCalls)
        if (call.number == number)
            return call.name;
    // Reached only when no row matched, so a caller that prints the name has to handle null.
    return nullptr;
}

} // namespace sim
