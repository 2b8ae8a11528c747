// Running one point as the window runs its job: the line in "sim.bat", "/bin/sh sim.bat" in the
// run's folder with the simulators' folder first on PATH. Unlike the window's single run, a
// sweep's runs go on side by side, so each gets a folder of its own (the simulator's files have
// fixed names) and a process group of its own: a Ctrl+C at the terminal reaches the sweep alone,
// which then stops each run whole, the interpreter and the simulator it started.
#pragma once

#include "run/ProcessRef.h"
#include "sweep/SweepPlan.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

struct RunningPoint {
    size_t index = 0; // in the plan
    ProcessRef interpreter;
    std::chrono::steady_clock::time_point started;
};

// The environment of every run, the same wherever and by whomever the sweep is started: PATH,
// with the simulators' folder first, and nothing else (the shell adds PWD). A program's start-up
// code walks its environment, so the number of variables alone changes its load counts and its
// value locality: a point run from another shell, or on a Slurm node, must give the same table.
std::vector<std::string> RunEnvironment(const std::string& simulatorDirectory);

// Makes the run's folder afresh (what an earlier attempt left goes first: a simulator orphaned
// by a killed sweep then writes into a folder that no longer exists, never into the new run's
// files), links the program and its inputs into it under their own names and writes the line.
// Returns why it could not.
std::optional<std::string> PrepareRunFolder(const SweepPlan& plan, const PlannedPoint& point);

// Starts the prepared run. Nothing, and the reason, when the interpreter cannot be started.
std::optional<RunningPoint> StartRun(const SweepPlan& plan, size_t index,
                                     const std::vector<std::string>& environment,
                                     std::string& error);

// Kills the run's whole process group; the caller still reaps the interpreter.
void KillRun(const RunningPoint& run);

// Waits for the interpreter to end and reaps it: its wait status.
int ReapRun(const RunningPoint& run);

double SecondsSince(std::chrono::steady_clock::time_point start);
