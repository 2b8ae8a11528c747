/*
 * Maps guest descriptor numbers to host descriptors that this table owns. A vector indexed by
 * guest number holds each host descriptor, or -1 for a free slot, and a parallel vector holds the
 * guest's close-on-exec flags. Install fills a slot, Add finds the lowest free slot for Install,
 * and every lookup goes through Host, which checks bounds. The table closes each host descriptor
 * it still holds when it is destroyed.
 */
#include "sim/linux/FileTable.h"

#include <unistd.h>

namespace sim {

namespace {
// glibc's default soft limit; a guest that opens more sees EMFILE as it would natively.
constexpr int kMaxDescriptors = 1024;
} // namespace

FileTable::~FileTable() {
    for (int fd : hostFds_)
        if (fd >= 0)
            close(fd);
}

void FileTable::Install(int guestFd, int hostFd, bool closeOnExec) {
    if (guestFd >= static_cast<int>(hostFds_.size())) {
        // Both vectors grow together, so any index that is valid in hostFds_ is also valid in
        // closeOnExec_.
        hostFds_.resize(guestFd + 1, -1);
        closeOnExec_.resize(guestFd + 1, false);
    }
    // Installing over an open slot closes the old host descriptor first, as dup2 does.
    if (hostFds_[guestFd] >= 0)
        close(hostFds_[guestFd]);
    hostFds_[guestFd] = hostFd;
    closeOnExec_[guestFd] = closeOnExec;
}

int FileTable::Add(int hostFd, int minimum, bool closeOnExec) {
    for (int g = minimum; g < kMaxDescriptors; ++g) {
        if (g >= static_cast<int>(hostFds_.size()) || hostFds_[g] < 0) {
            Install(g, hostFd, closeOnExec);
            return g;
        }
    }
    // Add has taken ownership of hostFd, so it is closed even when no number below kMaxDescriptors
    // is free.
    close(hostFd);
    return -1;
}

int FileTable::Host(int guestFd) const {
    if (guestFd < 0 || guestFd >= static_cast<int>(hostFds_.size()))
        return -1;
    return hostFds_[guestFd];
}

bool FileTable::Close(int guestFd) {
    const int host = Host(guestFd);
    if (host < 0)
        return false;
    close(host);
    // The stale closeOnExec_ entry is harmless because CloseOnExec checks Host first and the next
    // Install overwrites it.
    hostFds_[guestFd] = -1;
    return true;
}

bool FileTable::CloseOnExec(int guestFd) const {
    return Host(guestFd) >= 0 && closeOnExec_[guestFd];
}

bool FileTable::SetCloseOnExec(int guestFd, bool closeOnExec) {
    if (Host(guestFd) < 0)
        return false;
    closeOnExec_[guestFd] = closeOnExec;
    return true;
}

void FileTable::CloseAllOnExec() {
    for (int g = 0; g < static_cast<int>(hostFds_.size()); ++g)
        if (CloseOnExec(g))
            Close(g);
}

std::vector<std::pair<int, int>> FileTable::KeptOnExec() const {
    std::vector<std::pair<int, int>> kept;
    for (int g = 0; g < static_cast<int>(hostFds_.size()); ++g)
        if (hostFds_[g] >= 0 && !closeOnExec_[g])
            kept.emplace_back(g, hostFds_[g]);
    return kept;
}

} // namespace sim
