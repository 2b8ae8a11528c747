#include "sim/interp/Interruption.h"

#include <csignal>
#include <initializer_list>

namespace sim::interruption {

namespace {

volatile std::sig_atomic_t pending = 0;

void Record(int signal) {
    if (pending == 0) // the first one is the one the run reports
        pending = signal;
}

} // namespace

void InstallHandlers() {
    struct sigaction action = {};
    action.sa_handler = &Record;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

int Pending() {
    return pending;
}

} // namespace sim::interruption
