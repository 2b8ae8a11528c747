// The simulator's own signals, which stand for the program's: a signal sent to the simulator
// from outside (another process's kill, a terminal's ^C) or by a timer the program set is
// caught here and left for the program, which receives it between two instructions (where the
// engine or the interpreter looks, and at every system call's return). The handler only
// records; everything else happens outside it.
//
// A signal can instead be marked as ending the run (SIGINT, SIGTERM and SIGHUP while the
// program has no handler for them): the run then stops with its statistics, as an interrupted
// run does (see interp/Interruption.h).
#pragma once

#include <csignal>
#include <cstdint>
#include <ctime>

namespace sim::hostsignals {

constexpr int kLastSignal = 64;

// What the host does with a signal, following what the program asked for.
enum class HostAction { Default, Ignore, Catch };

// False for the signals the host must keep for itself: SIGKILL and SIGSTOP, the ones the
// simulator's own faults raise (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGABRT, SIGSYS, which
// sanitizers and debuggers rely on), and the two real-time signals the C library keeps.
bool MayFollowGuest(int signal);

// Sets the host's disposition of signal (without SA_RESTART, so that a system call the
// simulator is blocked in returns EINTR and the program's handler can run).
void Follow(int signal, HostAction action);

// Whether the host ignores signal today (a program inherits ignored signals across exec).
bool HostIgnores(int signal);

// An arrival of signal ends the run (true) or is left for the program (false).
void SetEndsRun(int signal, bool ends);
// The signal that asked the run to end, or 0.
int EndRequested();

// Bit n-1 stands for signal n, as in a Linux signal set.
bool AnyArrived();
// The signals that arrived since the last call, with the siginfo each last came with.
uint64_t TakeArrived();
const siginfo_t& InfoOf(int signal);

// Waits until a signal arrives or one asked the run to end, or timeout passes (null: no
// limit); nothing is lost between the caller's last look and the wait.
void WaitForArrival(const timespec* timeout);

// Called by the handler after it recorded an arrival, with the host's ucontext: the
// translating engine uses it to leave translated code at its next block. One at a time.
using ArrivalHook = void (*)(void* hostContext);
void SetArrivalHook(ArrivalHook hook);

} // namespace sim::hostsignals
