#include "sweep/InterruptSignals.h"

#include <initializer_list>
#include <sys/signalfd.h>
#include <unistd.h>

InterruptSignals::InterruptSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, &previous_);
    fd_ = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
}

InterruptSignals::~InterruptSignals() {
    if (fd_ >= 0)
        ::close(fd_);
    sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

int InterruptSignals::Take() {
    signalfd_siginfo info{};
    if (fd_ < 0 || ::read(fd_, &info, sizeof info) != ssize_t(sizeof info))
        return 0;
    return int(info.ssi_signo);
}
