// A request from outside to end the run early: SIGINT, SIGTERM or SIGHUP sent to the
// simulator. The handler only records the signal; the run ends at the next instruction
// boundary where the engine or the interpreter looks (between slices of translated code, after
// a system call, between the interpreter's slices), and the simulator then writes the
// statistics of the instructions retired so far, as a run that reached its end would.
//
// This holds while the program has no handler of its own for the signal: one that has gets the
// signal instead, as it would under Linux (LinuxSystem keeps the host's handling in step with
// the program's, see linux/HostSignals.h; GuestSignals::FollowOnHost installs the handlers).
#pragma once

namespace sim::interruption {

// The signal that asked the run to end, or 0.
int Pending();

} // namespace sim::interruption
