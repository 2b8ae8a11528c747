#include "sim/linux/ForkedChild.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <initializer_list>
#include <sys/resource.h>
#include <unistd.h>

namespace sim::forkedchild {

namespace {

bool isChild = false;
int report = -1;

} // namespace

void Become(int reportFd) {
    isChild = true;
    // A grandchild holds no word of its own parent's vfork: only its own, if any.
    if (report >= 0)
        close(report);
    report = reportFd;
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

bool IsChild() {
    return isChild;
}

void ReportExec(int error) {
    if (report < 0)
        return;
    const int word = error;
    ssize_t written;
    do
        written = write(report, &word, sizeof word);
    while (written < 0 && errno == EINTR);
}

void ReleaseParent() {
    if (report >= 0)
        close(report);
    report = -1;
}

void DieBySignal(int signal) {
    std::fflush(nullptr);
    const struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    // A signal whose default is to be ignored or to stop: end as a shell would report it.
    _exit(128 + signal);
}

} // namespace sim::forkedchild
