// A plan as a file: sweep.plan in the output directory and each Slurm submission's points
// (sweep/SlurmJobs.h), which "collect" and the tasks on other nodes read back instead of
// planning again. The first record holds the plan's two folders; each one after it is a point.
#pragma once

#include "sweep/SweepPlan.h"

#include <optional>
#include <string>

std::string FormatPlan(const SweepPlan& plan);
// Nothing for a text whose first record names no output directory.
std::optional<SweepPlan> ParsePlan(const std::string& text);
bool SavePlan(const SweepPlan& plan, const std::string& path);
std::optional<SweepPlan> LoadPlan(const std::string& path);
