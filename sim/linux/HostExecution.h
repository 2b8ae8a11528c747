// Runs a host program in place of the guest's image, as qemu-riscv64 does with a program it
// does not simulate (a shell, or a script whose interpreter is one): the new program finds the
// guest's descriptors under the guest's numbers, minus the close-on-exec ones, with the status
// flags the guest set.
#pragma once

#include "sim/linux/FileTable.h"

#include <string>
#include <vector>

namespace sim {

// Returns only when the host's execve fails, with its errno (ENOENT, EACCES, ENOEXEC, ...);
// the simulator's own descriptors are then as they were.
int ExecuteOnHost(const std::string& path, const std::vector<std::string>& argv,
                  const std::vector<std::string>& envp, const FileTable& files);

} // namespace sim
