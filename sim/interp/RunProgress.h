// The status line a run draws on a terminal: the instructions so far, the speed in MIPS, the
// time taken and, when the run has a limit, how much of it is done. It is drawn only when the
// simulator's standard error is a terminal (never into a file or the window's pipes), only by
// the process the user started (not by the simulator a guest's fork made), and it is erased
// before the run's own messages.
//
// The engines look between slices, where they already look for a request to end the run: a
// load and a compare there, and a clock read only once kLookInterval instructions have passed,
// so that a run without a terminal pays nothing it could measure.
#pragma once

#include <cstdint>
#include <string>

namespace sim::runprogress {

// The instret at which the engines next call Look; all ones while no line is drawn.
extern uint64_t nextLook;

inline bool Due(uint64_t retired) {
    return retired >= nextLook;
}

// retired: the hart's instret so far. Redraws the line if the last drawing is old enough.
void Look(uint64_t retired);

// Starts drawing on descriptor fd (the caller has checked that it is a terminal). target: the
// instret at which the run will stop, 0 when it has no limit (no percentage then).
void Begin(int fd, const std::string& programName, uint64_t target);

// Erases the line, if one was drawn, and stops drawing.
void End();

// The text of the line, without the carriage return and the erase that frame it.
std::string LineText(const std::string& programName, uint64_t retired, double seconds,
                     uint64_t target);

} // namespace sim::runprogress
