// Options of the simulators that the window's job dialog does not offer: the predictor and its
// second-level table (sim-zemlo), a fast-forward and a warm-up (all three) and the per-load
// report. A sweep adds them to the window's line among its options, before the program, and
// checks their values with the simulator's own option rules before anything runs.
#pragma once

#include "sweep/RecordFile.h"
#include "sweep/SweepRequest.h"

#include <string>
#include <vector>

// One point's extra options; an empty value leaves its option off the line.
struct SimulatorExtras {
    std::string fastForward, warmUp, predictor, vpt2;
    bool perLoad = false; // -redir:loads into the run's folder
};

// The per-load report's name in a run's folder.
constexpr const char* kPerLoadFile = "loads.csv";

// The lists that do not belong to the job, and values the simulator would refuse, each named.
std::vector<std::string> CheckExtraLists(const SweepRequest& request);

// The options as they go into the line: " -fastfwd N ..." (empty when there are none). The
// window can express none of them, so this is also what a dry run names as beyond it.
std::string ExtraOptionsText(const SimulatorExtras& extras);

// The extra options given, by the names the results table and the run folders use
// (fastfwd, warmup, predictor, vpt2); the ones not given are left out, so that a point without
// them has the record and the folder it had before these options existed.
Record ExtraOptionsRecord(const SimulatorExtras& extras);

// The names ExtraOptionsRecord may use, in the table's order.
const std::vector<std::string>& ExtraOptionNames();
