#include "sim/linux/ProgramExecution.h"

#include "sim/linux/ForkedChild.h"
#include "sim/linux/HostExecution.h"
#include "sim/linux/ProgramFile.h"
#include "sim/linux/ProgramLoader.h"
#include "sim/linux/SignalTermination.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sim {

namespace {

// Linux's own limit on argv and envp strings together is of this order (a quarter of an 8 MiB
// stack); more would not fit the initial stack anyway.
constexpr size_t kMaxStrings = 1 << 17;

// Whether the file starts as a 64-bit RISC-V ELF file: one this simulator runs itself.
bool IsRiscvElf(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    Elf64_Ehdr h{};
    const bool whole = read(fd, &h, sizeof h) == static_cast<ssize_t>(sizeof h);
    close(fd);
    return whole && std::memcmp(h.e_ident, ELFMAG, SELFMAG) == 0 &&
           h.e_ident[EI_CLASS] == ELFCLASS64 && h.e_machine == EM_RISCV;
}

} // namespace

bool ProgramExecution::ReadStrings(uint64_t address, std::vector<std::string>& strings) const {
    for (size_t i = 0; address != 0; ++i) { // a null argv or envp reads as empty, as Linux's
        uint64_t pointer;
        if (i == kMaxStrings || !memory_.Read(address + 8 * i, &pointer, sizeof pointer))
            return false;
        if (pointer == 0)
            return true;
        std::string s;
        if (!memory_.ReadString(pointer, s, 128 * 1024))
            return false;
        strings.push_back(std::move(s));
    }
    return true;
}

int64_t ProgramExecution::Execve(Hart& hart, uint64_t pathAddress, uint64_t argvAddress,
                                 uint64_t envpAddress, SyscallOutcome& outcome) {
    const int64_t result = Execute(hart, pathAddress, argvAddress, envpAddress, outcome);
    if (result < 0)
        forkedchild::ReportExec(static_cast<int>(-result));
    return result;
}

int64_t ProgramExecution::Execute(Hart& hart, uint64_t pathAddress, uint64_t argvAddress,
                                  uint64_t envpAddress, SyscallOutcome& outcome) {
    std::string path;
    std::vector<std::string> argv, envp;
    if (!memory_.ReadString(pathAddress, path, PATH_MAX) || !ReadStrings(argvAddress, argv) ||
        !ReadStrings(envpAddress, envp))
        return -EFAULT;
    struct stat st;
    if (stat(path.c_str(), &st) < 0)
        return -errno;
    if (!S_ISREG(st.st_mode))
        return -EACCES;
    if (access(path.c_str(), X_OK) < 0)
        return -errno;
    if (IsRiscvElf(path))
        return ReplaceImage(hart, path, argv, envp, outcome);
    return RunOnHost(hart, path, argv, envp, outcome);
}

int64_t ProgramExecution::ReplaceImage(Hart& hart, const std::string& path,
                                       const std::vector<std::string>& argv,
                                       const std::vector<std::string>& envp,
                                       SyscallOutcome& outcome) {
    std::vector<uint8_t> image;
    std::string error;
    if (!ReadWholeFile(path, image, error))
        return -EACCES;
    if (!CheckLoadable(image, error))
        return -ENOEXEC;

    // From here on the old image is gone; a program that still cannot be loaded ends the
    // process, as past Linux's point of no return.
    files_.CloseAllOnExec();
    space_.UnmapAll();
    LoadedProgram program;
    if (!LoadElf(image, memory_, program, error)) {
        outcome.kind = SyscallOutcome::Kind::Fatal;
        outcome.message = "execve of '" + path + "': " + error;
        return 0;
    }
    space_.SetBrkStart(program.end);
    forgetCode_();
    executablePath_ = AbsolutePath(path);

    const uint64_t retired = hart.instret;
    hart = Hart{};
    hart.instret = retired;
    hart.pc = program.entry;
    hart.x[2] = BuildInitialStack(memory_, program, argv, envp, path);
    outcome.kind = SyscallOutcome::Kind::Jump;

    forkedchild::ReportExec(0);
    forkedchild::ReleaseParent();
    if (!forkedchild::IsChild())
        switches_.push_back("the program executed '" + path + "' after " + std::to_string(retired) +
                            " instructions; the statistics count on in the new program");
    return 0;
}

// A child's host program takes over its process, pid and all, as the guest's parent expects.
// The process the simulator started instead runs the host program as a child of its own and
// ends with its status, so that the run still ends with its statistics written.
int64_t ProgramExecution::RunOnHost(Hart& hart, const std::string& path,
                                    const std::vector<std::string>& argv,
                                    const std::vector<std::string>& envp, SyscallOutcome& outcome) {
    std::fflush(nullptr);
    if (forkedchild::IsChild()) {
        forkedchild::ReportExec(0);
        return -ExecuteOnHost(path, argv, envp, files_);
    }
    int report[2];
    if (pipe2(report, O_CLOEXEC) < 0)
        return -errno;
    const pid_t pid = fork();
    if (pid < 0) {
        const int error = errno;
        close(report[0]);
        close(report[1]);
        return -error;
    }
    if (pid == 0) {
        close(report[0]);
        const int error = ExecuteOnHost(path, argv, envp, files_);
        ssize_t ignored = write(report[1], &error, sizeof error);
        (void)ignored;
        _exit(127);
    }
    close(report[1]);
    int error = 0;
    ssize_t n;
    do
        n = read(report[0], &error, sizeof error);
    while (n < 0 && errno == EINTR);
    close(report[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (n == sizeof error)
        return -error;

    outcome.kind = SyscallOutcome::Kind::Exit;
    if (WIFSIGNALED(status)) {
        outcome.status = StatusOfSignal(WTERMSIG(status));
        outcome.message = TerminatedBySignal(WTERMSIG(status));
    } else {
        outcome.status = WEXITSTATUS(status);
    }
    switches_.push_back("the program executed the host program '" + path + "' after " +
                        std::to_string(hart.instret) +
                        " instructions; it ran unmeasured and its status is the run's");
    return 0;
}

} // namespace sim
