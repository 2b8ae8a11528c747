#include "sim/linux/HostExecution.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace sim {

namespace {

std::vector<char*> Pointers(const std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (const std::string& s : strings)
        pointers.push_back(const_cast<char*>(s.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// What the simulator had under a number the new program's descriptors take.
struct SavedDescriptor {
    int fd;
    int copy;  // -1: nothing was open there
    int flags; // its FD_CLOEXEC
};

} // namespace

int ExecuteOnHost(const std::string& path, const std::vector<std::string>& argv,
                  const std::vector<std::string>& envp, const FileTable& files) {
    const std::vector<std::pair<int, int>> kept = files.KeptOnExec();
    int highest = 2; // the standard numbers are always decided: the guest's, or closed
    for (const auto& [guest, host] : kept)
        highest = std::max(highest, guest);
    // Copies above every number the new program gets, so that no dup2 below closes a
    // descriptor that is still to be placed or restored.
    std::vector<SavedDescriptor> saved;
    for (int fd = 0; fd <= highest; ++fd) {
        const int flags = fcntl(fd, F_GETFD);
        saved.push_back({fd, flags < 0 ? -1 : fcntl(fd, F_DUPFD_CLOEXEC, highest + 1), flags});
    }
    std::vector<std::pair<int, int>> sources;
    for (const auto& [guest, host] : kept)
        sources.emplace_back(guest, fcntl(host, F_DUPFD_CLOEXEC, highest + 1));

    std::vector<bool> placed(highest + 1, false);
    for (const auto& [guest, copy] : sources)
        placed[guest] = copy >= 0 && dup2(copy, guest) == guest; // dup2 clears FD_CLOEXEC
    for (int fd = 0; fd <= highest; ++fd)
        if (!placed[fd])
            fcntl(fd, F_SETFD, FD_CLOEXEC); // what the guest has not open there stays behind

    std::vector<char*> args = Pointers(argv), env = Pointers(envp);
    execve(path.c_str(), args.data(), env.data());
    const int error = errno;

    for (const auto& [guest, copy] : sources)
        if (copy >= 0)
            close(copy);
    for (const SavedDescriptor& s : saved) {
        if (s.copy < 0) {
            close(s.fd);
            continue;
        }
        dup2(s.copy, s.fd);
        fcntl(s.fd, F_SETFD, s.flags);
        close(s.copy);
    }
    return error;
}

} // namespace sim
