// execve: a RISC-V program replaces the guest's image in this same simulator process (its
// segments loaded into memory cleared of the old image, its stack built with the argv and envp
// given, the close-on-exec descriptors closed, the decoded and translated code forgotten);
// anything else runs on the host (HostExecution.h). A call that fails returns the errno Linux
// would and the program goes on.
#pragma once

#include "sim/isa/Hart.h"
#include "sim/linux/AddressSpace.h"
#include "sim/linux/FileTable.h"
#include "sim/linux/GuestMemory.h"
#include "sim/linux/SystemCallHandler.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sim {

class ProgramExecution {
public:
    // forgetCode: whoever keeps decoded or translated guest code forgets it. executablePath:
    // what /proc/self/exe answers, changed with the image.
    ProgramExecution(GuestMemory& memory, AddressSpace& space, FileTable& files,
                     std::function<void()> forgetCode, std::string& executablePath)
        : memory_(memory), space_(space), files_(files), forgetCode_(std::move(forgetCode)),
          executablePath_(executablePath) {}

    // A new image goes on at its entry (outcome Jump); the process the simulator started ends
    // with a host program's status (outcome Exit); a failure is -errno.
    int64_t Execve(Hart& hart, uint64_t path, uint64_t argv, uint64_t envp,
                   SyscallOutcome& outcome);

    // For the statistics file of the process the simulator started: each program it switched
    // to, and after how many instructions.
    const std::vector<std::string>& Switches() const { return switches_; }

private:
    int64_t Execute(Hart& hart, uint64_t path, uint64_t argv, uint64_t envp,
                    SyscallOutcome& outcome);
    int64_t ReplaceImage(Hart& hart, const std::string& path, const std::vector<std::string>& argv,
                         const std::vector<std::string>& envp, SyscallOutcome& outcome);
    int64_t RunOnHost(Hart& hart, const std::string& path, const std::vector<std::string>& argv,
                      const std::vector<std::string>& envp, SyscallOutcome& outcome);
    bool ReadStrings(uint64_t address, std::vector<std::string>& strings) const;

    GuestMemory& memory_;
    AddressSpace& space_;
    FileTable& files_;
    std::function<void()> forgetCode_;
    std::string& executablePath_;
    std::vector<std::string> switches_;
};

} // namespace sim
