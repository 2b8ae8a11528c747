// A child's wait status as the shell reports it, for the results table, the run's result and
// the helper programs the sweep runs.
#pragma once

// The exit code of a child that exited, 128 + N for one that signal N ended, and -1 for
// anything else: a wait status that records no end (a stopped or continued child, or the -1 a
// failed reap gives) has no exit status, and is not to be read as a signal's.
int ShellExitStatus(int waitStatus);
