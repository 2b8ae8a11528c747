// A request from outside to end the run early: SIGINT, SIGTERM or SIGHUP sent to the
// simulator. The handler only records the signal; the run ends at the next instruction
// boundary where the engine or the interpreter looks (between slices of translated code, after
// a system call, between the interpreter's slices), and the simulator then writes the
// statistics of the instructions retired so far, as a run that reached its end would.
#pragma once

namespace sim::interruption {

// Installs the handlers for SIGINT, SIGTERM and SIGHUP (without SA_RESTART, so that a system
// call the program is blocked in returns and the run can end).
void InstallHandlers();

// The signal that asked the run to end, or 0.
int Pending();

} // namespace sim::interruption
