// The guest's file descriptors. Each open guest descriptor owns a host descriptor of its own
// (a dup for the standard ones), so that nothing the guest does can close or reach a host
// descriptor it was not given, such as the simulator's statistics file. The host descriptors
// are all close-on-exec; the guest's own close-on-exec flag is kept here, for the program
// image that replaces the guest's (execve).
#pragma once

#include <utility>
#include <vector>

namespace sim {

class FileTable {
public:
    FileTable() = default;
    ~FileTable();
    FileTable(const FileTable&) = delete;
    FileTable& operator=(const FileTable&) = delete;

    // Installs host descriptor hostFd (taken over) as guest descriptor guestFd.
    void Install(int guestFd, int hostFd, bool closeOnExec = false);
    // Takes over hostFd under the lowest free guest number at or above minimum.
    int Add(int hostFd, int minimum = 0, bool closeOnExec = false);
    // The host descriptor behind a guest one, or -1.
    int Host(int guestFd) const;
    bool Close(int guestFd);

    bool CloseOnExec(int guestFd) const;
    // false: guestFd is not open.
    bool SetCloseOnExec(int guestFd, bool closeOnExec);
    // What an exec does to the table: the close-on-exec descriptors are closed.
    void CloseAllOnExec();
    // The open descriptors an exec keeps, as (guest, host) pairs in guest order.
    std::vector<std::pair<int, int>> KeptOnExec() const;

private:
    std::vector<int> hostFds_;      // -1: free
    std::vector<bool> closeOnExec_; // the guest's FD_CLOEXEC, per guest descriptor
};

} // namespace sim
