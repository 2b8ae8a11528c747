// What a simulator process that a guest's fork made knows about being one. The simulator forks
// itself for the guest's fork, vfork and posix_spawn; the child goes on simulating the child's
// image, but it is not the process the user asked to measure: it writes no statistics and ends
// the way the guest's child ends, by the same exit status or the same signal.
#pragma once

namespace sim::forkedchild {

// Called in the new host process right after the fork. reportFd: the write end of the channel
// a vfork parent waits on (-1 for a plain fork). The signals that end a measured run early go
// back to their default action: a terminal's SIGINT ends a child as it ends the guest's.
void Become(int reportFd);

// Whether this simulator process is a guest's child rather than the process it started.
bool IsChild();

// A vfork parent waits until its child has executed a program or exited, as Linux's does.
// The child tells it how each execve went (0: it goes ahead, else the errno it failed with);
// the last word before the channel closes is the answer, so that a search through PATH that
// fails, then succeeds, reads as a success.
void ReportExec(int error);
// The new program image runs in this same process: the parent may go on.
void ReleaseParent();

// Ends this process by signal's default action, with no core file (the simulator's own image
// would be no use to anyone): the parent's wait sees a death by that signal.
[[noreturn]] void DieBySignal(int signal);

} // namespace sim::forkedchild
