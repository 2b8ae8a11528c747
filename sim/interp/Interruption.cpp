/*
 * Reports the host signal, if any, that asked the run to end.
 */
#include "sim/interp/Interruption.h"

#include "sim/linux/HostSignals.h"

namespace sim::interruption {

int Pending() {
    return hostsignals::EndRequested();
}

} // namespace sim::interruption
